#pragma once

#include "ui/imagelist.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>

class QLabel;
class QWidget;
class TSMImgBtn;

// The skin image set, created once by the session: the image lists that grids show (ticks,
// credit grades, online states, VIP levels), the tray icons, and setters that dress a control
// with its pictures and keep nothing.
class TSystemResObj : public QObject {
    Q_OBJECT
public:
    explicit TSystemResObj(QWidget* owner = nullptr);
    ~TSystemResObj() override;

    const TImageList& CheckState() const { return FCheckState; }
    const TImageList& ShopCredit() const { return FShopCredit; }
    const TImageList& CustCredit() const { return FCustCredit; }
    const TImageList& WWState() const { return FWWState; }
    const TImageList& VipGrad() const { return FVipGrade; }
    const QList<QIcon>& TrayIcons() const { return FTrayIcons; }

    // What a credit grade (0-20) or VIP level picture says: "3颗钻", "VIP5".
    static QString CreditName(int grade);
    static QString VipName(int level);
    // A credit family (0 hearts, 1 diamonds, 2 crowns, 3 golden crowns): "红心".
    static QString CreditFamilyName(int family);

    // Image controls.
    static void SetLogo(QLabel* image);
    static void SetConnected(QLabel* image);
    static void SetDisConnect(QLabel* image);
    static void SetInputSmall(QLabel* image);
    static void SetInputBig(QLabel* image);
    static void SetReturn(QLabel* image);

    // Image buttons: pictures 1, 2, 3 become normal, mouse over and pressed.
    static void SetBtnClose(TSMImgBtn* button);
    static void SetBtnMax(TSMImgBtn* button);
    static void SetBtnRestore(TSMImgBtn* button);
    static void SetBtnMin(TSMImgBtn* button);
    static void SetBtnPopMin(TSMImgBtn* button);
    static void SetBtnMenu(TSMImgBtn* button);
    static void SetBtnFeed(TSMImgBtn* button);
    static void SetBtnQQ(TSMImgBtn* button);
    static void SetClassPanel(TSMImgBtn* button);
    static void SetButton(TSMImgBtn* button);
    static void SetTabStart(TSMImgBtn* button);
    static void SetTabManage(TSMImgBtn* button);
    static void SetShopFun(TSMImgBtn* button);
    static void SetCustFun(TSMImgBtn* button);
    static void SetFriendFun(TSMImgBtn* button);
    static void SetShopSearch(TSMImgBtn* button);
    static void SetCustSearch(TSMImgBtn* button);

private:
    QPointer<QWidget> FParent;
    TImageList FCheckState{QSize(16, 16)};
    TImageList FShopCredit{QSize(84, 16)};
    TImageList FCustCredit{QSize(84, 16)};
    TImageList FWWState{QSize(16, 16)};
    TImageList FVipGrade{QSize(16, 16)};
    QList<QIcon> FTrayIcons;
};
