/*
 * Lays out a small search form, checks what was entered and passes the criteria on through the
 * ShowResults signal; the form itself runs no search. Search and SuperSearch both store the
 * criteria in FShopSearch before they emit. EditSearch writes that same copy back into the
 * entries, so the user can change the last search, while Back emits without criteria and leaves
 * the copy alone.
 */
#include "ui/shops/shopsearch.h"

#include "ui/linklabel.h"
#include "ui/placeholder.h"
#include "ui/shops/shopscreens.h"
#include "ui/shops/shopsupersearch.h"
#include "ui/smimgbtn.h"
#include "ui/sysresobj.h"
#include "ui/uisystem.h"
#include "ui/viewmemory.h"

#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>

namespace {
const QString kKeyHint = QStringLiteral("请输入您同行的主营宝贝或掌柜名或店铺名称");
const QString kClassHint = QStringLiteral("请选择类别");
} // namespace

TFamShopSearch::TFamShopSearch(QWidget* parent) : QWidget(parent) {
    // Lets a click on the blank area take the focus, so that the entry being edited loses it.
    setFocusPolicy(Qt::StrongFocus);
    pnlContainer = new QWidget(this);
    pnlContainer->setFixedSize(560, 170);

    auto* lbl1 = new QLabel(QStringLiteral("关键字："), pnlContainer);
    lbl1->setGeometry(0, 20, 70, 30);
    // Created before edtKey, so the frameless edit is stacked on top of this picture, inset by 8
    // pixels at the sides and 6 above and below.
    imgInput = new QLabel(pnlContainer);
    imgInput->setGeometry(70, 16, 340, 38);
    TSystemResObj::SetInputSmall(imgInput);
    imgInput->setScaledContents(true);
    edtKey = new QLineEdit(pnlContainer);
    edtKey->setGeometry(78, 22, 324, 26);
    edtKey->setFrame(false);
    imgSearch = new TSMImgBtn(pnlContainer);
    TSystemResObj::SetShopSearch(imgSearch);
    imgSearch->setGeometry(QRect(QPoint(420, 14), imgSearch->sizeHint()));

    auto* label1 = new QLabel(QStringLiteral("店铺类别："), pnlContainer);
    label1->setGeometry(0, 76, 70, 26);
    cbbClass = new QComboBox(pnlContainer);
    cbbClass->setGeometry(78, 76, 220, 26);
    cbbClass->setEditable(true);
    // Without this, Enter would add the typed text to the list as an entry with no category id,
    // and Search would then accept it as a match.
    cbbClass->setInsertPolicy(QComboBox::NoInsert);
    cbbClass->setMaxVisibleItems(20);
    lblSuper = new TLinkLabel(QStringLiteral("高级查找"), pnlContainer);
    lblSuper->setGeometry(310, 76, 70, 26);

    imgCancel = new TLinkLabel(QString(), pnlContainer, false);
    TSystemResObj::SetReturn(imgCancel);
    imgCancel->setGeometry(78, 124, 24, 24);
    lblCancel = new TLinkLabel(QStringLiteral("返回"), pnlContainer);
    lblCancel->setGeometry(106, 124, 60, 24);
    imgCancel->hide();
    lblCancel->hide();

    ShopScreens::LoadCategoryCombo(cbbClass, false);
    TPlaceholder::Attach(edtKey, kKeyHint);
    TPlaceholder::Attach(cbbClass, kClassHint);
    edtKey->installEventFilter(this);
    // The account's earlier keywords, offered as the user types.
    FKeywords = new QStringListModel(TViewMemory::OfSession().Keywords(), this);
    auto* completer = new QCompleter(FKeywords, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    edtKey->setCompleter(completer);

    connect(imgSearch, &TSMImgBtn::clicked, this, &TFamShopSearch::Search);
    connect(lblSuper, &TLinkLabel::clicked, this, &TFamShopSearch::SuperSearch);
    connect(lblCancel, &TLinkLabel::clicked, this, &TFamShopSearch::Back);
    connect(imgCancel, &TLinkLabel::clicked, this, &TFamShopSearch::Back);
}

TFamShopSearch::~TFamShopSearch() = default;

bool TFamShopSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtKey && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Search();
            // The key counts as handled here and does not reach the edit.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFamShopSearch::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // In a widget narrower than the panel the offset turns negative and both sides are cut
    // equally: at width 500 it is (500 - 560) / 2 = -30.
    pnlContainer->move((width() - pnlContainer->width()) / 2,
                       (height() - pnlContainer->height()) / 2);
}

void TFamShopSearch::Search() {
    using namespace TSWSystem;
    setFocus(); // the entries' leaving rule runs first
    if (TPlaceholder::Of(edtKey)->ShowsHint()) {
        MessageBox(QStringLiteral("请输入同行关键信息！"), MB_ICONINFORMATION);
        return;
    }
    if (TPlaceholder::Of(cbbClass)->ShowsHint()) {
        MessageBox(QStringLiteral("请输入同行所属类别！"), MB_ICONINFORMATION);
        cbbClass->setFocus();
        return;
    }
    // Looked up by the shown text, because the combo is editable and its text can differ from the
    // current index. Text that equals no entry is refused below.
    const int entry = ShopScreens::SelectedEntry(cbbClass);
    if (entry < 0) {
        MessageBox(QStringLiteral("您所选的类别不在有效范围内！"), MB_ICONINFORMATION);
        cbbClass->setFocus();
        return;
    }
    FShopSearch.className = cbbClass->currentText();
    FShopSearch.keyWord = edtKey->text();
    RememberKeyword(FShopSearch.keyWord);
    FShopSearch.byShop = true;
    FShopSearch.byOwner = true;
    FShopSearch.byWare = true;
    // The first entry is every category: no id, whatever the last search had.
    FShopSearch.classId = entry > 0 ? cbbClass->itemData(entry).toInt() : 0;
    Q_EMIT ShowResults(true, FShopSearch, 0);
}

void TFamShopSearch::RememberKeyword(const QString& keyword) {
    const TViewMemory memory = TViewMemory::OfSession();
    memory.AddKeyword(keyword);
    // The completer reads this model, so the new keyword is suggested without building the
    // completer again.
    FKeywords->setStringList(memory.Keywords());
}

void TFamShopSearch::SuperSearch() {
    TFmShopSuperSearch dialog(this);
    dialog.SetOption(0);
    dialog.SetShopSearch(FShopSearch);
    // A cancelled dialog leaves the criteria of the last search in place.
    if (!dialog.ShowModal())
        return;
    FShopSearch = dialog.ShopSearch();
    Q_EMIT ShowResults(true, FShopSearch, 1);
}

void TFamShopSearch::Back() {
    Q_EMIT ShowResults(false, TShopSearch(), 1);
}

void TFamShopSearch::EditSearch() {
    imgCancel->show();
    lblCancel->show();
    TPlaceholder::Of(edtKey)->SetText(FShopSearch.keyWord);
    // The advanced dialog offers "不限", which LoadCategoryCombo was told not to add here. A class
    // name that this combo does not list, or an empty one, brings the hint back instead of showing
    // text that Search would refuse.
    const int entry = ShopScreens::FindEntry(cbbClass, FShopSearch.className);
    if (entry >= 0)
        TPlaceholder::Of(cbbClass)->SetText(cbbClass->itemText(entry));
    else
        TPlaceholder::Of(cbbClass)->Reset();
}
