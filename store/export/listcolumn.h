#pragma once

#include "store/export/exporttable.h"

#include <QString>
#include <QVector>

// What a list column shows, which decides its picture, its alignment and how it is exported.
enum class TColumnKind {
    Tick,       // the tick (never exported)
    Text,       // text, left
    Count,      // a whole number, right
    ShopGrade,  // a seller's credit picture
    BuyerGrade, // a buyer's credit picture
    Online,     // the messenger state picture
    Vip         // the growth level picture
};

// One column of a list: read by the screen's grid, the export (window and command line) and
// the gallery, so that the three never disagree.
struct TListColumn {
    QString field;
    QString title;
    int width = 100;
    TColumnKind kind = TColumnKind::Text;
};
using TListColumns = QVector<TListColumn>;

// How values of the kind are written to a file.
TExportKind ExportKindOf(TColumnKind kind);
// The exported columns of a list: every column but the tick, in order.
QVector<TExportColumn> ExportColumnsOf(const TListColumns& columns);
