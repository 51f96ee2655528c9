#pragma once

#include "core/records.h"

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
    // Busy states: which actions a click may start.
    enum TState {
        Idle = 0,
        Paused = 1,
        Searching = 2,
        Filtering = 3,
        TickingAll = 4,
        Collecting = 5,
        Exporting = 7
    };
    // imgSearch's mode.
    enum TSearchMode { ModeIdle = 0, ModeSearching = 1, ModePaused = 2 };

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUIState(int state);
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
    TShopNetProxyObj* FShopNet = nullptr; // owned while it runs; freed when it has ended
    int FState = Idle;
    int FSearchMode = ModeIdle;
    int FNetFail = 0;
    bool FClosing = false;
};
