#pragma once

#include "core/records.h"

#include <QWidget>

class QVBoxLayout;
class TFamShop;
class TFamShopManage;
class TFamShopSearch;
class TSWUniDriver;

// The peer-shop area of the main window: the search entry, the results and the management
// frame, each created on first use and kept (hidden, with its data) afterwards. It routes
// the frames' requests between them and to the main window.
class TFamShopIndex : public QWidget {
    Q_OBJECT
public:
    enum TTab { SearchTab = 0, ResultsTab = 1, ManageTab = 2 };

    TFamShopIndex(TSWUniDriver* db, QWidget* parent = nullptr);
    ~TFamShopIndex() override;

    int TabIndex() const { return FTabIndex; }
    bool InSearch() const { return FInSearch; }
    // The frames created so far (null before their first use).
    TFamShopSearch* SearchFrame() const { return FShopSearch; }
    TFamShop* ResultsFrame() const { return FShop; }
    TFamShopManage* ManageFrame() const { return FShopManage; }

public Q_SLOTS:
    // The main window's tabs: 2 the management frame; otherwise the search entry when it was
    // shown last, else the results.
    void ShowTab(int tab);
    void ShowSearchPage();
    void ShowResultsPage();
    void ShowManagePage();

Q_SIGNALS:
    // Find a peer's customers; the main window routes it to the customer area.
    void FindCustomers(const TShop& shop);

private:
    TFamShopSearch* EnsureSearch();
    TFamShop* EnsureResults();
    TFamShopManage* EnsureManage();
    void ShowOnly(QWidget* page);
    void OnShowResults(bool withCriteria, const TShopSearch& criteria, int kind);
    void OnSearchAgain();

    TSWUniDriver* FDb = nullptr;
    QVBoxLayout* FLayout = nullptr;
    int FTabIndex = SearchTab;
    bool FInSearch = true;
    TFamShopSearch* FShopSearch = nullptr;
    TFamShop* FShop = nullptr;
    TFamShopManage* FShopManage = nullptr;
};
