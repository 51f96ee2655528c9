/*
 * Builds the skin's image lists and tray icons once, in the constructor, and gives static setters
 * that fetch their pictures again on each call. In the lists the position carries the meaning:
 * pictures and names are produced by loops over the same numbers, so a grade or level is also the
 * index of its entry. The button setters share Dress, which loads three numbered pictures, and
 * some then recolour the caption. Load results are not passed on to the caller.
 */
#include "ui/sysresobj.h"

#include "ui/skinpalette.h"
#include "ui/smimgbtn.h"
#include "ui/swgraphics.h"

#include <QLabel>
#include <QWidget>

namespace {

// Add runs once per name, in the given order, even when the load fails; it then receives a null
// pixmap.
void FillList(TImageList& list, TPictureLib lib, const QStringList& names) {
    for (const QString& name : names) {
        QPixmap picture;
        TSWGraphics::LoadResource(lib, picture, name, QStringLiteral("PNG"));
        list.Add(picture);
    }
}

// The upper bound is included: Numbered("vip", 6) gives the seven names "vip0" to "vip6".
QStringList Numbered(const char* stem, int last) {
    QStringList names;
    for (int i = 0; i <= last; ++i)
        names.append(QString::fromLatin1(stem) + QString::number(i));
    return names;
}

// The file numbers start at 1 while the array starts at 0, so "close" loads "close1", "close2" and
// "close3". All three pictures are set even if one did not load, in which case that state gets a
// null pixmap.
void Dress(TSMImgBtn* button, TPictureLib lib, const char* stem) {
    if (button == nullptr)
        return;
    const QString base = QString::fromLatin1(stem);
    QPixmap pictures[3];
    for (int i = 0; i < 3; ++i)
        TSWGraphics::LoadResource(lib, pictures[i], base + QString::number(i + 1),
                                  QStringLiteral("PNG"));
    button->SetPicture(pictures[0]);
    button->SetMouseOnPicture(pictures[1]);
    button->SetMouseDownPicture(pictures[2]);
}

// Changes one role in a copy of the button's palette, so its other colours stay as they are.
void CaptionColor(TSMImgBtn* button, const QColor& color) {
    if (button == nullptr)
        return;
    QPalette palette = button->palette();
    palette.setColor(QPalette::WindowText, color);
    button->setPalette(palette);
}

} // namespace

// The owner is only remembered in a QPointer and is not the QObject parent, so destroying it does
// not delete this object.
TSystemResObj::TSystemResObj(QWidget* owner) : QObject(nullptr), FParent(owner) {
    // The order makes index 0 unticked and index 1 ticked.
    FillList(FCheckState, TPictureLib::Frame,
             {QStringLiteral("uncheck"), QStringLiteral("checked")});
    FillList(FShopCredit, TPictureLib::Taobao, Numbered("scredit", 20));
    FillList(FCustCredit, TPictureLib::Taobao, Numbered("bcredit", 20));
    FillList(FWWState, TPictureLib::Taobao, {QStringLiteral("offline"), QStringLiteral("online")});
    FillList(FVipGrade, TPictureLib::Taobao, Numbered("vip", 6));
    QStringList credits, vips;
    // These bounds have to match the ones given to Numbered above, 20 for credits and 6 for VIP
    // levels, or names and pictures no longer line up.
    for (int i = 0; i <= 20; ++i)
        credits.append(CreditName(i));
    for (int i = 0; i <= 6; ++i)
        vips.append(VipName(i));
    FShopCredit.SetNames(credits);
    FCustCredit.SetNames(credits);
    FVipGrade.SetNames(vips);
    FWWState.SetNames({QStringLiteral("旺旺离线"), QStringLiteral("旺旺在线")});
    QIcon icon;
    for (const char* name : {"msg", "nomsg"}) {
        // A failed load leaves its target alone, so without this reset a missing "nomsg" would be
        // appended with the picture of "msg".
        icon = QIcon();
        TSWGraphics::LoadFrameIcoResource(icon, QString::fromLatin1(name));
        FTrayIcons.append(icon);
    }
}

TSystemResObj::~TSystemResObj() = default;

// Grades outside 1 to 20 read as no credit. Otherwise grade - 1 is split by five into family and
// step: 8 gives 7 / 5 = 1 (diamonds) and 7 % 5 + 1 = 3, so "3颗钻"; 20 gives 19 / 5 = 3 and 5, so
// "5个金冠".
QString TSystemResObj::CreditName(int grade) {
    // Five steps each of hearts, diamonds, crowns and golden crowns.
    static const char* const kSteps[4] = {"%1颗心", "%1颗钻", "%1个皇冠", "%1个金冠"};
    if (grade <= 0 || grade > 20)
        return QStringLiteral("无信用");
    return QString::fromUtf8(kSteps[(grade - 1) / 5]).arg((grade - 1) % 5 + 1);
}

// The families stand in the same order as the steps in CreditName, so (grade - 1) / 5 is a valid
// index for grades 1 to 20. Other values give an empty string.
QString TSystemResObj::CreditFamilyName(int family) {
    static const char* const kFamilies[4] = {"红心", "蓝钻", "皇冠", "金冠"};
    return family >= 0 && family < 4 ? QString::fromUtf8(kFamilies[family]) : QString();
}

// The level is not range checked; any number is put after "VIP".
QString TSystemResObj::VipName(int level) {
    return QStringLiteral("VIP%1").arg(level);
}

// If the picture cannot be loaded, the label keeps what it showed. The same holds for the other
// label setters below.
void TSystemResObj::SetLogo(QLabel* image) {
    TSWGraphics::LoadFrameResource(image, QStringLiteral("logo"), QStringLiteral("PNG"));
}
void TSystemResObj::SetConnected(QLabel* image) {
    TSWGraphics::LoadFrameResource(image, QStringLiteral("ok"), QStringLiteral("PNG"));
}
void TSystemResObj::SetDisConnect(QLabel* image) {
    TSWGraphics::LoadFrameResource(image, QStringLiteral("att"), QStringLiteral("PNG"));
}
void TSystemResObj::SetInputSmall(QLabel* image) {
    TSWGraphics::LoadFrameResource(image, QStringLiteral("inputsmall"), QStringLiteral("PNG"));
}
void TSystemResObj::SetInputBig(QLabel* image) {
    TSWGraphics::LoadFrameResource(image, QStringLiteral("inputbig"), QStringLiteral("PNG"));
}
void TSystemResObj::SetReturn(QLabel* image) {
    TSWGraphics::LoadFrameResource(image, QStringLiteral("return"), QStringLiteral("PNG"));
}

void TSystemResObj::SetBtnClose(TSMImgBtn* b) {
    Dress(b, TPictureLib::Frame, "close");
}
void TSystemResObj::SetBtnMax(TSMImgBtn* b) {
    Dress(b, TPictureLib::Frame, "max");
}
void TSystemResObj::SetBtnRestore(TSMImgBtn* b) {
    Dress(b, TPictureLib::Frame, "restore");
}
void TSystemResObj::SetBtnMin(TSMImgBtn* b) {
    Dress(b, TPictureLib::Frame, "min");
}
void TSystemResObj::SetBtnPopMin(TSMImgBtn* b) {
    Dress(b, TPictureLib::Frame, "popmin");
}
void TSystemResObj::SetBtnMenu(TSMImgBtn* b) {
    Dress(b, TPictureLib::Frame, "menu");
}
void TSystemResObj::SetBtnFeed(TSMImgBtn* b) {
    Dress(b, TPictureLib::Frame, "feedback");
}
void TSystemResObj::SetBtnQQ(TSMImgBtn* b) {
    Dress(b, TPictureLib::Frame, "QQ");
}
// Both helpers test for null themselves, so a null button passes through without effect. The
// caption colour is read from SkinPalette at the time of the call.
void TSystemResObj::SetClassPanel(TSMImgBtn* b) {
    Dress(b, TPictureLib::Frame, "panel");
    CaptionColor(b, SkinPalette::Text());
}
// Filled buttons carry white captions.
void TSystemResObj::SetButton(TSMImgBtn* b) {
    Dress(b, TPictureLib::Frame, "button");
    CaptionColor(b, Qt::white);
}
void TSystemResObj::SetTabStart(TSMImgBtn* b) {
    Dress(b, TPictureLib::Frame, "tab");
    CaptionColor(b, SkinPalette::AccentDeep());
}
void TSystemResObj::SetTabManage(TSMImgBtn* b) {
    SetTabStart(b);
}
// From here on the pictures come from the Fun library, not from Frame.
void TSystemResObj::SetShopFun(TSMImgBtn* b) {
    Dress(b, TPictureLib::Fun, "shop");
}
void TSystemResObj::SetCustFun(TSMImgBtn* b) {
    Dress(b, TPictureLib::Fun, "customer");
}
void TSystemResObj::SetFriendFun(TSMImgBtn* b) {
    Dress(b, TPictureLib::Fun, "friend");
}
void TSystemResObj::SetShopSearch(TSMImgBtn* b) {
    Dress(b, TPictureLib::Fun, "shopsearch");
}
void TSystemResObj::SetCustSearch(TSMImgBtn* b) {
    Dress(b, TPictureLib::Fun, "custsearch");
}
