/*
 * Creates the search, results and management frames on first use and connects them to each other.
 * A search request switches to the results page and starts the crawl there, and a request to
 * search again goes back to the search frame. Class and save notices from the results frame reach
 * the management frame if it exists. Customer requests, ended searches and harvest saves are
 * passed on as this object's own signals.
 */
#include "ui/shops/shopindex.h"

#include "ui/listscreen.h"
#include "ui/shops/shopmanage.h"
#include "ui/shops/shopresult.h"
#include "ui/shops/shopsearch.h"

TFamShopIndex::TFamShopIndex(TSWUniDriver* db, QWidget* parent) : TAreaIndex(parent), FDb(db) {
    ShowSearchPage();
}

TFamShopIndex::~TFamShopIndex() {
    // The results frame first: it waits for its crawler, whose hand-overs may still arrive.
    delete FShop;
    FShop = nullptr;
    delete FShopManage;
    FShopManage = nullptr;
    delete FShopSearch;
    FShopSearch = nullptr;
}

TFamShopSearch* TFamShopIndex::EnsureSearch() {
    if (FShopSearch == nullptr) {
        FShopSearch = new TFamShopSearch(this);
        connect(FShopSearch, &TFamShopSearch::ShowResults, this, &TFamShopIndex::OnShowResults);
    }
    return FShopSearch;
}

TFamShop* TFamShopIndex::EnsureResults() {
    if (FShop == nullptr) {
        FShop = new TFamShop(FDb, this);
        // Hidden explicitly, because a child widget that was not hidden would appear together with
        // its parent.
        FShop->hide();
        connect(FShop, &TFamShop::SearchAgain, this, &TFamShopIndex::OnSearchAgain);
        connect(FShop, &TFamShop::FindCustomers, this, &TFamShopIndex::FindCustomers);
        connect(FShop, &TFamShop::SearchEnded, this, &TFamShopIndex::SearchEnded);
        connect(FShop, &TFamShop::ClassChanged, this, [this] {
            if (FShopManage != nullptr)
                FShopManage->RebuildClassPanel();
        });
        // A frame not made yet reads the saved peers when it is first shown.
        connect(FShop, &TFamShop::Saved, this, [this](int32_t classId) {
            if (FShopManage != nullptr)
                FShopManage->ClassSaved(classId);
        });
    }
    return FShop;
}

TFamShopManage* TFamShopIndex::EnsureManage() {
    if (FShopManage == nullptr) {
        FShopManage = new TFamShopManage(FDb, this);
        FShopManage->hide();
        connect(FShopManage, &TFamShopManage::FindCustomers, this, &TFamShopIndex::FindCustomers);
        connect(FShopManage, &TFamShopManage::CustomersSaved, this, &TFamShopIndex::CustomersSaved);
    }
    return FShopManage;
}

// Without criteria this just switches the page, and a listing already there stays as it was.
void TFamShopIndex::OnShowResults(bool withCriteria, const TShopSearch& criteria, int kind) {
    ShowResultsPage();
    ListScreen::LetEventsRun(); // the results page paints before the search starts
    if (withCriteria && FShop != nullptr)
        FShop->StartSearch(criteria, kind);
}

void TFamShopIndex::OnSearchAgain() {
    ShowSearchPage();
    // The signal carries the last criteria, but this slot takes no argument, so Qt drops them.
    FShopSearch->EditSearch();
}

QWidget* TFamShopIndex::SearchPage() {
    return EnsureSearch();
}

QWidget* TFamShopIndex::ResultsPage() {
    return EnsureResults();
}

QWidget* TFamShopIndex::ManagePage() {
    return EnsureManage();
}
