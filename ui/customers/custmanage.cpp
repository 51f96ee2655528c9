#include "ui/customers/custmanage.h"

#include "customers/custcolumns.h"
#include "customers/customermanage.h"
#include "customers/custstats.h"
#include "store/datasetmodel.h"
#include "store/swdataset.h"
#include "ui/classpanel.h"
#include "ui/customers/custactions.h"
#include "ui/customers/custclass.h"
#include "ui/customers/customer.h"
#include "ui/customers/custscreen.h"
#include "ui/customers/custstatsform.h"
#include "ui/customers/custsupersearch.h"
#include "ui/dbgrideh.h"
#include "ui/elidelabel.h"
#include "ui/exportgrid.h"
#include "ui/linklabel.h"
#include "ui/listscreen.h"
#include "ui/placeholder.h"
#include "ui/smimgbtn.h"
#include "ui/sysresobj.h"
#include "ui/uiseams.h"
#include "ui/uisystem.h"
#include "web/endpoints.h"
#include "web/wwonline.h"
#include "web/wwstate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void Info(const QString& text) {
    TSWSystem::MessageBox(text, TSWSystem::MB_ICONINFORMATION);
}

} // namespace

TFamCustomerManage::TFamCustomerManage(QWidget* parent, TSWUniDriver* db, const TWebSettings& web)
    : QFrame(parent), FDb(db ? db : CustScreen::SessionDb()), FWeb(web) {
    setObjectName(QStringLiteral("TFamCustomerManage"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    // Created before the grids and the refresher, which are handed its data sets further down.
    FCustManageObj = std::make_unique<TCustomerManageObj>(FDb);
    const QDate today = QDate::currentDate();
    // The starting range of the filter runs from midnight 30 days ago to midnight today: on 31
    // March it is 1 March 00:00 to 31 March 00:00.
    FCustFilter.fromTime = QDateTime(today.addDays(-30), QTime(0, 0));
    FCustFilter.endTime = QDateTime(today, QTime(0, 0));

    // Left: the class panel.
    pnlClass = new TClassPanel(
        FDb, TClassStore::TKind::Customers,
        {QStringLiteral("全部买家"),
         QStringLiteral("类别删除后不可恢复，类别下客户会自动归到未分类，%1确定删除%2？")},
        this);

    // Top: the filter row.
    pnlTop = new QFrame(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    Label1 = new QLabel(QStringLiteral("筛选当前分类下的同行客户："), pnlTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    imgInput = new QLabel(pnlTop);
    imgInput->setObjectName(QStringLiteral("imgInput"));
    imgInput->setFixedSize(230, 28);
    imgInput->setScaledContents(true);
    TSystemResObj::SetInputBig(imgInput);
    edtKey = new QLineEdit(imgInput);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    edtKey->setFrame(false);
    edtKey->setGeometry(6, 4, 218, 20);
    TPlaceholder::Attach(edtKey, Hint);
    imgFilter = new TSMImgBtn(pnlTop);
    imgFilter->setObjectName(QStringLiteral("imgFilter"));
    imgFilter->setFixedSize(60, 26);
    imgFilter->SetStretch(true);
    TSystemResObj::SetButton(imgFilter);
    imgFilter->SetCaption(QStringLiteral("筛选"));
    lblSuper = new TLinkLabel(QStringLiteral("高级筛选"), pnlTop);
    lblSuper->setObjectName(QStringLiteral("lblSuper"));
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(8, 4, 8, 4);
    top->addWidget(Label1);
    top->addWidget(imgInput);
    top->addWidget(imgFilter);
    top->addWidget(lblSuper);
    top->addStretch(1);

    DBGridCust = new TDBGridEh(this);
    DBGridCust->setObjectName(QStringLiteral("DBGridCust"));
    DBGridCust->SetDataSet(FCustManageObj->Customers());
    DBGridTrade = DBGridCust->DetailGrid();
    DBGridTrade->setAccessibleName(QStringLiteral("交易记录"));
    DBGridTrade->setObjectName(QStringLiteral("DBGridTrade"));
    DBGridTrade->SetDataSet(FCustManageObj->Trades());
    ListScreen::SetupGrid(DBGridCust, CustColumns::Saved());
    DBGridCust->setAccessibleName(QStringLiteral("客户列表"));
    ListScreen::SetupDetail(DBGridCust, CustColumns::SavedTrades(), 70);
    DBGridCust->SetRowHints(QStringLiteral("doNotContact"), QStringLiteral("note"));
    FCustManageObj->SetMasterSrc(FCustManageObj->Customers());

    auto* pnl1 = new QFrame(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    lblOperate = new TElideLabel(pnl1);
    lblOperate->setObjectName(QStringLiteral("lblOperate"));
    const auto button = [pnl1](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, pnl1);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnTalkWith = button("btnTalkWith", QStringLiteral("发起旺旺聊天"));
    btnDelete = button("btnDelete", QStringLiteral("删除已选"));
    btnExport = button("btnExport", QStringLiteral("导出同行客户"));
    btnMoveClass = button("btnMoveClass", QStringLiteral("移动分类"));
    btnStats = button("btnStats", QStringLiteral("统计"));
    btnNext = button("btnNext", QStringLiteral("联系下一个"));
    auto* bottom = new QHBoxLayout(pnl1);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->addWidget(lblOperate, 1);
    bottom->addWidget(btnTalkWith);
    bottom->addWidget(btnNext);
    bottom->addWidget(btnMoveClass);
    bottom->addWidget(btnDelete);
    bottom->addWidget(btnExport);
    bottom->addWidget(btnStats);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(pnlTop);
    right->addWidget(DBGridCust, 1);
    right->addWidget(pnl1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlClass);
    layout->addLayout(right, 1);

    pmSys = new QMenu(this);
    pmSys->setObjectName(QStringLiteral("pmSys"));
    nLinkCust = pmSys->addAction(QStringLiteral("查看买家档案"));
    nLinkCust->setObjectName(QStringLiteral("nLinkCust"));
    nTalk = pmSys->addAction(QStringLiteral("发起旺旺聊天"));
    nTalk->setObjectName(QStringLiteral("nTalk"));
    pmSys->addSeparator();
    nFlag = pmSys->addAction(QStringLiteral("勿扰"));
    nFlag->setObjectName(QStringLiteral("nFlag"));
    nFlag->setCheckable(true);
    nFlagTicked = pmSys->addAction(QStringLiteral("已选客户设为勿扰"));
    nFlagTicked->setObjectName(QStringLiteral("nFlagTicked"));
    nUnflagTicked = pmSys->addAction(QStringLiteral("已选客户取消勿扰"));
    nUnflagTicked->setObjectName(QStringLiteral("nUnflagTicked"));
    nNote = pmSys->addAction(QStringLiteral("编辑备注"));
    nNote->setObjectName(QStringLiteral("nNote"));
    // The two single-row actions are set up each time the menu opens, so the check mark follows
    // the current row. Without a current row both are disabled and the mark is cleared.
    connect(pmSys, &QMenu::aboutToShow, this, [this] {
        TSWDataSet* cust = FCustManageObj->Customers();
        const bool current = !Empty() && cust->RecNo() >= 0;
        nFlag->setEnabled(current);
        nNote->setEnabled(current);
        nFlag->setChecked(current && cust->AsInt64(QStringLiteral("doNotContact")) != 0);
    });
    pmDetail = new QMenu(this);
    pmDetail->setObjectName(QStringLiteral("pmDetail"));
    nNetWare = pmDetail->addAction(QStringLiteral("查看宝贝详情"));
    nNetWare->setObjectName(QStringLiteral("nNetWare"));

    // The online refresher walks all customers of the query; it starts paused.
    FWWStateThread = std::make_unique<TWWOnlineThread>(nullptr, FWeb);
    FWWStateThread->SetData(FCustManageObj->OrginCust());

    TCustomerManageObj* m = FCustManageObj.get();
    connect(m, &TCustomerManageObj::AfterFetchRows, this, [this](TSWDataSet* ds, int rows) {
        ListScreen::ShowProgress(
            lblOperate, QStringLiteral("正在获取交易记录%1/%2").arg(rows).arg(ds->TotalCount()));
    });
    connect(m, &TCustomerManageObj::AfterFetchRecordSet, this, [this](TSWDataSet* ds) {
        ListScreen::ShowOperate(
            lblOperate,
            QStringLiteral("已获取%1笔交易记录，正在获取客户...").arg(ds->RecordCount()));
    });
    connect(m, &TCustomerManageObj::OnFindCustomer, this, [this](TSWDataSet*, int rows) {
        // RepaintDue thins out these frequent reports; when it says no, the label keeps its
        // previous text.
        if (ListScreen::RepaintDue())
            ListScreen::ShowProgress(
                lblOperate, QStringLiteral("正在生成客户信息，已获取获取%1个客户").arg(rows));
    });
    connect(m, &TCustomerManageObj::AfterBuffed, this, [this](TSWDataSet* ds) {
        // LoadClass clears this flag before the query and tests it right afterwards, so the signal
        // has to arrive while DoQueryCustomer is still running.
        FBuffed = true;
        ListScreen::ShowOperate(lblOperate,
                                QStringLiteral("共有%1个同行客户").arg(ds->RecordCount()));
        SetUIState(Idle);
        // LoadClass paused the refresher before the query. It is told to refresh before it
        // resumes, so it starts on the newly loaded customers.
        if (FWWStateThread->Paused()) {
            FWWStateThread->Refresh();
            FWWStateThread->Resume();
        }
    });
    connect(m, &TCustomerManageObj::OnFilterRecord, this, [this](TSWDataSet* ds) {
        if (ListScreen::RepaintDue())
            ListScreen::ShowProgress(
                lblOperate, QStringLiteral("正在过滤，已匹配%1个同行客户").arg(ds->RecordCount()));
    });
    connect(m, &TCustomerManageObj::AfterFiletered, this, [this](TSWDataSet* ds) {
        ListScreen::ShowOperate(lblOperate,
                                QStringLiteral("过滤完毕，共%1个同行客户").arg(ds->RecordCount()));
        SetUIState(Idle);
    });
    connect(m, &TCustomerManageObj::OnSlectRecord, this, [this](TSWDataSet*, int rows, int index) {
        if (ListScreen::RepaintDue())
            ListScreen::ShowProgress(lblOperate,
                                     QStringLiteral("正在处理勾选%1/%2").arg(index).arg(rows));
    });
    connect(m, &TCustomerManageObj::AfterSelectRec, this, [this](int, int selected) {
        lblOperate->setText(QStringLiteral("已选%1个同行客户").arg(selected));
    });
    connect(m, &TCustomerManageObj::OnModCustomerClass, this,
            [this](TSWDataSet*, int rows, int index) {
                if (ListScreen::RepaintDue())
                    ListScreen::ShowProgress(
                        lblOperate, QStringLiteral("正在移动分类 %1/%2...").arg(index).arg(rows));
            });

    connect(edtKey, &QLineEdit::returnPressed, this, &TFamCustomerManage::QuickFilter);
    connect(imgFilter, &TSMImgBtn::clicked, this, &TFamCustomerManage::QuickFilter);
    connect(lblSuper, &TLinkLabel::clicked, this, &TFamCustomerManage::SuperFilter);
    connect(nLinkCust, &QAction::triggered, this, &TFamCustomerManage::LinkCustClicked);
    connect(nTalk, &QAction::triggered, this, &TFamCustomerManage::TalkClicked);
    connect(nNetWare, &QAction::triggered, this, &TFamCustomerManage::NetWareClicked);
    connect(btnTalkWith, &QPushButton::clicked, this, &TFamCustomerManage::TalkClicked);
    connect(btnNext, &QPushButton::clicked, this, &TFamCustomerManage::ContactNextClicked);
    connect(nFlag, &QAction::triggered, this, &TFamCustomerManage::FlagClicked);
    connect(nFlagTicked, &QAction::triggered, this, [this] { FlagTicked(true); });
    connect(nUnflagTicked, &QAction::triggered, this, [this] { FlagTicked(false); });
    connect(nNote, &QAction::triggered, this, &TFamCustomerManage::NoteClicked);
    connect(btnDelete, &QPushButton::clicked, this, &TFamCustomerManage::DeleteClicked);
    connect(btnExport, &QPushButton::clicked, this, &TFamCustomerManage::ExportClicked);
    connect(btnStats, &QPushButton::clicked, this, &TFamCustomerManage::StatsClicked);
    connect(btnMoveClass, &QPushButton::clicked, this, &TFamCustomerManage::MoveClicked);
    connect(pnlClass, &TClassPanel::ClassClicked, this, &TFamCustomerManage::LoadClass);
    connect(pnlClass, &TClassPanel::ClassRenamed, this,
            [this](int32_t classId, const QString& name) {
                // The page keeps its own copy of the listed class for the statistics title and the
                // move dialog, so a rename must reach that copy too.
                if (FCurClass.classId == classId)
                    FCurClass.className = name;
            });
    // After a deletion no class is listed: ClassOf(nullptr) yields NothingChosen, and SetListed
    // then releases the buttons.
    connect(pnlClass, &TClassPanel::ClassDeleted, this, [this] { LoadClass(nullptr); });
    DBGridCust->SetTickHandler([this](int row) { ToggleRow(row); });
    DBGridCust->SetTitleHandler([this](bool tickAll) { TickTitleClicked(tickAll); });
    DBGridCust->installEventFilter(this);
    connect(DBGridCust, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        const TGridColumn* column = DBGridCust->Column(index.column());
        // The column is recognised by its field name, so its position in the grid does not matter.
        if (column && column->FieldName == QLatin1String("online"))
            TalkClicked();
    });
    DBGridCust->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridCust, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The grids stay enabled during long work, so the state has to be tested here to keep the
        // menu away until the page is idle.
        if (FState == Idle)
            pmSys->popup(DBGridCust->viewport()->mapToGlobal(p));
    });
    DBGridTrade->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridTrade, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (FState == Idle)
            pmDetail->popup(DBGridTrade->viewport()->mapToGlobal(p));
    });

    lblOperate->clear();
    SetUIState(Idle);
    // Has to follow the connections above: without the AfterBuffed handler FBuffed would stay
    // false and this first load would be reported as failed.
    LoadClass(nullptr);

    ListScreen::TListKeys keys;
    keys.filter = [this] {
        edtKey->setFocus(Qt::ShortcutFocusReason);
        edtKey->selectAll();
    };
    keys.tickAll = [this] { ListScreen::TickAllRows(DBGridCust); };
    // A key does not go through the disabled button, and DeleteClicked does not test the state
    // itself, so it is tested here.
    keys.deleteTicked = [this] {
        if (FState == Idle)
            DeleteClicked();
    };
    // Reloads the listed class only; with no button pressed the key does nothing.
    keys.reload = [this] {
        if (FState == Idle && pnlClass->PressedButton() != nullptr)
            LoadClass(pnlClass->PressedButton());
    };
    ListScreen::InstallKeys(this, keys);
    imgFilter->setToolTip(ListScreen::WithKey(imgFilter->Caption(), QStringLiteral("Ctrl+F")));
    btnDelete->setToolTip(ListScreen::WithKey(btnDelete->text(), QStringLiteral("Delete")));
}

TFamCustomerManage::~TFamCustomerManage() {
    // The refresher walks the store's customers: it goes first.
    FWWStateThread->Terminate();
    FWWStateThread.reset();
    // The grids are child widgets and are destroyed after this body has run, so they must let go
    // of the data sets before the object holding those goes.
    DBGridCust->SetDataSet(nullptr);
    DBGridTrade->SetDataSet(nullptr);
    FCustManageObj.reset();
}

// Returns true when the action was put off, and the caller must then return at once; the guard
// calls it again later. Handlers with arguments call FGuard.Defer themselves so that the values
// are captured with the request.
bool TFamCustomerManage::Deferred(void (TFamCustomerManage::*action)()) {
    return FGuard.Defer([this, action] { (this->*action)(); });
}

// The single place where FState changes. The grids and edtKey are not in the list and stay
// enabled, which is why the handlers they reach must look at the state or the guard themselves.
void TFamCustomerManage::SetUIState(ListScreen::TBusy state) {
    FState = state;
    const bool idle = state == Idle;
    for (QWidget* w :
         std::initializer_list<QWidget*>{imgFilter, lblSuper, pnlClass, btnExport, btnTalkWith,
                                         btnNext, btnDelete, btnMoveClass, btnStats})
        w->setEnabled(idle);
    // Stops clicks on the column titles, among them the one that ticks all rows, while work is
    // under way.
    DBGridCust->horizontalHeader()->setSectionsClickable(idle);
    if (idle)
        FReloadOnSave.PageIdle();
}

bool TFamCustomerManage::Empty() const {
    return FCustManageObj->Customers()->IsEmpty();
}

// Space toggles the tick of the current row. Returning true keeps the key from the grid, whose own
// handling would otherwise follow; with no current row, ToggleRow rejects the negative number.
bool TFamCustomerManage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGridCust && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        ToggleRow(FCustManageObj->Customers()->RecNo());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// ---- saves made elsewhere ------------------------------------------------------------------

void TFamCustomerManage::ClassSaved(int32_t classId) {
    // Passes the listed class along with the saved one and leaves the decision to FReloadOnSave,
    // which also hears from SetUIState whenever the page turns idle.
    FReloadOnSave.Saved(FCurClass.classId, classId);
}

// ---- the class panel -----------------------------------------------------------------------

QList<TSMImgBtn*> TFamCustomerManage::ClassButtons() const {
    return pnlClass->Buttons();
}

TSMImgBtn* TFamCustomerManage::ClassButton(int32_t classId) const {
    return pnlClass->Button(classId);
}

void TFamCustomerManage::RebuildClassPanel() {
    pnlClass->Rebuild();
}

// ---- loading -------------------------------------------------------------------------------

void TFamCustomerManage::LoadClass(TSMImgBtn* button) {
    // The button may be deleted by a panel rebuild while the request waits, hence the QPointer.
    // `none` tells a deliberate null, which still has to run, from a button that has died since,
    // whose request is dropped.
    if (FGuard.Defer([this, b = QPointer<TSMImgBtn>(button), none = button == nullptr] {
            if (none || b)
                LoadClass(b);
        }))
        return;
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    // The refresher walks the customers that the query is about to replace, so it has to stand
    // still first. The AfterBuffed handler resumes it.
    if (!FWWStateThread->Paused())
        FWWStateThread->Pause();
    // Read from the button first, since everything below works with FCurClass. A null button gives
    // NothingChosen.
    FCurClass = pnlClass->ClassOf(button);
    pnlClass->SetListed(FCurClass.classId);
    if (button)
        ListScreen::ShowOperate(lblOperate, QStringLiteral("正在查询..."));
    SetUIState(Listing);
    // The tick mark in the title belonged to the previous rows.
    DBGridCust->SetTitleImage(0);
    FBuffed = false;
    const int n = FCustManageObj->DoQueryCustomer(FCurClass.classId);
    // Either sign counts as failure: a negative result, or a query that returned without
    // AfterBuffed having fired. In the second case nothing else would have set the page idle.
    if (!FBuffed || n < 0) {
        // The load failed: say so instead of staying busy.
        SetUIState(Idle);
        const QString text = QStringLiteral("查询客户失败！") + FCustManageObj->GetLastError();
        lblOperate->setText(text);
        TSWSystem::MessageBox(text, TSWSystem::MB_ICONSTOP);
        // A negative count puts the bare class name back, so no count from an earlier load stays
        // beside a failed one.
        pnlClass->ShowCount(FCurClass.classId, -1);
        return;
    }
    // Twelve customers in class A give the caption "A(12)". When no class is listed there is no
    // button to find and the call does nothing.
    pnlClass->ShowCount(FCurClass.classId, n);
}

// ---- filters and ticks ---------------------------------------------------------------------

void TFamCustomerManage::RunFilter(bool byKey) {
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    SetUIState(Filtering);
    DBGridCust->SetTitleImage(0);
    FCustManageObj->DoFilterCustomer(byKey, FCustFilter);
    if (FState == Filtering)
        SetUIState(Idle);
    ListScreen::ShowTickTitle(DBGridCust, FCustManageObj->RowSelect(),
                              FCustManageObj->Customers()->RecordCount());
}

void TFamCustomerManage::ShowRowFigures() {
    ListScreen::ShowRowFigures(pnlClass, FCustManageObj->ClassRows(), DBGridCust,
                               FCustManageObj->RowSelect(),
                               FCustManageObj->Customers()->RecordCount());
}

void TFamCustomerManage::QuickFilter() {
    if (Deferred(&TFamCustomerManage::QuickFilter))
        return;
    // Enter in edtKey gets here even during long work, because the entry is not disabled with the
    // buttons.
    if (FState != Idle)
        return;
    // The leaving rule of the entry runs first.
    setFocus(Qt::OtherFocusReason);
    const TPlaceholder* hint = TPlaceholder::Of(edtKey);
    // While the hint is showing, the entry holds nothing the user typed, so there is no key to
    // filter by.
    if (hint && hint->ShowsHint()) {
        Info(QStringLiteral("请输入同行掌柜名！"));
        return;
    }
    // Kept in the shared filter, so the advanced dialog, which is loaded from it, receives this
    // key as well.
    FCustFilter.shopKey = edtKey->text();
    RunFilter(true);
}

void TFamCustomerManage::SuperFilter() {
    if (Deferred(&TFamCustomerManage::SuperFilter))
        return;
    if (FState != Idle)
        return;
    setFocus(Qt::OtherFocusReason);
    TFmCustSuperSearch dialog;
    dialog.setEnableShop(true);
    dialog.setShowPeers(true);
    dialog.setCustSearch(FCustFilter);
    if (!dialog.ShowModal())
        return;
    // The whole filter is replaced, but only after the dialog was confirmed; a cancelled dialog
    // leaves the previous conditions in place.
    FCustFilter = dialog.custSearch();
    RunFilter(false);
}

void TFamCustomerManage::ToggleRow(int row) {
    if (FGuard.Defer([this, row] { ToggleRow(row); }))
        return;
    TSWDataSet* cust = FCustManageObj->Customers();
    // SelectRow takes no row number, so the set must stand on the wanted row first. An empty set,
    // a negative row or a failed move ends here with nothing changed.
    if (Empty() || row < 0 || !cust->MoveTo(row))
        return;
    const bool ticked = cust->AsInt64(QStringLiteral("check")) == 1;
    FCustManageObj->SelectRow(!ticked);
    // Once a single row is unticked, the title can no longer claim that all are ticked. Ticking a
    // row leaves the title as it is.
    if (ticked && DBGridCust->TitleImage() == 1)
        DBGridCust->SetTitleImage(0);
    DBGridCust->viewport()->update();
    lblOperate->setText(QStringLiteral("已选%1个同行客户").arg(FCustManageObj->RowSelect()));
}

void TFamCustomerManage::TickTitleClicked(bool tickAll) {
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    // The number of ticked rows reaches the status line through AfterSelectRec, so no text is set
    // here.
    SetUIState(TickingAll);
    FCustManageObj->SelectAll(tickAll);
    SetUIState(Idle);
}

// ---- actions -------------------------------------------------------------------------------

void TFamCustomerManage::TalkClicked() {
    if (Deferred(&TFamCustomerManage::TalkClicked))
        return;
    TSWDataSet* cust = FCustManageObj->Customers();
    // Chat tests for an empty list and puts the question about flagged buyers itself. It returns
    // false when no chat was opened, and then there is no new contact to read back into the row.
    if (CustActions::Chat(cust, FDb))
        FCustManageObj->ReloadContact(cust->AsInt64(QStringLiteral("userId")));
}

// Opens one chat per call, with the first ticked customer still due today in the order shown. If
// the first two ticked rows were contacted today, the third is next; calling again moves on
// because each chat is recorded as a contact.
void TFamCustomerManage::ContactNextClicked() {
    if (Deferred(&TFamCustomerManage::ContactNextClicked))
        return;
    if (FState != Idle)
        return;
    if (Empty()) {
        Info(QStringLiteral("无客户可发起旺旺聊天！"));
        return;
    }
    if (FCustManageObj->RowSelect() == 0) {
        Info(QStringLiteral("请勾选您要联系的客户！"));
        return;
    }
    // Taken once, so the search and the progress figures use the same day even around midnight.
    const QDate today = QDate::currentDate();
    TSWDataSet* cust = FCustManageObj->Customers();
    const int rows = DBGridCust->DataModel()->rowCount();
    for (int gridRow = 0; gridRow < rows; ++gridRow) {
        // Grid rows are translated to rows of the data set, since MoveTo and Contactable work with
        // the latter.
        const int row = DBGridCust->DataRow(gridRow);
        if (!FCustManageObj->Contactable(row, today))
            continue;
        // A chat that was declined or could not be opened ends the run; it does not go on to the
        // next customer unasked.
        if (!cust->MoveTo(row) || !CustActions::Chat(cust, FDb))
            return;
        // Comes before the progress text, so that the contact just made is counted: the second of
        // five ticked customers gives 2/5.
        FCustManageObj->ReloadContact(cust->AsInt64(QStringLiteral("userId")));
        lblOperate->setText(QStringLiteral("已联系%1/%2个已选客户")
                                .arg(FCustManageObj->TickedContactedOn(today))
                                .arg(FCustManageObj->RowSelect()));
        return;
    }
    // Reached only when no row qualified, so the figures are shown together with an explanation.
    lblOperate->setText(QStringLiteral("已联系%1/%2个已选客户")
                            .arg(FCustManageObj->TickedContactedOn(today))
                            .arg(FCustManageObj->RowSelect()));
    Info(QStringLiteral("已选客户今天均已联系或已标记为勿扰！"));
}

// `on` is the new check state delivered by the menu action. If storing it fails, the mark does not
// stay wrong, because it is read from the row again the next time the menu opens.
void TFamCustomerManage::FlagClicked(bool on) {
    if (FGuard.Defer([this, on] { FlagClicked(on); }))
        return;
    TSWDataSet* cust = FCustManageObj->Customers();
    if (Empty() || cust->RecNo() < 0)
        return;
    if (!FCustManageObj->SetDoNotContact(cust->AsInt64(QStringLiteral("userId")), on))
        TSWSystem::MessageBox(FCustManageObj->GetLastError(), TSWSystem::MB_ICONSTOP);
    DBGridCust->viewport()->update();
}

void TFamCustomerManage::FlagTicked(bool on) {
    if (FGuard.Defer([this, on] { FlagTicked(on); }))
        return;
    if (FCustManageObj->RowSelect() == 0) {
        Info(QStringLiteral("请勾选您要标记的客户！"));
        return;
    }
    // Works on the ticked rows whatever the current one is, and reports the number returned by the
    // call, which need not equal the number of ticks.
    const int n = FCustManageObj->SetDoNotContactTicked(on);
    DBGridCust->viewport()->update();
    lblOperate->setText(
        (on ? QStringLiteral("%1个客户已设为勿扰") : QStringLiteral("%1个客户已取消勿扰")).arg(n));
}

void TFamCustomerManage::NoteClicked() {
    if (Deferred(&TFamCustomerManage::NoteClicked))
        return;
    TSWDataSet* cust = FCustManageObj->Customers();
    if (Empty() || cust->RecNo() < 0)
        return;
    // Read before the input box opens, so the note goes to the buyer named in the prompt even if
    // the current row changes meanwhile.
    const int64_t userId = cust->AsInt64(QStringLiteral("userId"));
    QString note = cust->AsText(QStringLiteral("note"));
    if (!TSWSystem::InputQuery(QStringLiteral("备注"),
                               QStringLiteral("买家%1的备注（最多%2个字）：")
                                   .arg(cust->AsText(QStringLiteral("taobaoID")))
                                   .arg(TContactStore::MaxNoteLength),
                               note))
        return;
    // Trimmed before the length is tested, so outer spaces do not count. An entry of spaces alone
    // becomes an empty note and is still passed on to SetNote.
    note = note.trimmed();
    // A note that is too long is refused and not cut, and the stored one stays. size() counts
    // UTF-16 units, so a character outside the basic plane, such as many emoji, counts as two.
    if (note.size() > TContactStore::MaxNoteLength) {
        Info(QStringLiteral("备注最多%1个字！").arg(TContactStore::MaxNoteLength));
        return;
    }
    if (!FCustManageObj->SetNote(userId, note))
        TSWSystem::MessageBox(FCustManageObj->GetLastError(), TSWSystem::MB_ICONSTOP);
}

void TFamCustomerManage::LinkCustClicked() {
    // No test for an empty list is needed here: BuyerPage tells the user itself when there is no
    // current customer.
    if (!Deferred(&TFamCustomerManage::LinkCustClicked))
        CustActions::BuyerPage(FCustManageObj->Customers());
}

void TFamCustomerManage::NetWareClicked() {
    if (!Deferred(&TFamCustomerManage::NetWareClicked))
        CustActions::ItemPage(FCustManageObj->Trades());
}

void TFamCustomerManage::DeleteClicked() {
    if (Deferred(&TFamCustomerManage::DeleteClicked))
        return;
    if (Empty()) {
        Info(QStringLiteral("没有记录可删除！"));
        return;
    }
    if (FCustManageObj->RowSelect() == 0) {
        Info(QStringLiteral("请勾选您要删除的客户！"));
        return;
    }
    if (TSWSystem::MessageBox(QStringLiteral("删除已选买家信息？"),
                              TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION) != TSWSystem::IDYES)
        return;
    const int n = FCustManageObj->DoDelSelect();
    ShowRowFigures();
    lblOperate->setText(QStringLiteral("已选%1个同行客户").arg(FCustManageObj->RowSelect()));
    Info(QStringLiteral("共删除买家%1个！").arg(n));
}

void TFamCustomerManage::MoveClicked() {
    if (Deferred(&TFamCustomerManage::MoveClicked))
        return;
    if (Empty()) {
        Info(QStringLiteral("没有记录可删除！"));
        return;
    }
    if (FCustManageObj->RowSelect() == 0) {
        Info(QStringLiteral("请勾选您要重新归类的客户！"));
        return;
    }
    TClassRec chosen;
    bool created = false;
    const bool ok = ChooseCustClass(this, FCurClass, chosen, created, FDb);
    if (created)
        RebuildClassPanel();
    if (!ok)
        return;
    if (chosen.classId == FCurClass.classId) {
        Info(QStringLiteral("目标类别无变化！"));
        return;
    }
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    ListScreen::ShowOperate(lblOperate, QStringLiteral("正在移动分类..."));
    SetUIState(Moving);
    const int n = FCustManageObj->DoUpdateCustClass(chosen.classId);
    ShowRowFigures();
    const QString text = QStringLiteral("%1个客户已被移动到新分类！").arg(n);
    lblOperate->setText(text);
    SetUIState(Idle);
    Info(text);
}

void TFamCustomerManage::StatsClicked() {
    if (Deferred(&TFamCustomerManage::StatsClicked))
        return;
    if (Empty()) {
        Info(QStringLiteral("没有客户记录可统计！"));
        return;
    }
    // The customers shown (after any filter) with their trades, from memory.
    TCustStatsBuilder builder;
    // Each customer is added before its own trades, and the builder has to be filled completely
    // before its result goes to the form.
    FCustManageObj->ForEachCustomer(false, [&](const TCustomer& c, const TTradeRecordList& list) {
        builder.AddCustomer(c);
        for (const TTradeRecord& t : list.datas)
            builder.AddTrade(t);
        return true;
    });
    TFmCustStats form(builder.Result(), FCurClass.className, this);
    form.ShowModal();
}

void TFamCustomerManage::ExportClicked() {
    if (Deferred(&TFamCustomerManage::ExportClicked))
        return;
    if (Empty()) {
        Info(QStringLiteral("没有客户记录可导出！"));
        return;
    }
    if (FCustManageObj->RowSelect() == 0) {
        Info(QStringLiteral("未勾选同行客户，不可执行导出操作！"));
        return;
    }
    SetUIState(Exporting);
    const int n = TSWSystem::ExportTickedRows(DBGridCust, QStringLiteral("导出同行客户名单"),
                                              QStringLiteral("同行客户名单"));
    // A negative result leaves the status line alone. Zero or more is reported as a finished
    // export with that number of customers.
    if (n >= 0)
        lblOperate->setText(QStringLiteral("恭喜您，导出成功，共导出%1个同行客户").arg(n));
    // Runs for either result; otherwise the page would stay in the Exporting state with its
    // buttons disabled.
    SetUIState(Idle);
}
