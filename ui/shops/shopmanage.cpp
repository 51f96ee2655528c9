#include "ui/shops/shopmanage.h"

#include "shops/shopcolumns.h"
#include "shops/shopmanage.h"
#include "store/swdataset.h"
#include "ui/classpanel.h"
#include "ui/dbgrideh.h"
#include "ui/elidelabel.h"
#include "ui/exportgrid.h"
#include "ui/linklabel.h"
#include "ui/listscreen.h"
#include "ui/placeholder.h"
#include "ui/shops/shopclass.h"
#include "ui/shops/shopharvest.h"
#include "ui/shops/shopscreens.h"
#include "ui/shops/shopsupersearch.h"
#include "ui/shops/viewshop.h"
#include "ui/smimgbtn.h"
#include "ui/sysresobj.h"
#include "ui/uiseams.h"
#include "ui/uisystem.h"
#include "web/wwonline.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace TSWSystem;
using ListScreen::ShowOperate;
using ListScreen::ShowProgress;

namespace {
const QString kFilterHint = QStringLiteral("输入您想查找的同行掌柜名、主营宝贝或店铺名称");
} // namespace

TFamShopManage::TFamShopManage(TSWUniDriver* db, QWidget* parent)
    : QWidget(parent), FDb(db), FShopManageObj(std::make_unique<TShopManageObj>(db)) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    pnlClass = new TClassPanel(
        db, TClassStore::TKind::Shops,
        {QStringLiteral("全部同行"),
         QStringLiteral("类别删除后不可恢复，类别下同行会自动归到未分类，%1是否删除%2？")},
        this);
    outer->addWidget(pnlClass);

    auto* pnlClient = new QWidget(this);
    auto* client = new QVBoxLayout(pnlClient);
    client->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(pnlClient, 1);

    auto* pnlTop = new QWidget(pnlClient);
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(new QLabel(QStringLiteral("筛选当前分类下的同行："), pnlTop));
    imgInput = new QLabel(pnlTop);
    TSystemResObj::SetInputBig(imgInput);
    imgInput->setScaledContents(true);
    imgInput->setFixedSize(360, 30);
    edtKey = new QLineEdit(imgInput);
    edtKey->setFrame(false);
    edtKey->setAccessibleName(QStringLiteral("筛选当前分类下的同行"));
    edtKey->setGeometry(6, 4, 348, 22);
    top->addWidget(imgInput);
    imgFilter = new TSMImgBtn(pnlTop);
    TSystemResObj::SetButton(imgFilter);
    imgFilter->SetCaption(QStringLiteral("筛选"));
    imgFilter->setFixedSize(imgFilter->sizeHint());
    top->addWidget(imgFilter);
    lblSuper = new TLinkLabel(QStringLiteral("高级筛选"), pnlTop);
    top->addWidget(lblSuper);
    top->addStretch();
    client->addWidget(pnlTop);

    DBGridEh = new TDBGridEh(pnlClient);
    ListScreen::SetupGrid(DBGridEh, ShopColumns::Shops());
    DBGridEh->setAccessibleName(QStringLiteral("同行列表"));
    client->addWidget(DBGridEh, 1);

    auto* pnlClientBottom = new QWidget(pnlClient);
    auto* bottom = new QHBoxLayout(pnlClientBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    lblOperate = new TElideLabel(pnlClientBottom);
    ShopScreens::StyleOperateLabel(lblOperate);
    btnMoveClass = new QPushButton(QStringLiteral("移动分类"), pnlClientBottom);
    btnDelete = new QPushButton(QStringLiteral("删除已选"), pnlClientBottom);
    btnCustomer = new QPushButton(QStringLiteral("查找同行客户"), pnlClientBottom);
    btnExport = new QPushButton(QStringLiteral("导出同行名单"), pnlClientBottom);
    bottom->addWidget(lblOperate, 1);
    bottom->addWidget(btnMoveClass);
    bottom->addWidget(btnDelete);
    bottom->addWidget(btnCustomer);
    bottom->addWidget(btnExport);
    HarvestBar = new TShopHarvestBar(db, lblOperate, pnlClientBottom);
    connect(HarvestBar, &TShopHarvestBar::CustomersSaved, this, &TFamShopManage::CustomersSaved);
    bottom->addWidget(HarvestBar);
    client->addWidget(pnlClientBottom);

    pmSys = new QMenu(this);
    nNetShop =
        pmSys->addAction(QStringLiteral("查看同行店铺"), this, &TFamShopManage::OpenShopPage);
    nCustomer = pmSys->addAction(QStringLiteral("查找同行客户"), this,
                                 &TFamShopManage::FindCustomersClicked);
    pmSys->addSeparator();
    nDelete = pmSys->addAction(QStringLiteral("删除同行"), this, &TFamShopManage::DeleteCurrent);
    nMoveClass = pmSys->addAction(QStringLiteral("更改分类"), this, &TFamShopManage::MoveCurrent);
    DBGridEh->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (FState == Idle)
            pmSys->popup(DBGridEh->viewport()->mapToGlobal(pos));
    });

    connect(pnlClass, &TClassPanel::ClassClicked, this, [this](TSMImgBtn* button) {
        if (FState == Idle)
            OnClassClick(button);
    });
    connect(pnlClass, &TClassPanel::ClassRenamed, this,
            [this](int32_t classId, const QString& name) {
                if (FListed.classId == classId)
                    FListed.className = name;
            });
    connect(pnlClass, &TClassPanel::ClassDeleted, this, [this] { OnClassClick(nullptr); });

    DBGridEh->SetTickHandler([this](int row) { TickRow(row); });
    DBGridEh->SetTitleHandler([this](bool tickAll) { TickAll(tickAll); });
    DBGridEh->installEventFilter(this);
    edtKey->installEventFilter(this);
    connect(DBGridEh, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            ShowDetails();
    });
    connect(imgFilter, &TSMImgBtn::clicked, this, &TFamShopManage::QuickFilter);
    connect(lblSuper, &TLinkLabel::clicked, this, &TFamShopManage::SuperFilter);
    connect(btnMoveClass, &QPushButton::clicked, this, &TFamShopManage::MoveTicked);
    connect(btnDelete, &QPushButton::clicked, this, &TFamShopManage::DeleteTicked);
    connect(btnCustomer, &QPushButton::clicked, this, &TFamShopManage::FindCustomersClicked);
    connect(btnExport, &QPushButton::clicked, this, &TFamShopManage::ExportTicked);
    HarvestBar->SetPeers([this] { return HarvestPeers(); });
    connect(HarvestBar, &TShopHarvestBar::RunStarted, this, [this] { SetUIState(Harvesting); });
    connect(HarvestBar, &TShopHarvestBar::RunEnded, this, [this] { SetUIState(Idle); });

    SetUIState(Idle);
    TPlaceholder::Attach(edtKey, kFilterHint);

    FWWStateThread = new TWWOnlineThread(this);

    TShopManageObj* model = FShopManageObj.get();
    QObject::connect(
        model, &TShopManageObj::AfterFetchRows, this, [this](TSWDataSet* ds, int fetchRows) {
            ShowProgress(lblOperate,
                         QStringLiteral("正在查询同行%1/%2").arg(fetchRows).arg(ds->TotalCount()));
        });
    QObject::connect(model, &TShopManageObj::AfterFetchRecordSet, this, [this](TSWDataSet* ds) {
        ShowOperate(lblOperate,
                    QStringLiteral("已获取%1个同行，正在缓冲...").arg(ds->RecordCount()));
    });
    QObject::connect(model, &TShopManageObj::AfterBuffed, this, [this](TSWDataSet* ds) {
        lblOperate->setText(QStringLiteral("共有%1个同行").arg(ds->RecordCount()));
        SetUIState(Idle);
        if (FWWStateThread->Paused()) {
            FWWStateThread->Refresh();
            FWWStateThread->Resume();
        }
    });
    QObject::connect(model, &TShopManageObj::OnFilterRecord, this, [this](TSWDataSet* ds) {
        ShowProgress(lblOperate, QStringLiteral("正在过滤，已匹配%1个同行").arg(ds->RecordCount()));
    });
    QObject::connect(model, &TShopManageObj::AfterFiletered, this, [this](TSWDataSet* ds) {
        lblOperate->setText(QStringLiteral("过滤完毕，共%1个同行").arg(ds->RecordCount()));
        SetUIState(Idle);
    });
    QObject::connect(
        model, &TShopManageObj::OnSlectRecord, this, [this](TSWDataSet*, int rows, int index) {
            ShowProgress(lblOperate, QStringLiteral("正在处理勾选%1/%2").arg(index).arg(rows));
        });
    QObject::connect(model, &TShopManageObj::AfterSelectRec, this, [this](int, int selected) {
        lblOperate->setText(QStringLiteral("已选%1个同行").arg(selected));
    });
    QObject::connect(
        model, &TShopManageObj::OnModShopClass, this, [this](TSWDataSet*, int rows, int index) {
            ShowProgress(lblOperate, QStringLiteral("正在移动分类 %1/%2...").arg(index).arg(rows));
        });
    DBGridEh->SetDataSet(model->ShopData());
    FWWStateThread->SetData(model->ShopOrgin());
    OnClassClick(nullptr);

    ListScreen::TListKeys keys;
    keys.filter = [this] {
        edtKey->setFocus(Qt::ShortcutFocusReason);
        edtKey->selectAll();
    };
    keys.tickAll = [this] { ListScreen::TickAllRows(DBGridEh); };
    keys.deleteTicked = [this] {
        if (FState == Idle)
            DeleteTicked();
    };
    keys.reload = [this] {
        if (FState == Idle && pnlClass->PressedButton() != nullptr)
            OnClassClick(pnlClass->PressedButton());
    };
    ListScreen::InstallKeys(this, keys);
    imgFilter->setToolTip(ListScreen::WithKey(imgFilter->Caption(), QStringLiteral("Ctrl+F")));
    btnDelete->setToolTip(ListScreen::WithKey(btnDelete->text(), QStringLiteral("Delete")));
}

// The refresher works on the model's data, so it has to end while the model still exists. Left to
// Qt's parent and child clean-up it would be deleted too late, since the members go before the
// QWidget base deletes its children.
TFamShopManage::~TFamShopManage() {
    FWWStateThread->Terminate();
    // Waits in steps of 5 ms and lets events run in between. A thread that needs the UI thread to
    // answer before it can finish would never end under one long blocking wait.
    while (!FWWStateThread->wait(5))
        ListScreen::LetEventsRun();
    delete FWWStateThread;
    FWWStateThread = nullptr;
    // The grid is a child widget and outlives the model member, so it must let go of the data set
    // now.
    DBGridEh->SetDataSet(nullptr);
}

// True means the action was stored and the caller must return at once. The stored call enters the
// action from its top, so its checks are made again against the state at that later time.
bool TFamShopManage::Deferred(void (TFamShopManage::*action)()) {
    return FGuard.Defer([this, action] { (this->*action)(); });
}

// Returning true swallows the key. Space and Delete therefore never reach the grid's own key
// handling, and Enter never reaches the edit box.
bool TFamShopManage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == edtKey && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            QuickFilter();
            return true;
        }
        if (watched == DBGridEh && key == Qt::Key_Space) {
            // With no current cell the index row is -1; TickRow ignores negative rows.
            TickRow(DBGridEh->DataRow(DBGridEh->currentIndex().row()));
            return true;
        }
        if (watched == DBGridEh && key == Qt::Key_Delete) {
            // While the page is busy the Delete key is swallowed without any effect.
            if (FState == Idle)
                DeleteTicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Counts the rows on show, after any filter. A missing or inactive data set counts as 0, so the
// actions that test for 0 first never touch the current row of a closed set.
int TFamShopManage::ViewRows() const {
    TSWDataSet* data = FShopManageObj->ShopData();
    return data != nullptr && data->Active() ? data->RecordCount() : 0;
}

// The one place where FState changes, so that the controls always match it. Every path that sets a
// busy state has to come back with Idle, or the page stays locked.
void TFamShopManage::SetUIState(ListScreen::TBusy state) {
    FState = state;
    const bool idle = state == Idle;
    imgFilter->setEnabled(idle);
    lblSuper->setEnabled(idle);
    pnlClass->setEnabled(idle);
    btnExport->setEnabled(idle);
    btnMoveClass->setEnabled(idle);
    btnDelete->setEnabled(idle);
    btnCustomer->setEnabled(idle);
    pmSys->setEnabled(idle);
    DBGridEh->horizontalHeader()->setSectionsClickable(idle);
    if (HarvestBar)
        HarvestBar->SetIdle(idle);
    // Must stay last. PageIdle may run the reload that ClassSaved left waiting, and that reload
    // enters this method again with Listing; enabling controls after it would undo the new busy
    // state.
    if (idle)
        FReloadOnSave.PageIdle();
}

// Ticks narrow the harvest and no ticks means the whole view. With rows A, B and C on show and B
// ticked the result is B alone; with none ticked it is A, B and C. Rows are read by index, so the
// user's current row does not move.
QVector<int64_t> TFamShopManage::HarvestPeers() const {
    QVector<int64_t> ticked, listed;
    TSWDataSet* data = FShopManageObj->ShopData();
    if (data == nullptr || !data->Active())
        return {};
    const int user = data->FieldIndex(QStringLiteral("userId"));
    const int check = data->FieldIndex(QStringLiteral("check"));
    for (int row = 0; row < data->RecordCount(); ++row) {
        const int64_t id = data->Int64At(row, user);
        listed.append(id);
        // Without a check column no row counts as ticked, and all listed peers are returned.
        if (check >= 0 && data->Int64At(row, check) == 1)
            ticked.append(id);
    }
    return ticked.isEmpty() ? listed : ticked;
}

void TFamShopManage::RebuildClassPanel() {
    pnlClass->Rebuild();
}

QList<TSMImgBtn*> TFamShopManage::ClassButtons() const {
    return pnlClass->Buttons();
}

TSMImgBtn* TFamShopManage::ClassButton(int classId) const {
    return pnlClass->Button(classId);
}

TSMImgBtn* TFamShopManage::SelectedClassButton() const {
    return pnlClass->PressedButton();
}

// Starts a listing and returns its count to the panel; the AfterBuffed handler sets the page idle
// again. The scope makes actions that arrive during the read wait until this method has left.
void TFamShopManage::OnClassClick(TSMImgBtn* button) {
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    SetUIState(Listing);
    // Remembered for the failure path alone. After a successful read the AfterBuffed handler
    // resumes the refresher if it is paused, whatever it did before.
    FRefresherWasRunning = !FWWStateThread->Paused();
    if (FRefresherWasRunning)
        FWWStateThread->Pause();
    // FListed is set before the query, because later steps such as the reload after a save, the
    // move check and the class count go by it.
    FListed = pnlClass->ClassOf(button);
    pnlClass->SetListed(FListed.classId);
    if (button != nullptr)
        ShowOperate(lblOperate, QStringLiteral("正在查询..."));
    // The title tick belonged to the previous rows and must not carry over to the new ones.
    DBGridEh->SetTitleImage(0);
    const int n = FShopManageObj->DoQueryShop(FListed.classId);
    // A negative result means failure; 0 is a valid empty class and goes on to show its count.
    if (n < 0) {
        // Nothing was listed: the screen must not stay busy, and the refresher goes on as before.
        SetUIState(Idle);
        lblOperate->setText(QStringLiteral("同行列表读取失败"));
        if (FRefresherWasRunning)
            FWWStateThread->Resume();
        MessageBox(QStringLiteral("读取同行列表失败！") + FShopManageObj->GetLastError(),
                   MB_ICONSTOP);
        return;
    }
    pnlClass->ShowCount(FListed.classId, n);
}

// The helper compares the saved class with the listed one. Its reload goes through ClassButton, so
// nothing is read when the listed class has no button any more.
void TFamShopManage::ClassSaved(int32_t classId) {
    FReloadOnSave.Saved(FListed.classId, classId);
}

// Filters the listed class by the keyword box. Enter in the box, the filter button and a replayed
// call all come through here, so the state is checked here and not just by disabling the button.
void TFamShopManage::QuickFilter() {
    if (Deferred(&TFamShopManage::QuickFilter))
        return;
    setFocus();
    if (FState != Idle)
        return;
    // While the box shows its hint, the text in it is not the user's and must not become the
    // keyword.
    TPlaceholder* hint = TPlaceholder::Of(edtKey);
    if (hint->ShowsHint()) {
        MessageBox(QStringLiteral("请输入同行店铺或掌柜名或主营宝贝！"), MB_ICONINFORMATION);
        return;
    }
    // Just the keyword changes; the other criteria keep what the filter dialog last set. The first
    // argument of DoFilterShop tells this quick filter (true) from the dialog's (false).
    FShopSearch.keyWord = edtKey->text();
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    SetUIState(Filtering);
    FShopManageObj->DoFilterShop(true, FShopSearch);
    SetUIState(Idle);
    // The filter changed which rows are on show, so whether all of them are ticked has to be
    // worked out again.
    ShowTickFigures();
}

void TFamShopManage::SuperFilter() {
    if (Deferred(&TFamShopManage::SuperFilter))
        return;
    setFocus();
    if (FState != Idle)
        return;
    TFmShopSuperSearch dialog(this);
    dialog.SetFilterClass(FListed.className);
    dialog.SetOption(2);
    // With no category chosen so far, the dialog starts with that of the current row. ViewRows is
    // tested first because an empty view has no row to read.
    if (FShopSearch.className.isEmpty() && ViewRows() > 0)
        FShopSearch.className = FShopManageObj->ShopData()->AsText(QStringLiteral("industryCn"));
    dialog.SetShopSearch(FShopSearch);
    if (!dialog.ShowModal())
        return;
    // The criteria are taken over after the user confirmed; a cancel has already returned above.
    FShopSearch = dialog.ShopSearch();
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    SetUIState(Filtering);
    FShopManageObj->DoFilterShop(false, FShopSearch);
    SetUIState(Idle);
    ShowTickFigures();
}

// Flips the tick of one row. The model ticks its current row, so the data set is moved there
// first, which also makes the clicked row current for the single-row actions.
void TFamShopManage::TickRow(int row) {
    if (ViewRows() == 0 || row < 0)
        return;
    TSWDataSet* data = FShopManageObj->ShopData();
    data->MoveTo(row);
    const bool wasTicked = data->AsInt64(QStringLiteral("check")) == 1;
    FShopManageObj->SelectRow(!wasTicked);
    // One unticked row is enough to make the title tick wrong: from 20 of 20 the count goes to 19,
    // so the title is cleared.
    if (wasTicked && DBGridEh->TitleImage() == 1)
        DBGridEh->SetTitleImage(0);
    lblOperate->setText(QStringLiteral("已选%1个同行").arg(FShopManageObj->RowSelect()));
}

void TFamShopManage::TickAll(bool tickAll) {
    if (FState != Idle) {
        // Puts the title image back to the state before the click: a refused "tick all" shows 0
        // again, a refused "untick all" shows 1.
        DBGridEh->SetTitleImage(tickAll ? 0 : 1);
        return;
    }
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    SetUIState(TickingAll);
    FShopManageObj->SelectAll(tickAll);
    SetUIState(Idle);
}

bool TFamShopManage::ChooseClass(TClassRec& chosen) {
    bool newClass = false;
    const bool confirmed = ChooseShopClass(this, FDb, chosen, newClass);
    // The rebuild does not depend on confirmed: a class can have been created in the chooser even
    // though the user then cancelled, and its button must still appear.
    if (newClass)
        RebuildClassPanel();
    return confirmed;
}

void TFamShopManage::ShowTickFigures() {
    ListScreen::ShowTickTitle(DBGridEh, FShopManageObj->RowSelect(), ViewRows());
}

void TFamShopManage::ShowRowFigures() {
    TSWDataSet* origin = FShopManageObj->ShopOrgin();
    ListScreen::ShowRowFigures(
        pnlClass, origin != nullptr && origin->Active() ? origin->RecordCount() : ViewRows(),
        DBGridEh, FShopManageObj->RowSelect(), ViewRows());
}

// Acts on ticked rows, while DeleteCurrent acts on the current row whatever is ticked. The empty
// view is tested first so that the user gets the message that fits.
void TFamShopManage::DeleteTicked() {
    if (Deferred(&TFamShopManage::DeleteTicked))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("没有同行记录可删除！"), MB_ICONINFORMATION);
        return;
    }
    if (FShopManageObj->RowSelect() == 0) {
        MessageBox(QStringLiteral("请勾选您要删除的同行记录！"), MB_ICONINFORMATION);
        return;
    }
    if (MessageBox(QStringLiteral("删除已选同行信息？"), MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    const int n = FShopManageObj->DoDelSelect();
    // The figures are brought up to date before the message box opens, so the page behind it
    // already matches the count it reports.
    ShowRowFigures();
    lblOperate->setText(QStringLiteral("已选%1个同行").arg(FShopManageObj->RowSelect()));
    MessageBox(QStringLiteral("共删除同行%1个！").arg(n), MB_ICONINFORMATION);
}

void TFamShopManage::DeleteCurrent() {
    if (Deferred(&TFamShopManage::DeleteCurrent))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("没有记录可删除！"), MB_ICONINFORMATION);
        return;
    }
    TShop shop;
    // The record is copied before the question, which names the peer about to be deleted.
    FShopManageObj->DataSetToModel(shop);
    if (MessageBox(QStringLiteral("删除已选同行") + shop.taobaoID + QStringLiteral("信息？"),
                   MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    if (!FShopManageObj->DoDelCurrent())
        MessageBox(QStringLiteral("系统异常，删除失败！"), MB_ICONSTOP);
    // Runs after a failure too, so the caption and title tick follow whatever rows the model now
    // holds.
    ShowRowFigures();
}

bool TFamShopManage::ChooseMoveTarget(TClassRec& chosen) {
    if (!ChooseClass(chosen))
        return false;
    // Moving peers into the class they are listed under would change nothing, so it is refused
    // here for both MoveTicked and MoveCurrent, before the model is called.
    if (chosen.classId == FListed.classId) {
        MessageBox(QStringLiteral("目标类别无变化！"), MB_ICONINFORMATION);
        return false;
    }
    return true;
}

void TFamShopManage::MoveTicked() {
    if (Deferred(&TFamShopManage::MoveTicked))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("没有同行记录可移动！"), MB_ICONINFORMATION);
        return;
    }
    if (FShopManageObj->RowSelect() == 0) {
        MessageBox(QStringLiteral("请勾选您要更改类别的同行记录！"), MB_ICONINFORMATION);
        return;
    }
    TClassRec chosen;
    if (!ChooseMoveTarget(chosen))
        return;
    // The guard and the Moving state start after the chooser closed, so a cancelled choice leaves
    // nothing to undo.
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    SetUIState(Moving);
    const int n = FShopManageObj->DoUpdateShopClass(chosen.classId);
    ShowRowFigures();
    MessageBox(QStringLiteral("%1个同行已被移动到新分类！").arg(n), MB_ICONINFORMATION);
    SetUIState(Idle);
    // Written after the progress texts of the move, so the label does not end on a half-way count.
    lblOperate->setText(QStringLiteral("同行归类操作已完成"));
}

// Moves a single row without entering a busy state; MoveTicked needs one because the model reports
// progress row by row.
void TFamShopManage::MoveCurrent() {
    if (Deferred(&TFamShopManage::MoveCurrent))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("没有同行记录可移动！"), MB_ICONINFORMATION);
        return;
    }
    TClassRec chosen;
    if (!ChooseMoveTarget(chosen))
        return;
    if (!FShopManageObj->DoModCurShopClass(chosen.classId))
        MessageBox(QStringLiteral("类别移动失败！"), MB_ICONSTOP);
    ShowRowFigures();
}

void TFamShopManage::ExportTicked() {
    if (Deferred(&TFamShopManage::ExportTicked))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("当前条件下无同行记录可导出！"), MB_ICONINFORMATION);
        return;
    }
    if (FShopManageObj->RowSelect() == 0) {
        MessageBox(QStringLiteral("请勾选您所要导出的同行记录！"), MB_ICONINFORMATION);
        return;
    }
    SetUIState(Exporting);
    const int n =
        ExportTickedRows(DBGridEh, QStringLiteral("导出同行信息"), QStringLiteral("同行资料"));
    // A negative result means no export took place, and the label keeps its text. The state
    // returns to Idle in both cases.
    if (n >= 0)
        lblOperate->setText(QStringLiteral("恭喜您，导出成功，共导出%1个同行").arg(n));
    SetUIState(Idle);
}

// Works on the current row, not on the ticks. The record is copied before the question, so the
// peer sent on is the one the question named.
void TFamShopManage::FindCustomersClicked() {
    if (Deferred(&TFamShopManage::FindCustomersClicked))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("无同行记录，不可执行查找同行客户操作！"), MB_ICONINFORMATION);
        return;
    }
    TShop shop;
    if (!FShopManageObj->DataSetToModel(shop))
        return;
    if (MessageBox(QStringLiteral("查找【") + shop.taobaoID + QStringLiteral("】同行客户吗？"),
                   MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    Q_EMIT FindCustomers(shop);
}

void TFamShopManage::OpenShopPage() {
    if (Deferred(&TFamShopManage::OpenShopPage))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("无同行记录，不可执行查找同行客户操作！"), MB_ICONINFORMATION);
        return;
    }
    OpenBrowsableUrl(FShopManageObj->ShopData()->AsText(QStringLiteral("shopUrl")));
}

void TFamShopManage::ShowDetails() {
    if (Deferred(&TFamShopManage::ShowDetails))
        return;
    if (ViewRows() == 0)
        return;
    TFmViewShop dialog(this);
    // The dialog gets the data set itself, and being modal it keeps the user from picking another
    // row meanwhile.
    dialog.SetData(FShopManageObj->ShopData());
    dialog.ShowModal();
}
