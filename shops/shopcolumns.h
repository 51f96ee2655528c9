#pragma once

#include "store/export/listcolumn.h"

// The columns of the found and the saved peers: the grids, their exports (window and command
// line) and the gallery read this one table.
namespace ShopColumns {

inline const TListColumns& Shops() {
    static const TListColumns columns{
        {QStringLiteral("check"), QStringLiteral("选择"), 40, TColumnKind::Tick},
        {QStringLiteral("taobaoID"), QStringLiteral("掌柜名"), 120, TColumnKind::Text},
        {QStringLiteral("creditGrade"), QStringLiteral("信用"), 90, TColumnKind::ShopGrade},
        {QStringLiteral("area"), QStringLiteral("所在区域"), 100, TColumnKind::Text},
        {QStringLiteral("online"), QStringLiteral("旺旺在线"), 64, TColumnKind::Online},
        {QStringLiteral("goodsAmount"), QStringLiteral("宝贝总数"), 70, TColumnKind::Count},
        {QStringLiteral("shopName"), QStringLiteral("店铺名称"), 180, TColumnKind::Text},
        {QStringLiteral("goodsList"), QStringLiteral("主营宝贝"), 240, TColumnKind::Text},
    };
    return columns;
}

} // namespace ShopColumns
