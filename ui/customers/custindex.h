#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "ui/areaindex.h"
#include "ui/listscreen.h"
#include "web/endpoints.h"

class TFamCustomer;
class TFamCustomerManage;
class TFamCustomerSearch;
class TSWUniDriver;

// The customer area of the main window; it routes what one page hands to another.
class TFamCustomerIndex : public TAreaIndex {
    Q_OBJECT
public:
    explicit TFamCustomerIndex(QWidget* parent = nullptr, TSWUniDriver* db = nullptr,
                               const TWebSettings& web = CurrentWebSettings());
    ~TFamCustomerIndex() override;

    // The pages that exist so far (null before their first use).
    TFamCustomerSearch* CustSearch() const { return FCustSearch; }
    TFamCustomer* Customer() const { return FCustomer; }
    TFamCustomerManage* CustManage() const { return FCustManage; }

public Q_SLOTS:
    // Show the results; with startCrawl, find the shop's customers there.
    void FindCustomers(const TShop& shop, bool startCrawl = true);
    // Customers were saved into this class elsewhere (or it was created): a management page
    // made already shows the class and reloads a listing that holds it.
    void CustomersSaved(int32_t classId);

Q_SIGNALS:
    // A crawl of the results page ended with `found` customers of `shop`.
    void CrawlEnded(const TShop& shop, int found);

protected:
    QWidget* SearchPage() override;
    QWidget* ResultsPage() override;
    QWidget* ManagePage() override;

private:
    TFamCustomer* Results();
    TFamCustomerManage* Manage();
    void SearchAgain(const TShop& shop);

    TSWUniDriver* FDb = nullptr;
    TWebSettings FWeb;
    TFamCustomerSearch* FCustSearch = nullptr;
    TFamCustomer* FCustomer = nullptr;
    TFamCustomerManage* FCustManage = nullptr;
    ListScreen::THandlerGuard FGuard;
};
