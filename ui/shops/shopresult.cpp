#include "ui/shops/shopresult.h"

#include "shops/peerstore.h"
#include "shops/shopcolumns.h"
#include "shops/shopdataproxy.h"
#include "shops/shopnetproxy.h"
#include "store/swdataset.h"
#include "ui/dbgrideh.h"
#include "ui/elidelabel.h"
#include "ui/exportgrid.h"
#include "ui/linklabel.h"
#include "ui/listscreen.h"
#include "ui/shops/shopclass.h"
#include "ui/shops/shopscreens.h"
#include "ui/shops/shopsupersearch.h"
#include "ui/shops/viewshop.h"
#include "ui/smimgbtn.h"
#include "ui/sysresobj.h"
#include "ui/uiseams.h"
#include "ui/uisystem.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace TSWSystem;
using ListScreen::ShowOperate;
using enum ListScreen::TBusy; // Crawling is also a member: that one is spelt in full

TFamShop::TFamShop(TSWUniDriver* db, QWidget* parent)
    : QWidget(parent), FDb(db), FShopData(std::make_unique<TShopDataProxyObj>(db)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    auto* pnlTop = new QWidget(this);
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    lblKey = new TElideLabel(pnlTop);
    QFont bold = lblKey->font();
    bold.setBold(true);
    lblKey->setFont(bold);
    lblTips = new TElideLabel(pnlTop);
    pgbStep = new QProgressBar(pnlTop);
    pgbStep->setTextVisible(false);
    pgbStep->setFixedWidth(160);
    pgbStep->setRange(0, 1);
    pgbStep->setValue(0);
    lblPer = new QLabel(pnlTop);
    lblPer->setMinimumWidth(40);
    lblFilter = new TLinkLabel(QStringLiteral("筛选"), pnlTop);
    top->addWidget(lblKey);
    top->addStretch();
    top->addWidget(lblTips);
    top->addWidget(pgbStep);
    top->addWidget(lblPer);
    top->addWidget(lblFilter);
    layout->addWidget(pnlTop);

    DBGridEh = new TDBGridEh(this);
    ListScreen::SetupGrid(DBGridEh, ShopColumns::Shops());
    DBGridEh->setAccessibleName(QStringLiteral("同行列表"));
    DBGridEh->SetDataSet(FShopData->Shops());
    layout->addWidget(DBGridEh, 1);

    auto* pnlButtom = new QWidget(this);
    auto* bottom = new QHBoxLayout(pnlButtom);
    bottom->setContentsMargins(0, 0, 0, 0);
    lblOperate = new TElideLabel(pnlButtom);
    ShopScreens::StyleOperateLabel(lblOperate);
    imgSearch = new TSMImgBtn(pnlButtom);
    TSystemResObj::SetButton(imgSearch);
    imgSearch->SetCaption(QStringLiteral("重新查找"));
    imgSearch->setFixedSize(imgSearch->sizeHint());
    imgStop = new TSMImgBtn(pnlButtom);
    TSystemResObj::SetButton(imgStop);
    imgStop->SetCaption(QStringLiteral("停止查找"));
    imgStop->setFixedSize(imgStop->sizeHint());
    imgStop->hide();
    btnCustomer = new QPushButton(QStringLiteral("查找同行客户"), pnlButtom);
    btnCollect = new QPushButton(QStringLiteral("收藏同行"), pnlButtom);
    btnExport = new QPushButton(QStringLiteral("导出同行名单"), pnlButtom);
    bottom->addWidget(lblOperate, 1);
    bottom->addWidget(imgSearch);
    bottom->addWidget(imgStop);
    bottom->addWidget(btnCustomer);
    bottom->addWidget(btnCollect);
    bottom->addWidget(btnExport);
    layout->addWidget(pnlButtom);

    pmSys = new QMenu(this);
    nNetShop = pmSys->addAction(QStringLiteral("查看同行店铺"), this, &TFamShop::OpenShopPage);
    nCustomer =
        pmSys->addAction(QStringLiteral("查找同行客户"), this, &TFamShop::FindCustomersClicked);
    nCollect = pmSys->addAction(QStringLiteral("收藏同行"), this, &TFamShop::CollectCurrent);
    DBGridEh->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (ListScreen::ActionsAllowed(FState))
            pmSys->popup(DBGridEh->viewport()->mapToGlobal(pos));
    });

    DBGridEh->SetTickHandler([this](int row) { TickRow(row); });
    DBGridEh->SetTitleHandler([this](bool tickAll) { TickAll(tickAll); });
    DBGridEh->installEventFilter(this);
    connect(DBGridEh, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            ShowDetails();
    });

    connect(imgSearch, &TSMImgBtn::clicked, this, &TFamShop::SearchClicked);
    connect(imgStop, &TSMImgBtn::clicked, this, &TFamShop::StopClicked);
    connect(lblFilter, &TLinkLabel::clicked, this, &TFamShop::FilterClicked);
    connect(btnCollect, &QPushButton::clicked, this, &TFamShop::CollectTicked);
    connect(btnExport, &QPushButton::clicked, this, &TFamShop::ExportTicked);
    connect(btnCustomer, &QPushButton::clicked, this, &TFamShop::FindCustomersClicked);

    QObject::connect(
        FShopData.get(), &TShopDataProxyObj::OnFiltering, this, [this](TSWDataSet* ds) {
            ListScreen::ShowProgress(
                lblOperate,
                QStringLiteral("正在过滤同行店铺，已找到%1个...").arg(ds->RecordCount()));
        });
    QObject::connect(FShopData.get(), &TShopDataProxyObj::OnFiltered, this, [this](TSWDataSet* ds) {
        ShowOperate(lblOperate,
                    QStringLiteral("同行店铺筛选已完成，共找到%1个！").arg(ds->RecordCount()));
        SetUIState(Idle);
    });
    FShopData->ClearDataSet();
    SetUIState(Idle);

    ListScreen::TListKeys keys;
    keys.filter = [this] {
        if (lblFilter->isEnabled())
            FilterClicked();
    };
    keys.tickAll = [this] { ListScreen::TickAllRows(DBGridEh); };
    keys.stop = [this] {
        if (FState == ListScreen::Crawling || FState == Paused)
            StopClicked();
    };
    ListScreen::InstallKeys(this, keys);
    imgStop->setToolTip(ListScreen::WithKey(imgStop->Caption(), QStringLiteral("Esc")));
    lblFilter->setToolTip(ListScreen::WithKey(lblFilter->text(), QStringLiteral("Ctrl+F")));
}

// The crawler must be gone before any member or child widget is, since its handlers use both. Stop
// just asks it to end, so waiting for it has to follow before it is freed.
TFamShop::~TFamShop() {
    // Handlers delivered while the crawler is waited for find the frame closing and return.
    FClosing = true;
    if (FShopNet != nullptr) {
        FShopNet->Stop();
        FShopNet->WaitFinished();
        FShopNet.reset();
    }
    // The grid, as a child widget, is deleted after FShopData, so it must not keep the pointer to
    // its data set.
    DBGridEh->SetDataSet(nullptr);
}

// Callers return at once on true. The replayed call goes through the whole action again, so a row,
// tick or search that has gone in the meantime is noticed by its normal checks.
bool TFamShop::Deferred(void (TFamShop::*action)()) {
    return FGuard.Defer([this, action] { (this->*action)(); });
}

bool TFamShop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGridEh && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // TickRow gets the row number in the data set, which DataRow derives from the grid's row;
        // the key is then swallowed so the grid does not act on it as well.
        TickRow(DBGridEh->DataRow(DBGridEh->currentIndex().row()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

int TFamShop::ViewRows() const {
    TSWDataSet* shops = FShopData->Shops();
    return shops != nullptr && shops->Active() ? shops->RecordCount() : 0;
}

// The state to return to after ticking all, saving or exporting. An export made during a paused
// search has to end in Paused; a plain Idle would enable the filter while the crawler still
// exists.
ListScreen::TBusy TFamShop::CrawlState() const {
    switch (FSearchMode) {
    case ModeSearching:
        return ListScreen::Crawling;
    case ModePaused:
        return Paused;
    default:
        return Idle;
    }
}

void TFamShop::SetUIState(ListScreen::TBusy state) {
    FState = state;
    // The search buttons work when the page is idle or a search is running or paused, and are off
    // during short actions such as saving.
    const bool searchButtons = state == Idle || state == Paused || state == ListScreen::Crawling;
    imgSearch->setEnabled(searchButtons);
    imgStop->setEnabled(searchButtons);
    // Filtering is limited to Idle, so it never works on a list that a crawler may still add to.
    lblFilter->setEnabled(state == Idle);
    const bool actions = ListScreen::ActionsAllowed(state);
    btnCustomer->setEnabled(actions);
    btnExport->setEnabled(actions);
    btnCollect->setEnabled(actions);
    pmSys->setEnabled(actions);
    DBGridEh->horizontalHeader()->setSectionsClickable(actions);
}

// Starts a new search and drops the previous results. A non-null FShopNet marks a search that has
// not fully ended, paused ones included, so at most one crawler exists at a time.
void TFamShop::StartSearch(const TShopSearch& criteria, int kind) {
    if (FShopNet != nullptr) {
        MessageBox(QStringLiteral("当前已有搜索任务！"), MB_ICONINFORMATION);
        return;
    }
    FNetFail = 0;
    FShopData->ClearDataSet();
    DBGridEh->SetTitleImage(0);
    // This copy outlives the call: it is handed to the crawler, fills the filter dialog and goes
    // out again with SearchAgain.
    FShopSearch = criteria;
    lblTips->setText(QStringLiteral("正在查找..."));
    lblPer->clear();
    pgbStep->setRange(0, 1);
    pgbStep->setValue(0);
    ShowOperate(lblOperate, QString());
    SetUIState(ListScreen::Crawling);
    lblKey->setText(QStringLiteral("查找关键字\"%1\"，店铺类别\"%2\"的同行")
                        .arg(FShopSearch.keyWord, FShopSearch.className));

    FShopNet = std::make_unique<TShopNetProxyObj>(CurrentWebSettings(), Endpoints::Get());
    TShopNetProxyObj* crawler = FShopNet.get();
    // The crawler thread stands still until the handler on the UI thread has returned, so results
    // cannot pile up faster than they are shown. It also means the UI thread must never simply
    // wait for the crawler while a hand-over is pending: each would wait for the other.
    const auto blocking = Qt::BlockingQueuedConnection;
    connect(crawler, &TShopNetProxyObj::ShopPage, this, &TFamShop::OnShopPage, blocking);
    connect(crawler, &TShopNetProxyObj::ShopFound, this, &TFamShop::OnShopFound, blocking);
    connect(crawler, &TPagedCrawler::NetFail, this, &TFamShop::OnNetFail, blocking);
    connect(
        crawler, &TPagedCrawler::Done, this,
        [this] {
            if (!FClosing)
                StopCrawl();
        },
        blocking);
    // Unlike the others this connection does not block, as the thread is ending. It arrives
    // through the event loop, possibly late, so the pointer is compared to make sure it belongs to
    // the current crawler.
    connect(crawler, &QThread::finished, this, [this, crawler] {
        // While the frame closes its destructor waits for and frees the crawler itself.
        if (!FClosing && crawler == FShopNet.get())
            OnCrawlEnd();
    });
    // A kind of 0 searches by keyword; any other value turns that off.
    crawler->SetByKey(kind == 0);
    crawler->SetShopSearch(FShopSearch);
    // The thread may emit at once, but its signals are handled when control is back in the event
    // loop. The mode and buttons set below are therefore in place before the first result is.
    crawler->start();

    imgSearch->SetCaption(QStringLiteral("暂停查找"));
    FSearchMode = ModeSearching;
    imgStop->setEnabled(true);
    imgStop->show();
    lblFilter->hide();
}

void TFamShop::OnShopPage(int total, int current) {
    if (FClosing)
        return;
    // A list that shrank while it was read: the pages read so far are its length.
    total = qMax(total, current);
    lblPer->setText(ShopScreens::PercentText(current, total));
    pgbStep->setRange(0, qMax(1, total));
    pgbStep->setValue(current);
}

void TFamShop::OnShopFound(const TShopList& shops) {
    if (FClosing)
        return;
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    {
        // The row the user is on stays current (new shops are appended below it), so Space
        // ticks the shop the user sees.
        ListScreen::TKeepCurrentRow keep(FShopData->Shops());
        FShopData->AddShopRecord(shops);
    }
    // Rows ticked all before a pause are not all once new ones arrive.
    ListScreen::ShowTickTitle(DBGridEh, FShopData->RowSelect(), ViewRows());
    // A pause asked for while this page was handled says so over the count.
    if (FSearchMode == ModePaused)
        lblTips->setText(QStringLiteral("已暂停，已找到%1个同行").arg(ViewRows()));
    else
        lblTips->setText(QStringLiteral("已找到个%1同行...").arg(ViewRows()));
    // Pages come 50 ms apart or more, so each batch repaints; a burst repaints at most every
    // RepaintIntervalMs.
    ListScreen::LetEventsRunSoon();
}

void TFamShop::OnNetFail() {
    if (FClosing)
        return;
    // Counts failures over the whole search; a page that arrives does not reset it. StartSearch
    // and StopCrawl set it back to 0.
    ++FNetFail;
    lblTips->setText(QStringLiteral("网络故障第%1次，正在重新连接...").arg(FNetFail));
}

void TFamShop::SearchClicked() {
    if (Deferred(&TFamShop::SearchClicked))
        return;
    if (!imgSearch->isEnabled())
        return;
    switch (FSearchMode) {
    case ModeIdle:
        Q_EMIT SearchAgain(FShopSearch);
        break;
    case ModeSearching:
        if (FShopNet != nullptr)
            FShopNet->Pause();
        imgSearch->SetCaption(QStringLiteral("继续查找"));
        FSearchMode = ModePaused;
        SetUIState(Paused);
        ShowOperate(lblTips, QStringLiteral("已暂停，已找到%1个同行").arg(ViewRows()));
        break;
    case ModePaused:
        if (FShopNet != nullptr)
            FShopNet->Continue();
        imgSearch->SetCaption(QStringLiteral("暂停查找"));
        FSearchMode = ModeSearching;
        SetUIState(ListScreen::Crawling);
        lblTips->setText(QStringLiteral("已找到个%1同行...").arg(ViewRows()));
        break;
    }
}

void TFamShop::StopClicked() {
    if (Deferred(&TFamShop::StopClicked))
        return;
    // The same holds for a replayed stop: the search may have ended since the click, and then
    // there is nothing to ask about.
    if (!imgStop->isEnabled() || FShopNet == nullptr)
        return;
    if (MessageBox(QStringLiteral("您还有同行未查完，确定停止本次查找吗？"),
                   MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    // The search may have ended while the question was open.
    if (FShopNet != nullptr)
        StopCrawl();
}

// Asks the crawler to stop and returns without waiting. It also runs as the handler of Done,
// during which the crawler thread is blocked until it returns, so a wait here would never finish.
// Both buttons stay off until OnCrawlEnd so that no second request gets in.
void TFamShop::StopCrawl() {
    FNetFail = 0;
    imgStop->setEnabled(false);
    imgSearch->setEnabled(false);
    if (FShopNet != nullptr)
        FShopNet->Stop();
}

void TFamShop::OnCrawlEnd() {
    if (FShopNet != nullptr) {
        // The finished signal is sent shortly before the thread has really ended, and deleting a
        // QThread that still runs is fatal, so the rest is waited for.
        FShopNet->wait();
        // Ownership passes to the event loop, because this code runs in answer to the crawler's
        // own signal. FShopNet is null from here on, which allows StartSearch again.
        FShopNet.release()->deleteLater();
    }
    imgSearch->SetCaption(QStringLiteral("重新查找"));
    imgSearch->setEnabled(true);
    // Comes before SetUIState, so that mode and state agree on idle.
    FSearchMode = ModeIdle;
    imgStop->hide();
    lblFilter->show();
    lblTips->setText(QStringLiteral("查找结束，已找到%1个同行").arg(ViewRows()));
    SetUIState(Idle);
    // Sent last, when the labels, buttons and mode are already those of an idle page, so a
    // receiver may act on the frame at once.
    Q_EMIT SearchEnded(ViewRows());
}

void TFamShop::FilterClicked() {
    if (Deferred(&TFamShop::FilterClicked))
        return;
    if (FState != Idle)
        return;
    TFmShopSuperSearch dialog(this);
    dialog.SetOption(1);
    dialog.SetShopSearch(FShopSearch);
    if (!dialog.ShowModal())
        return;
    // The filter's criteria replace those of the search, so a later SearchAgain starts from them.
    FShopSearch = dialog.ShopSearch();
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    SetUIState(Filtering);
    FShopData->DoFilterShop(FShopSearch);
    // The OnFiltered handler has normally set Idle by now. The test keeps this line from
    // overwriting a state that something else set in the meantime.
    if (FState == Filtering)
        SetUIState(Idle);
}

void TFamShop::TickRow(int row) {
    if (ViewRows() == 0 || row < 0)
        return;
    TSWDataSet* shops = FShopData->Shops();
    // RowInSelected and SelectRow work on the current row, so the move has to come first.
    shops->MoveTo(row);
    const bool wasTicked = FShopData->RowInSelected();
    FShopData->SelectRow(!wasTicked);
    // Unticking one row means that no longer all are ticked, so the title tick goes too.
    if (wasTicked && DBGridEh->TitleImage() == 1)
        DBGridEh->SetTitleImage(0);
    ShowTicked();
}

void TFamShop::TickAll(bool tickAll) {
    // Ticking all is allowed in a paused search as well, since no rows are being added then.
    if (FState != Idle && FState != Paused) {
        DBGridEh->SetTitleImage(tickAll ? 0 : 1); // the title click is off while busy
        return;
    }
    SetUIState(TickingAll);
    FShopData->SelectAll(tickAll);
    // Back to Paused if the search was paused, to Idle if there is none.
    SetUIState(CrawlState());
    ShowTicked();
}

void TFamShop::ShowTicked() {
    lblOperate->setText(QStringLiteral("已选%1个同行").arg(FShopData->RowSelect()));
}

bool TFamShop::CurrentShop(TShop& shop) const {
    return FShopData->DataSetToModel(shop);
}

bool TFamShop::ChooseClass(TClassRec& chosen) {
    bool newClass = false;
    // A class new in the chooser is made by the save, in its transaction.
    const bool confirmed = ChooseShopClass(this, FDb, chosen, newClass, true);
    // Sent even when the user cancelled, because the class list changed all the same.
    if (newClass)
        Q_EMIT ClassChanged();
    return confirmed;
}

// Copies the ticked peers out of the data set first and saves them in one call afterwards, so the
// store works on a fixed list even if rows are added later.
void TFamShop::CollectTicked() {
    if (Deferred(&TFamShop::CollectTicked))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("无同行数据，不可执行收藏操作！"), MB_ICONINFORMATION);
        return;
    }
    if (FShopData->RowSelect() == 0) {
        MessageBox(QStringLiteral("请勾选您要收藏的同行！"), MB_ICONINFORMATION);
        return;
    }
    TClassRec chosen;
    if (!ChooseClass(chosen))
        return;
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    SetUIState(Saving);
    QVector<TShop> ticked;
    TSWDataSet* shops = FShopData->Shops();
    const int current = shops->RecNo();
    // The walk below moves the current row through the whole set; without this the grid would
    // follow each step.
    shops->DisableControls();
    {
        // Back to the remembered row with the grid's updates resumed, however the walk ends.
        struct TRestore {
            TSWDataSet* set;
            int row;
            ~TRestore() {
                set->MoveTo(row);
                set->EnableControls();
            }
        } restore{shops, current};
        const int rows = shops->RecordCount();
        for (int row = 0; row < rows; ++row) {
            shops->MoveTo(row);
            TShop shop;
            // A ticked row that cannot be read into a record is left out and so does not count in
            // the totals either.
            if (FShopData->RowInSelected() && CurrentShop(shop))
                ticked.append(shop);
        }
    }
    ListScreen::ShowProgress(lblOperate, QStringLiteral("正在收藏%1个同行...").arg(ticked.size()));
    SaveShops(ticked, chosen, false);
    SetUIState(CrawlState());
}

void TFamShop::CollectCurrent() {
    if (Deferred(&TFamShop::CollectCurrent))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("无同行数据，不可执行收藏操作！"), MB_ICONINFORMATION);
        return;
    }
    TClassRec chosen;
    if (!ChooseClass(chosen))
        return;
    // The row is read after the chooser has closed, so the peer saved is the one current at that
    // point.
    TShop shop;
    if (!CurrentShop(shop))
        return;
    SaveShops({shop}, chosen, true);
}

// Saves the peers, tells the other frames what changed and reports the outcome. The flag one
// selects the wording for a single peer and leaves the status label alone.
void TFamShop::SaveShops(const QVector<TShop>& shops, const TClassRec& chosen, bool one) {
    TPeerStore store(FDb);
    // With nothing chosen from the existing classes the store gets the name typed in and works by
    // that; otherwise it gets the id.
    const TSaveTally tally = chosen.classId == ClassIds::NothingChosen
                                 ? store.Save(shops, chosen.className)
                                 : store.Save(shops, chosen.classId);
    // Announced after a commit only, because a class made in a transaction that failed does not
    // exist.
    if (tally.committed && tally.classCreated)
        Q_EMIT ClassChanged();
    // Saving can take peers out of other classes. The target and each class that lost peers are
    // announced, so a listing of any of them is read again.
    if (tally.committed && tally.saved > 0) {
        Q_EMIT Saved(tally.classId);
        for (int32_t from : tally.movedFrom)
            Q_EMIT Saved(from);
    }
    // Without a commit nothing was kept, whatever the tally says. Of 10 peers with 8 saved, 2
    // failed; if the commit did not happen, saved is 0 and all 10 failed.
    const int saved = tally.committed ? tally.saved : 0;
    const int failed = static_cast<int>(shops.size()) - saved;
    QString text;
    // A failure takes precedence in the message: peers moved from other classes are mentioned when
    // nothing failed.
    if (failed > 0) {
        text = one ? QStringLiteral("收藏同行失败！")
                   : QStringLiteral("共收藏%1个同行，%2个同行收藏失败！").arg(saved).arg(failed);
        if (!tally.committed && !tally.error.isEmpty())
            text += QLatin1Char('\n') + tally.error; // nothing was kept: say why
    } else if (tally.moved > 0) {
        // Saving moves a peer out of the class it was in: the user is told.
        text = QStringLiteral("共收藏%1个同行，其中%2个从其他类别移入").arg(saved).arg(tally.moved);
    } else {
        text = one ? QStringLiteral("收藏同行操作已完成！")
                   : QStringLiteral("共收藏%1个同行！").arg(saved);
    }
    MessageBox(text, failed > 0 ? MB_ICONSTOP : MB_ICONINFORMATION);
    if (!one)
        lblOperate->setText(QStringLiteral("共收藏%1个同行").arg(saved));
}

void TFamShop::ExportTicked() {
    if (Deferred(&TFamShop::ExportTicked))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("无同行数据，不可执行导出操作！"), MB_ICONINFORMATION);
        return;
    }
    if (FShopData->RowSelect() == 0) {
        MessageBox(QStringLiteral("未勾选同行，不可执行导出操作！"), MB_ICONINFORMATION);
        return;
    }
    // The Exporting state keeps other actions off while the export runs. A negative count leaves
    // the label as it was, and CrawlState brings back a paused or running search.
    SetUIState(Exporting);
    const int n =
        ExportTickedRows(DBGridEh, QStringLiteral("导出同行名单"), QStringLiteral("同行名单"));
    if (n >= 0)
        lblOperate->setText(QStringLiteral("恭喜您，导出成功，共导出%1个同行").arg(n));
    SetUIState(CrawlState());
}

// Takes the current row, not the ticks, and copies it before asking. New rows may arrive while the
// question is open, but the peer sent on stays the one it named.
void TFamShop::FindCustomersClicked() {
    if (Deferred(&TFamShop::FindCustomersClicked))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("无同行记录，不可执行查找同行买家操作！"), MB_ICONINFORMATION);
        return;
    }
    TShop shop;
    if (!CurrentShop(shop))
        return;
    if (MessageBox(QStringLiteral("确定查找【") + shop.shopName + QStringLiteral("】同行客户吗？"),
                   MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    Q_EMIT FindCustomers(shop);
}

void TFamShop::OpenShopPage() {
    if (Deferred(&TFamShop::OpenShopPage))
        return;
    if (ViewRows() == 0) {
        MessageBox(QStringLiteral("无同行记录，不可执行查找同行买家操作！"), MB_ICONINFORMATION);
        return;
    }
    OpenBrowsableUrl(FShopData->Shops()->AsText(QStringLiteral("shopUrl")));
}

void TFamShop::ShowDetails() {
    if (Deferred(&TFamShop::ShowDetails))
        return;
    // A double-click needs no message when the list is empty; there is simply nothing to show.
    if (ViewRows() == 0)
        return;
    TFmViewShop dialog(this);
    dialog.SetData(FShopData->Shops());
    dialog.ShowModal();
}
