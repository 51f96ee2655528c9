#include "ui/customers/customer.h"

#include "customers/custcolumns.h"
#include "customers/netcustomerproxy.h"
#include "customers/netcusttrade.h"
#include "customers/ratepage.h"
#include "store/swdataset.h"
#include "ui/customers/custactions.h"
#include "ui/customers/custclass.h"
#include "ui/customers/custscreen.h"
#include "ui/customers/custsupersearch.h"
#include "ui/dbgrideh.h"
#include "ui/elidelabel.h"
#include "ui/exportgrid.h"
#include "ui/linklabel.h"
#include "ui/listscreen.h"
#include "ui/smimgbtn.h"
#include "ui/sysresobj.h"
#include "ui/uisystem.h"
#include "web/endpoints.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

void Info(const QString& text) {
    TSWSystem::MessageBox(text, TSWSystem::MB_ICONINFORMATION);
}

} // namespace

TFamCustomer::TFamCustomer(QWidget* parent, TSWUniDriver* db, const TWebSettings& web)
    : QFrame(parent), FDb(db ? db : CustScreen::SessionDb()), FWeb(web) {
    setObjectName(QStringLiteral("TFamCustomer"));
    setAutoFillBackground(true);
    FTradeObj = std::make_unique<TNetCustTradeObj>(FDb);

    pnlTop = new QFrame(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    lblKey = new TElideLabel(pnlTop);
    lblKey->setObjectName(QStringLiteral("lblKey"));
    QFont bold = lblKey->font();
    bold.setBold(true);
    lblKey->setFont(bold);
    lblTips = new TElideLabel(pnlTop);
    lblTips->setObjectName(QStringLiteral("lblTips"));
    lblFilter = new TLinkLabel(QStringLiteral("筛选"), pnlTop);
    lblFilter->setObjectName(QStringLiteral("lblFilter"));
    imgSearch = new TSMImgBtn(pnlTop);
    imgSearch->setObjectName(QStringLiteral("imgSearch"));
    imgSearch->setFixedSize(82, 26);
    imgSearch->SetStretch(true);
    TSystemResObj::SetButton(imgSearch);
    imgSearch->SetCaption(QStringLiteral("重新查找"));
    imgStop = new TSMImgBtn(pnlTop);
    imgStop->setObjectName(QStringLiteral("imgStop"));
    imgStop->setFixedSize(82, 26);
    imgStop->SetStretch(true);
    TSystemResObj::SetButton(imgStop);
    imgStop->SetCaption(QStringLiteral("停止查找"));
    imgStop->hide();
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(8, 4, 8, 4);
    auto* texts = new QVBoxLayout;
    texts->addWidget(lblKey);
    texts->addWidget(lblTips);
    top->addLayout(texts, 1);
    top->addWidget(lblFilter);
    top->addWidget(imgSearch);
    top->addWidget(imgStop);

    DBGridCust = new TDBGridEh(this);
    DBGridCust->setObjectName(QStringLiteral("DBGridCust"));
    DBGridCust->SetDataSet(FTradeObj->Customer());
    DBGridTrade = DBGridCust->DetailGrid();
    DBGridTrade->setAccessibleName(QStringLiteral("交易记录"));
    DBGridTrade->setObjectName(QStringLiteral("DBGridTrade"));
    DBGridTrade->SetDataSet(FTradeObj->Trades());
    ListScreen::SetupGrid(DBGridCust, CustColumns::Found());
    DBGridCust->setAccessibleName(QStringLiteral("客户列表"));
    ListScreen::SetupDetail(DBGridCust, CustColumns::FoundTrades(), 70);
    FTradeObj->SetMasterSrc(FTradeObj->Customer());
    // A crawl's pages are appended below what the grids show: no reset per page.
    FTradeObj->Customer()->SetAppendsAsInsertion(true);
    FTradeObj->Trades()->SetAppendsAsInsertion(true);

    pnlButtom = new QFrame(this);
    pnlButtom->setObjectName(QStringLiteral("pnlButtom"));
    lblOperate = new TElideLabel(pnlButtom);
    lblOperate->setObjectName(QStringLiteral("lblOperate"));
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, pnlButtom);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnTalkWith = button("btnTalkWith", QStringLiteral("发起旺旺聊天"));
    btnCollect = button("btnCollect", QStringLiteral("收藏同行客户"));
    btnExport = button("btnExport", QStringLiteral("导出同行客户"));
    auto* bottom = new QHBoxLayout(pnlButtom);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->addWidget(lblOperate, 1);
    bottom->addWidget(btnTalkWith);
    bottom->addWidget(btnCollect);
    bottom->addWidget(btnExport);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop);
    layout->addWidget(DBGridCust, 1);
    layout->addWidget(pnlButtom);

    pmSys = new QMenu(this);
    pmSys->setObjectName(QStringLiteral("pmSys"));
    nLinkCust = pmSys->addAction(QStringLiteral("查看买家档案"));
    nLinkCust->setObjectName(QStringLiteral("nLinkCust"));
    nCollect = pmSys->addAction(QStringLiteral("收藏当前买家"));
    nCollect->setObjectName(QStringLiteral("nCollect"));
    nTalk = pmSys->addAction(QStringLiteral("发起旺旺聊天"));
    nTalk->setObjectName(QStringLiteral("nTalk"));
    pmDetail = new QMenu(this);
    pmDetail->setObjectName(QStringLiteral("pmDetail"));
    nNetWare = pmDetail->addAction(QStringLiteral("查看宝贝详情"));
    nNetWare->setObjectName(QStringLiteral("nNetWare"));

    // From 30 days before the screen was created to that day.
    const QDate today = QDate::currentDate();
    FCustFilter.fromTime = QDateTime(today.addDays(-30), QTime(0, 0));
    FCustFilter.endTime = QDateTime(today, QTime(0, 0));

    connect(FTradeObj.get(), &TNetCustTradeObj::OnFiltering, this, [this] {
        if (ListScreen::RepaintDue())
            ListScreen::ShowProgress(lblOperate,
                                     QStringLiteral("正在筛选同行客户，找到%1个符合条件客户")
                                         .arg(FTradeObj->Customer()->RecordCount()));
    });
    connect(FTradeObj.get(), &TNetCustTradeObj::OnFiltered, this, [this] {
        ListScreen::ShowOperate(lblOperate, QStringLiteral("同行客户过滤已完成，共有%1个同行客户！")
                                                .arg(FTradeObj->Customer()->RecordCount()));
        SetUIState(Idle);
    });
    DBGridCust->SetTickHandler([this](int row) { ToggleRow(row); });
    DBGridCust->SetTitleHandler([this](bool tickAll) { TickTitleClicked(tickAll); });
    DBGridCust->installEventFilter(this);
    connect(DBGridCust, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        const TGridColumn* column = DBGridCust->Column(index.column());
        if (column && column->FieldName == QLatin1String("online"))
            TalkClicked();
    });
    DBGridCust->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridCust, &QWidget::customContextMenuRequested, this, &TFamCustomer::ShowPopup);
    DBGridTrade->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridTrade, &QWidget::customContextMenuRequested, this,
            &TFamCustomer::ShowDetailPopup);
    connect(nLinkCust, &QAction::triggered, this, &TFamCustomer::LinkCustClicked);
    connect(nCollect, &QAction::triggered, this, &TFamCustomer::CollectOneClicked);
    connect(nTalk, &QAction::triggered, this, &TFamCustomer::TalkClicked);
    connect(nNetWare, &QAction::triggered, this, &TFamCustomer::NetWareClicked);
    connect(btnTalkWith, &QPushButton::clicked, this, &TFamCustomer::TalkClicked);
    connect(btnCollect, &QPushButton::clicked, this, &TFamCustomer::CollectClicked);
    connect(btnExport, &QPushButton::clicked, this, &TFamCustomer::ExportClicked);
    connect(lblFilter, &TLinkLabel::clicked, this, &TFamCustomer::FilterClicked);
    connect(imgSearch, &TSMImgBtn::clicked, this, &TFamCustomer::SearchClicked);
    connect(imgStop, &TSMImgBtn::clicked, this, &TFamCustomer::StopClicked);
    SetUIState(Idle);

    ListScreen::TListKeys keys;
    keys.filter = [this] {
        if (lblFilter->isEnabled())
            FilterClicked();
    };
    keys.tickAll = [this] { ListScreen::TickAllRows(DBGridCust); };
    keys.stop = [this] {
        if (FState == ListScreen::Crawling || FState == ListScreen::Paused)
            StopClicked();
    };
    ListScreen::InstallKeys(this, keys);
    imgStop->setToolTip(ListScreen::WithKey(imgStop->Caption(), QStringLiteral("Esc")));
    lblFilter->setToolTip(ListScreen::WithKey(lblFilter->text(), QStringLiteral("Ctrl+F")));
}

TFamCustomer::~TFamCustomer() {
    // Set before anything else, because waiting for the crawler can still deliver its blocking
    // messages, and the flag makes their handlers drop them instead of working on a screen that is
    // being torn down.
    FDestroying = true;
    if (FCustProxyObj) {
        FCustProxyObj->Stop();
        // Delivers a batch the worker may be sending meanwhile (ignored now).
        FCustProxyObj->WaitFinished();
        FCustProxyObj.reset();
    }
    // The grids are child widgets and outlive this destructor body, so they are detached before
    // the model that owns their data sets is destroyed. The crawler has to be gone by then too,
    // since its batches are written into that model.
    DBGridCust->SetDataSet(nullptr);
    DBGridTrade->SetDataSet(nullptr);
    FTradeObj.reset();
}

// Returns true when the action has been put off and will be called again later; the caller must
// then return without doing anything.
bool TFamCustomer::Deferred(void (TFamCustomer::*action)()) {
    return FGuard.Defer([this, action] { (this->*action)(); });
}

// The state to go back to after an action that ran during a crawl. A tick-all made while the
// search is paused ends in Paused, not in Idle, so the search can still be continued.
ListScreen::TBusy TFamCustomer::CrawlState() const {
    switch (FSearchMode) {
    case ModeSearching:
        return Crawling;
    case ModePaused:
        return Paused;
    default:
        return Idle;
    }
}

// The comparisons rest on the order of the TBusy values: states up to Crawling keep the search and
// stop buttons usable, later ones lock them. Moving or inserting a value in that enum changes what
// is enabled here. The filter needs Idle exactly, so it stays locked during a crawl.
void TFamCustomer::SetUIState(ListScreen::TBusy state) {
    FState = state;
    const bool menus = ListScreen::ActionsAllowed(state);
    imgSearch->setEnabled(state <= Crawling);
    imgStop->setEnabled(state <= Crawling);
    lblFilter->setEnabled(state == Idle);
    btnExport->setEnabled(menus);
    btnCollect->setEnabled(menus);
    btnTalkWith->setEnabled(menus);
    DBGridCust->horizontalHeader()->setSectionsClickable(menus);
}

bool TFamCustomer::Empty() const {
    return FTradeObj->Customer()->IsEmpty();
}

bool TFamCustomer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGridCust && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // The key is consumed even when the list is empty and ToggleRow changes nothing, so the
        // grid never applies its own meaning of Space.
        ToggleRow(FTradeObj->Customer()->RecNo());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// ---- crawling ------------------------------------------------------------------------------

void TFamCustomer::FindCustomers(const TShop& shop) {
    // The shop is captured by value, since the caller's reference may be gone by the time the
    // deferred call runs.
    if (FGuard.Defer([this, shop] { FindCustomers(shop); }))
        return;
    // One crawler at a time: a second request is refused and the running search goes on untouched.
    // FCustProxyObj being set is what counts as running, paused searches included.
    if (FCustProxyObj) {
        Info(QStringLiteral("当前已有搜索任务，不可执行新的搜索操作！"));
        return;
    }
    FRetry = 0;
    FCutAt = 0;
    lblOperate->clear();
    SetUIState(Crawling);
    // The old buyers go before the new shop is stored, so rows of two shops never mix in the list;
    // the header tick is reset along with them.
    FTradeObj->ClearDataSet();
    DBGridCust->SetTitleImage(0);

    FShop = shop;
    FCustFilter.shopKey = FShop.taobaoID;
    FCustFilter.shopId = FShop.shopId;
    // The goods list names the shop's lines, not an item title: a word from it would drop
    // the buyers of every other item, so no item word is preset.
    FCustFilter.ware.clear();
    lblKey->setText(QStringLiteral("正在搜索\"%1\"同行客户...").arg(FShop.taobaoID));
    lblTips->clear();

    FCustProxyObj = std::make_unique<TNetCustomerProxyObj>(FWeb);
    TNetCustomerProxyObj* crawler = FCustProxyObj.get();
    crawler->SetShopType(1);
    crawler->SetUserId(FShop.userId);
    // Messages of a crawler that has been let go are ignored.
    const auto current = [this, crawler] { return !FDestroying && FCustProxyObj.get() == crawler; };
    // Blocking delivery runs the handler in the screen's thread while the crawler waits. The list
    // passed by reference therefore stays valid, and a page is stored before the crawler moves on.
    // It also means that the screen's thread must not simply block on the crawler, or both would
    // wait for each other.
    connect(
        crawler, &TNetCustomerProxyObj::RateTrades, this,
        [this, current](const TTradeRecordList& trades) {
            if (current())
                OnRateTrades(trades);
        },
        Qt::BlockingQueuedConnection);
    connect(
        crawler, &TPagedCrawler::NetFail, this,
        [this, current] {
            if (current())
                OnRateNetFail();
        },
        Qt::BlockingQueuedConnection);
    connect(
        crawler, &TPagedCrawler::Done, this,
        [this, current] {
            if (current())
                StopCrawl();
        },
        Qt::BlockingQueuedConnection);
    // Queued, not blocking, because the thread is already ending. After a paused crawl was
    // stopped, OnCrawlEnd has run and this late message finds another pointer or none, so the end
    // is not handled twice.
    connect(
        crawler, &QThread::finished, this,
        [this, current] {
            if (current())
                OnCrawlEnd();
        },
        Qt::QueuedConnection);
    // Emitted before start, so that listeners can still set up the crawler while its thread is not
    // running.
    Q_EMIT CrawlStarting(crawler);
    crawler->start();

    imgSearch->SetCaption(QStringLiteral("暂停查找"));
    FSearchMode = ModeSearching;
    imgStop->setEnabled(true);
    imgStop->show();
    lblFilter->hide();
}

void TFamCustomer::OnRateTrades(const TTradeRecordList& trades) {
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    FRetry = 0;
    TTradeRecordList batch = trades;
    RatePage::StampShop(batch, FShop);
    TSWDataSet* customers = FTradeObj->Customer();
    // The row the user is on stays current (new buyers are appended below it); it is put
    // back before the grids hear of the page, so they never see the cursor leave it.
    customers->DisableControls();
    {
        ListScreen::TKeepCurrentRow keep(customers);
        FTradeObj->AddTradeRecord(batch);
    }
    customers->EnableControls();
    // Rows ticked all before a pause are not all once new buyers arrive.
    ListScreen::ShowTickTitle(DBGridCust, FTradeObj->RowSelect(),
                              FTradeObj->Customer()->RecordCount());
    // A page listing more ratings than are read says so (the crawler waits meanwhile).
    const int32_t cutAt = FCustProxyObj ? FCustProxyObj->LastPage().cutAt : 0;
    FCutAt = std::max(FCutAt, cutAt);
    QString tips =
        QStringLiteral("已找到%1个同行买家...").arg(FTradeObj->Customer()->RecordCount());
    if (cutAt > 0)
        tips += QLatin1Char(' ') + RatePage::CutText(cutAt);
    if (FSearchMode == ModePaused)
        tips = QStringLiteral("已暂停，") + tips;
    // Repainted with every page the crawler's pace allows (pages come 50 ms apart or more);
    // batches that arrive faster are painted together.
    ListScreen::ShowProgress(lblTips, tips);
}

// Only counts and shows the failure; the crawl itself is neither stopped nor restarted from here.
void TFamCustomer::OnRateNetFail() {
    ++FRetry;
    lblTips->setText(QStringLiteral("网络故障第%1次，正在重新连接...").arg(FRetry));
}

// One button with three meanings, chosen by FSearchMode: ask for a new search, pause or continue.
// In idle mode nothing is started here; SearchAgain leaves that to whoever listens, with the shop
// of the last search.
void TFamCustomer::SearchClicked() {
    if (Deferred(&TFamCustomer::SearchClicked))
        return;
    if (FSearchMode == ModeIdle) {
        Q_EMIT SearchAgain(FShop);
    } else if (FSearchMode == ModeSearching && FCustProxyObj) {
        FCustProxyObj->Pause();
        FSearchMode = ModePaused;
        imgSearch->SetCaption(QStringLiteral("继续搜索"));
        SetUIState(Paused);
        ListScreen::ShowOperate(
            lblTips,
            QStringLiteral("已暂停，已找到%1个同行买家").arg(FTradeObj->Customer()->RecordCount()));
    } else if (FSearchMode == ModePaused && FCustProxyObj) {
        FCustProxyObj->Continue();
        FSearchMode = ModeSearching;
        imgSearch->SetCaption(QStringLiteral("暂停搜索"));
        SetUIState(Crawling);
        lblTips->setText(
            QStringLiteral("已找到%1个同行买家...").arg(FTradeObj->Customer()->RecordCount()));
    }
}

void TFamCustomer::StopClicked() {
    if (Deferred(&TFamCustomer::StopClicked))
        return;
    // A deferred click can arrive after the crawl has ended, and then there is nothing to ask
    // about.
    if (!FCustProxyObj)
        return;
    const int answer =
        TSWSystem::MessageBox(QStringLiteral("您还有同行客户未查完，确定停止本次查找吗？"),
                              TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION);
    // The crawl may have ended while the question was open.
    if (answer == TSWSystem::IDYES && FCustProxyObj)
        StopCrawl();
}

// Reached from the user's confirmed stop and from the crawler's Done. It asks the thread to end
// without waiting for it; the finished message then brings OnCrawlEnd. Both buttons are locked
// meanwhile, so that no pause or second stop hits a crawler that is winding down.
void TFamCustomer::StopCrawl() {
    FRetry = 0;
    imgStop->setEnabled(false);
    imgSearch->setEnabled(false);
    if (!FCustProxyObj)
        return;
    // Read before Stop, so that stopping cannot change the answer.
    const bool paused = FCustProxyObj->Paused();
    FCustProxyObj->Stop();
    // A paused crawler never fetches again: it is over now.
    if (paused)
        OnCrawlEnd();
}

void TFamCustomer::OnCrawlEnd() {
    FRetry = 0;
    // A crawl that ended on a page it could not read did not reach the seller's last page.
    QString unread;
    if (FCustProxyObj) {
        unread = FCustProxyObj->UnreadPage();
        // Releasing clears the pointer at once, which makes messages still queued from this
        // crawler count as outdated. The deletion itself waits for the event loop, because this
        // method can run inside a handler the crawler has triggered. UnreadPage has to be read
        // before this.
        FCustProxyObj.release()->deleteLater();
    }
    imgSearch->SetCaption(QStringLiteral("重新查找"));
    FSearchMode = ModeIdle;
    imgStop->hide();
    lblFilter->show();
    const int found = FTradeObj->Customer()->RecordCount();
    QString tips;
    if (unread.isEmpty()) {
        lblKey->setText(QStringLiteral("同行\"%1\"的客户搜索完毕").arg(FShop.taobaoID));
        tips = QStringLiteral("搜索结束，共找到%1个同行客户").arg(found);
    } else {
        lblKey->setText(QStringLiteral("同行\"%1\"的客户搜索未完成").arg(FShop.taobaoID));
        tips = QStringLiteral("评价页无法读取，搜索中断，共找到%1个同行客户").arg(found);
    }
    if (FCutAt > 0)
        tips += QStringLiteral("（") + RatePage::CutText(FCutAt) + QStringLiteral("）");
    lblTips->setText(tips);
    // A busy action under way returns to idle itself.
    if (FState <= Crawling)
        SetUIState(Idle);
    // The crawler pointer is already clear, so a listener starting the next search is not refused
    // as a second one. The message box comes afterwards, as it would otherwise hold the listeners
    // up until the user answers.
    Q_EMIT CrawlEnded(FShop, FTradeObj->Customer()->RecordCount());
    if (!unread.isEmpty())
        TSWSystem::MessageBox(QStringLiteral("评价页无法读取，搜索中断！\n") + unread,
                              TSWSystem::MB_ICONSTOP);
}

// ---- filter and ticks ----------------------------------------------------------------------

void TFamCustomer::FilterClicked() {
    if (Deferred(&TFamCustomer::FilterClicked))
        return;
    // Tested again although the link is disabled when busy, since a deferred call may run in a
    // different state from the one it was clicked in.
    if (FState != Idle)
        return;
    TFmCustSuperSearch dialog(this);
    // The rows come from the one shop that was searched, so the dialog does not offer the shop for
    // editing. Cancelling it leaves FCustFilter as it was.
    dialog.setEnableShop(false);
    dialog.setCustSearch(FCustFilter);
    if (!dialog.ShowModal())
        return;
    FCustFilter = dialog.custSearch();
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    ListScreen::ShowOperate(lblOperate, QStringLiteral("正在过滤同行客户..."));
    SetUIState(Filtering);
    DBGridCust->SetTitleImage(0);
    FTradeObj->DoFilterTrade(FCustFilter);
    // OnFiltered has set Idle by now if the filter completed, so a state still at Filtering marks
    // the failure.
    if (FState == Filtering) {
        // The filter did not run: say why instead of staying busy.
        lblOperate->clear();
        SetUIState(Idle);
        TSWSystem::MessageBox(FTradeObj->GetLastError(), TSWSystem::MB_ICONSTOP);
    }
}

void TFamCustomer::ToggleRow(int row) {
    if (FGuard.Defer([this, row] { ToggleRow(row); }))
        return;
    TSWDataSet* cust = FTradeObj->Customer();
    // MoveTo makes the row current, which the next calls depend on: RowInSelected and SelectRow
    // take no row and work on the current one. An empty list or a row that cannot be reached ends
    // the call with no tick changed.
    if (Empty() || row < 0 || !cust->MoveTo(row))
        return;
    const bool ticked = FTradeObj->RowInSelected();
    FTradeObj->SelectRow(!ticked);
    // Unticking one row means that not all are ticked any more, so the header drops its image 1.
    // Ticking the last open row does not set it again.
    if (ticked && DBGridCust->TitleImage() == 1)
        DBGridCust->SetTitleImage(0);
    DBGridCust->viewport()->update();
    lblOperate->setText(QStringLiteral("已选%1个同行客户").arg(FTradeObj->RowSelect()));
}

void TFamCustomer::TickTitleClicked(bool tickAll) {
    SetUIState(TickingAll);
    FTradeObj->SelectAll(tickAll);
    lblOperate->setText(QStringLiteral("已选%1个同行客户").arg(FTradeObj->RowSelect()));
    // The crawl may be running or paused underneath, so the state comes from FSearchMode and is
    // not assumed to be Idle.
    SetUIState(CrawlState());
}

// ---- actions -------------------------------------------------------------------------------

void TFamCustomer::ShowPopup(const QPoint& pos) {
    // SetUIState does not disable the menu actions themselves; the menus are withheld here
    // instead.
    if (ListScreen::ActionsAllowed(FState))
        pmSys->popup(DBGridCust->viewport()->mapToGlobal(pos));
}

void TFamCustomer::ShowDetailPopup(const QPoint& pos) {
    if (ListScreen::ActionsAllowed(FState))
        pmDetail->popup(DBGridTrade->viewport()->mapToGlobal(pos));
}

// Acts on the current row, not on the ticked ones. The condition is inverted: Deferred gives true
// when the click was put off, and the chat opens otherwise. The next two handlers work the same
// way.
void TFamCustomer::TalkClicked() {
    if (!Deferred(&TFamCustomer::TalkClicked))
        CustActions::Chat(FTradeObj->Customer(), FDb);
}

void TFamCustomer::LinkCustClicked() {
    if (!Deferred(&TFamCustomer::LinkCustClicked))
        CustActions::BuyerPage(FTradeObj->Customer());
}

void TFamCustomer::NetWareClicked() {
    if (!Deferred(&TFamCustomer::NetWareClicked))
        CustActions::ItemPage(FTradeObj->Trades());
}

bool TFamCustomer::ChooseClass(TClassRec& chosen) {
    TClassRec current;
    current.classId = ClassIds::All;
    current.className = UnclassifiedName;
    bool created = false;
    // A class new in the chooser is made by the save, in its transaction.
    const bool ok = ChooseCustClass(this, current, chosen, created, FDb, true);
    // Announced whatever the dialog's result, since a class created in it exists even if the user
    // then cancels the choice.
    if (created)
        Q_EMIT ClassChanged();
    return ok;
}

TSaveTally TFamCustomer::Collect(const TClassRec& chosen, const TCustomerStore::TSource& source) {
    TCustomerStore store(FDb);
    // An id of NothingChosen means a class that has only a name so far; saving by name creates it
    // together with the customers. Any other id names an existing class.
    const TSaveTally tally = chosen.classId == ClassIds::NothingChosen
                                 ? store.SaveBatch(chosen.className, source)
                                 : store.SaveBatch(chosen.classId, source);
    if (tally.committed && tally.classCreated)
        Q_EMIT ClassChanged();
    // Signals follow a committed save only, so listeners never read rows that were rolled back.
    // The classes that lost customers are told as well: saving into class 7 with two buyers moved
    // out of class 3 emits Saved for 7 and then for 3.
    if (tally.committed && tally.saved > 0) {
        Q_EMIT Saved(tally.classId);
        for (int32_t from : tally.movedFrom)
            Q_EMIT Saved(from);
    }
    return tally;
}

void TFamCustomer::ReportCollect(const TSaveTally& tally, int count, bool one) {
    // Without a commit nothing was kept, whatever the tally counted. With 10 customers offered and
    // 8 saved, a committed batch reports 2 failures and an uncommitted one reports 10.
    const int saved = tally.committed ? tally.saved : 0;
    const int failed = count - saved;
    if (failed > 0) {
        QString text = one ? QStringLiteral("收藏客户失败，该客户未能保存！")
                           : QStringLiteral("共收藏同行客户%1个，另有%2个客户未能保存！")
                                 .arg(saved)
                                 .arg(failed);
        if (!tally.committed && !tally.error.isEmpty())
            text += QLatin1Char('\n') + tally.error; // nothing was kept: say why
        lblOperate->setText(text);
        TSWSystem::MessageBox(text, TSWSystem::MB_ICONSTOP);
        return;
    }
    const QString text = one ? QStringLiteral("收藏客户操作已完成！")
                             : QStringLiteral("共收藏同行客户%1个").arg(saved);
    lblOperate->setText(text);
    Info(text);
}

void TFamCustomer::CollectOneClicked() {
    if (Deferred(&TFamCustomer::CollectOneClicked))
        return;
    if (Empty()) {
        Info(QStringLiteral("无客户档案可收藏！"));
        return;
    }
    TClassRec chosen;
    if (!ChooseClass(chosen))
        return;
    TCustomer customer;
    TTradeRecordList trades;
    // Read after the chooser has closed, so the buyer collected is the one current at that moment.
    // The customer and the trades shown for it are copied into local records, which the save then
    // works from.
    if (!FTradeObj->DataSetToModel(customer))
        return;
    FTradeObj->DataSetToModel(FTradeObj->Trades(), trades);
    // The source hands the store a single customer, so the answer of visit is not needed to stop a
    // loop.
    const TSaveTally tally =
        Collect(chosen, [&](const TCustomerStore::TVisit& visit) { visit(customer, trades); });
    ReportCollect(tally, 1, true);
}

void TFamCustomer::CollectClicked() {
    if (Deferred(&TFamCustomer::CollectClicked))
        return;
    if (Empty()) {
        Info(QStringLiteral("同行客户数据，不可执行收藏操作！"));
        return;
    }
    if (FTradeObj->RowSelect() == 0) {
        Info(QStringLiteral("请先勾选客户档案！"));
        return;
    }
    TClassRec chosen;
    if (!ChooseClass(chosen))
        return;
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    SetUIState(Saving);
    // The bookmark pairs with DoEndCollectCust below, which must be reached after the walk over
    // the rows has finished.
    TSWBookmark mark = FTradeObj->DoStartCollectCust();
    int count = 0;
    // The store pulls the ticked customers one by one through this source, so they are not
    // gathered in a list first. The count goes up before the store answers, so it includes
    // customers that fail, which ReportCollect needs to work out the failures.
    const TSaveTally tally = Collect(chosen, [&](const TCustomerStore::TVisit& visit) {
        FTradeObj->ForEachCustomer(true, [&](const TCustomer& c, const TTradeRecordList& t) {
            ++count;
            if (ListScreen::RepaintDue())
                ListScreen::ShowProgress(
                    lblOperate, QStringLiteral("正在收藏同行客户，已收藏%1个...").arg(count));
            return visit(c, t) && !FDestroying;
        });
    });
    FTradeObj->DoEndCollectCust(mark);
    SetUIState(CrawlState());
    ReportCollect(tally, count, false);
}

void TFamCustomer::ExportClicked() {
    if (Deferred(&TFamCustomer::ExportClicked))
        return;
    if (Empty()) {
        Info(QStringLiteral("未选择同行客户数据，不可执行导出操作！"));
        return;
    }
    if (FTradeObj->RowSelect() == 0) {
        Info(QStringLiteral("请先勾选客户档案！"));
        return;
    }
    SetUIState(Exporting);
    const int n = TSWSystem::ExportTickedRows(DBGridCust, QStringLiteral("导出同行客户"),
                                              QStringLiteral("同行客户"));
    // A negative result means no export took place, and the label keeps its earlier text; 0 still
    // counts as done.
    if (n >= 0)
        lblOperate->setText(QStringLiteral("恭喜您，导出成功，共导出%1个同行客户").arg(n));
    SetUIState(CrawlState());
}
