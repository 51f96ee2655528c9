#pragma once

#include "core/records.h"
#include "ui/listscreen.h"

#include <QWidget>
#include <memory>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class TDBGridEh;
class TLinkLabel;
class TSMImgBtn;
class TShopDataProxyObj;
class TShopNetProxyObj;
class TSWUniDriver;

// The peer search results: runs the shop search crawler, shows the shops found, and lets the
// user filter, tick, collect into a class, export, open a shop's page, view its details and
// hand a shop to the customer search.
class TFamShop : public QWidget {
    Q_OBJECT
public:
    using enum ListScreen::TSearchMode;

    TFamShop(TSWUniDriver* db, QWidget* parent = nullptr);
    // Stops the crawler and waits for it before the model it feeds goes.
    ~TFamShop() override;

    int State() const { return FState; }
    int SearchMode() const { return FSearchMode; }
    int NetFailCount() const { return FNetFail; }
    bool Crawling() const { return FShopNet != nullptr; }
    const TShopSearch& Criteria() const { return FShopSearch; }
    TShopDataProxyObj* Model() const { return FShopData.get(); }

    QLabel* lblTips = nullptr;
    TLinkLabel* lblFilter = nullptr;
    QLabel* lblPer = nullptr;
    QLabel* lblKey = nullptr;
    QProgressBar* pgbStep = nullptr;
    TDBGridEh* DBGridEh = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnCollect = nullptr;
    QPushButton* btnCustomer = nullptr;
    QLabel* lblOperate = nullptr;
    TSMImgBtn* imgSearch = nullptr;
    TSMImgBtn* imgStop = nullptr;
    QMenu* pmSys = nullptr;
    QAction* nNetShop = nullptr;
    QAction* nCustomer = nullptr;
    QAction* nCollect = nullptr;

public Q_SLOTS:
    // A search request with a copy of the criteria (kind 0 keyword, 1 advanced).
    void StartSearch(const TShopSearch& criteria, int kind);
    void SearchClicked();
    void StopClicked();
    void FilterClicked();
    void CollectTicked();
    void CollectCurrent();
    void ExportTicked();
    void FindCustomersClicked();
    void OpenShopPage();
    void ShowDetails();
    // The crawler's hand-overs (delivered on the UI thread).
    void OnShopPage(int total, int current);
    void OnShopFound(const TShopList& shops);
    void OnNetFail();

Q_SIGNALS:
    // "重新查找": show the search entry with these criteria.
    void SearchAgain(const TShopSearch& criteria);
    // A class was created in the chooser.
    void ClassChanged();
    // The saved peers of this class changed: some were saved into it or moved out of it.
    void Saved(int32_t classId);
    // Find this peer's customers.
    void FindCustomers(const TShop& shop);
    // A search ended (done or stopped) with `found` peers listed.
    void SearchEnded(int found);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUIState(ListScreen::TBusy state);
    // The state the crawl puts the page in: crawling, paused, or idle once it has ended. A
    // busy action returns to it, the crawl having perhaps ended meanwhile.
    ListScreen::TBusy CrawlState() const;
    // A user action while a handler lets events run is kept for afterwards.
    bool Deferred(void (TFamShop::*action)());
    void StopCrawl();
    void OnCrawlEnd();
    void TickRow(int row);
    void TickAll(bool tickAll);
    void ShowTicked();
    bool ChooseClass(TClassRec& chosen);
    bool CurrentShop(TShop& shop) const;
    // Saves the shops into the chosen class and says how it went.
    void SaveShops(const QVector<TShop>& shops, const TClassRec& chosen, bool one);
    int ViewRows() const;

    TSWUniDriver* FDb = nullptr;
    TShopSearch FShopSearch;
    std::unique_ptr<TShopDataProxyObj> FShopData;
    std::unique_ptr<TShopNetProxyObj> FShopNet; // while it runs; let go when it has ended
    ListScreen::THandlerGuard FGuard;
    ListScreen::TBusy FState = ListScreen::Idle;
    ListScreen::TSearchMode FSearchMode = ModeIdle;
    int FNetFail = 0;
    bool FClosing = false;
};
