#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "ui/listscreen.h"
#include "web/endpoints.h"

#include <QFrame>

class TFamCustomer;
class TFamCustomerManage;
class TFamCustomerSearch;
class TSWUniDriver;

// The customer function as the main window shows it: the search entry, the collection
// results and the management page, each created on first use and kept; it routes what one
// page hands to another.
class TFamCustomerIndex : public QFrame {
    Q_OBJECT
public:
    enum TPage { SearchPage = 0, ResultsPage = 1, ManagePage = 2 };

    explicit TFamCustomerIndex(QWidget* parent = nullptr, TSWUniDriver* db = nullptr,
                               const TWebSettings& web = CurrentWebSettings());
    ~TFamCustomerIndex() override;

    // The page shown: 0 search entry, 1 results, 2 management.
    int TabIndex() const { return FTabIndex; }
    bool InSearch() const { return FInSearch; }

    // The pages that exist so far (null before their first use).
    TFamCustomerSearch* CustSearch() const { return FCustSearch; }
    TFamCustomer* Customer() const { return FCustomer; }
    TFamCustomerManage* CustManage() const { return FCustManage; }

public Q_SLOTS:
    // The main window's tabs: 2 the management page; otherwise the search entry when it was
    // shown last, else the results.
    void SwitchTab(int page);
    // Show the results; with startCrawl, find the shop's customers there.
    void FindCustomers(const TShop& shop, bool startCrawl = true);
    void ShowSearchPage();
    void ShowResultsPage();
    void ShowManagePage();
    // Customers were saved into this class elsewhere (or it was created): a management page
    // made already shows the class and reloads a listing that holds it.
    void CustomersSaved(int32_t classId);

Q_SIGNALS:
    // The page shown changed (the main window presses its tab).
    void TabIndexChanged(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Show(QWidget* page);
    TFamCustomer* Results();
    TFamCustomerManage* Manage();
    void SearchAgain(const TShop& shop);

    TSWUniDriver* FDb = nullptr;
    TWebSettings FWeb;
    int FTabIndex = 0;
    bool FInSearch = true;
    TFamCustomerSearch* FCustSearch = nullptr;
    TFamCustomer* FCustomer = nullptr;
    TFamCustomerManage* FCustManage = nullptr;
    ListScreen::THandlerGuard FGuard;
};
