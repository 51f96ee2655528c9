#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "customers/customerstore.h"
#include "ui/listscreen.h"
#include "web/endpoints.h"

#include <QFrame>
#include <memory>

class QLabel;
class QMenu;
class QAction;
class QPushButton;
class TDBGridEh;
class TLinkLabel;
class TNetCustTradeObj;
class TNetCustomerProxyObj;
class TSMImgBtn;
class TSWUniDriver;

// The collection results of the customer function: crawls a peer's rating pages, shows the
// buyers with their trades, and lets the user filter, tick, save, export, chat and look up.
class TFamCustomer : public QFrame {
    Q_OBJECT
public:
    using enum ListScreen::TBusy;
    using enum ListScreen::TSearchMode;

    explicit TFamCustomer(QWidget* parent = nullptr, TSWUniDriver* db = nullptr,
                          const TWebSettings& web = CurrentWebSettings());
    ~TFamCustomer() override;

    int UIState() const { return FState; }
    int SearchMode() const { return FSearchMode; }
    bool HasCrawler() const { return FCustProxyObj != nullptr; }
    // A handler is letting events run (clicks meanwhile are kept for afterwards).
    bool InHandler() const { return FGuard.Running(); }
    int RetryCount() const { return FRetry; }
    const TShop& Shop() const { return FShop; }
    const TCustSearch& CustFilter() const { return FCustFilter; }
    TNetCustTradeObj* Model() const { return FTradeObj.get(); }
    TNetCustomerProxyObj* Crawler() const { return FCustProxyObj.get(); }

    QFrame* pnlTop = nullptr;
    QLabel* lblTips = nullptr;
    QLabel* lblKey = nullptr;
    TDBGridEh* DBGridCust = nullptr;
    TDBGridEh* DBGridTrade = nullptr;
    QFrame* pnlButtom = nullptr;
    QLabel* lblOperate = nullptr;
    QPushButton* btnTalkWith = nullptr;
    QPushButton* btnCollect = nullptr;
    QPushButton* btnExport = nullptr;
    TLinkLabel* lblFilter = nullptr;
    TSMImgBtn* imgSearch = nullptr;
    TSMImgBtn* imgStop = nullptr;
    QMenu* pmSys = nullptr;
    QAction* nLinkCust = nullptr;
    QAction* nCollect = nullptr;
    QAction* nTalk = nullptr;
    QMenu* pmDetail = nullptr;
    QAction* nNetWare = nullptr;

public Q_SLOTS:
    // Starts a crawl for the shop (refused while one exists).
    void FindCustomers(const TShop& shop);
    void SearchClicked();                // imgSearch: search again, pause or continue
    void StopClicked();                  // imgStop, asking first
    void FilterClicked();                // lblFilter
    void TalkClicked();                  // btnTalkWith, nTalk, a click on the online column
    void LinkCustClicked();              // nLinkCust
    void NetWareClicked();               // nNetWare
    void CollectOneClicked();            // nCollect
    void CollectClicked();               // btnCollect
    void ExportClicked();                // btnExport
    void ToggleRow(int row);             // a press on the tick column, or Space
    void TickTitleClicked(bool tickAll); // the tick title
    // A page of the crawl (what the crawler's batches go through).
    void OnRateTrades(const TTradeRecordList& trades);

Q_SIGNALS:
    // "重新查找": show the search entry prefilled with the shop.
    void SearchAgain(const TShop& shop);
    // The saved customers of this class changed: some were saved into it or moved out of it.
    void Saved(int32_t classId);
    // A class was created in the chooser.
    void ClassChanged();
    // A crawler is about to start (observers connect to it here, before its first page).
    void CrawlStarting(TNetCustomerProxyObj* crawler);
    // A crawl ended (done or stopped) with `found` customers of `shop`.
    void CrawlEnded(const TShop& shop, int found);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUIState(ListScreen::TBusy state);
    // The state the crawl puts the page in: crawling, paused, or idle once it has ended. A
    // busy action returns to it, the crawl having perhaps ended meanwhile.
    ListScreen::TBusy CrawlState() const;
    void OnRateNetFail();
    void StopCrawl();
    void OnCrawlEnd();
    bool ChooseClass(TClassRec& chosen);
    // Saves the customers of the source into the class in one batch; tells who shows them.
    TSaveTally Collect(const TClassRec& chosen, const TCustomerStore::TSource& source);
    void ReportCollect(const TSaveTally& tally, int count, bool one);
    bool Empty() const;
    void ShowPopup(const QPoint& pos);
    void ShowDetailPopup(const QPoint& pos);
    // A user action while a handler lets events run is kept for afterwards.
    bool Deferred(void (TFamCustomer::*action)());

    TSWUniDriver* FDb = nullptr;
    TWebSettings FWeb;
    TShop FShop;
    TCustSearch FCustFilter;
    std::unique_ptr<TNetCustTradeObj> FTradeObj;
    std::unique_ptr<TNetCustomerProxyObj> FCustProxyObj;
    ListScreen::TBusy FState = Idle;
    ListScreen::TSearchMode FSearchMode = ModeIdle;
    int FRetry = 0;
    int32_t FCutAt = 0; // a page of this crawl was cut at [web] maxratings ratings

    bool FDestroying = false;
    ListScreen::THandlerGuard FGuard;
};
