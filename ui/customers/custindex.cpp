#include "ui/customers/custindex.h"

#include "ui/customers/custmanage.h"
#include "ui/customers/customer.h"
#include "ui/customers/custscreen.h"
#include "ui/customers/custsearch.h"

TFamCustomerIndex::TFamCustomerIndex(QWidget* parent, TSWUniDriver* db, const TWebSettings& web)
    : TAreaIndex(parent), FDb(db ? db : CustScreen::SessionDb()), FWeb(web) {
    setObjectName(QStringLiteral("TFamCustomerIndex"));
    ShowSearchPage();
}

// The pages are children: they go with the frame, each stopping its own workers.
TFamCustomerIndex::~TFamCustomerIndex() {
    delete FCustomer;
    delete FCustManage;
    delete FCustSearch;
}

TFamCustomer* TFamCustomerIndex::Results() {
    if (FCustomer == nullptr) {
        FCustomer = new TFamCustomer(this, FDb, FWeb);
        FCustomer->hide();
        connect(FCustomer, &TFamCustomer::SearchAgain, this, &TFamCustomerIndex::SearchAgain);
        connect(FCustomer, &TFamCustomer::CrawlEnded, this, &TFamCustomerIndex::CrawlEnded);
        // A page not made yet reads the saved customers when it is first shown.
        connect(FCustomer, &TFamCustomer::Saved, this, [this](int32_t classId) {
            if (FCustManage)
                FCustManage->ClassSaved(classId);
        });
        connect(FCustomer, &TFamCustomer::ClassChanged, this, [this] {
            if (FCustManage)
                FCustManage->RebuildClassPanel();
        });
    }
    return FCustomer;
}

TFamCustomerManage* TFamCustomerIndex::Manage() {
    if (FCustManage == nullptr) {
        FCustManage = new TFamCustomerManage(this, FDb, FWeb);
        FCustManage->hide();
    }
    return FCustManage;
}

QWidget* TFamCustomerIndex::SearchPage() {
    if (FCustSearch == nullptr) {
        FCustSearch = new TFamCustomerSearch(this, FWeb);
        FCustSearch->hide();
        connect(FCustSearch, &TFamCustomerSearch::FindCustomers, this,
                [this](const TShop& shop) { FindCustomers(shop, true); });
        connect(FCustSearch, &TFamCustomerSearch::ShowResults, this,
                [this] { FindCustomers(TShop(), false); });
    }
    return FCustSearch;
}

void TFamCustomerIndex::FindCustomers(const TShop& shop, bool startCrawl) {
    // A request that arrives while the page is painted waits for this one.
    if (FGuard.Defer([this, shop, startCrawl] { FindCustomers(shop, startCrawl); }))
        return;
    ListScreen::THandlerGuard::TScope scope(FGuard, this);
    ShowResultsPage();
    // The page is painted before the crawl starts.
    ListScreen::LetEventsRun();
    if (startCrawl && FCustomer)
        FCustomer->FindCustomers(shop);
}

void TFamCustomerIndex::SearchAgain(const TShop& shop) {
    ShowSearchPage();
    FCustSearch->EditShop(shop);
}

QWidget* TFamCustomerIndex::ResultsPage() {
    return Results();
}

QWidget* TFamCustomerIndex::ManagePage() {
    return Manage();
}

void TFamCustomerIndex::CustomersSaved(int32_t classId) {
    if (FCustManage == nullptr)
        return; // a page made later reads the classes then
    FCustManage->RebuildClassPanel();
    FCustManage->ClassSaved(classId);
}
