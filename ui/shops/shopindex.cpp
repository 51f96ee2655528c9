#include "ui/shops/shopindex.h"

#include "ui/shops/shopmanage.h"
#include "ui/shops/shopresult.h"
#include "ui/shops/shopscreens.h"
#include "ui/shops/shopsearch.h"

#include <QVBoxLayout>

TFamShopIndex::TFamShopIndex(TSWUniDriver* db, QWidget* parent) : QWidget(parent), FDb(db) {
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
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
        FLayout->addWidget(FShopSearch);
        connect(FShopSearch, &TFamShopSearch::ShowResults, this, &TFamShopIndex::OnShowResults);
    }
    return FShopSearch;
}

TFamShop* TFamShopIndex::EnsureResults() {
    if (FShop == nullptr) {
        FShop = new TFamShop(FDb, this);
        FShop->hide();
        FLayout->addWidget(FShop);
        connect(FShop, &TFamShop::SearchAgain, this, &TFamShopIndex::OnSearchAgain);
        connect(FShop, &TFamShop::FindCustomers, this, &TFamShopIndex::FindCustomers);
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
        FLayout->addWidget(FShopManage);
        connect(FShopManage, &TFamShopManage::FindCustomers, this, &TFamShopIndex::FindCustomers);
    }
    return FShopManage;
}

void TFamShopIndex::ShowOnly(QWidget* page) {
    for (QWidget* w : {static_cast<QWidget*>(FShopSearch), static_cast<QWidget*>(FShop),
                       static_cast<QWidget*>(FShopManage)})
        if (w != nullptr && w != page)
            w->hide();
    page->show();
}

void TFamShopIndex::ShowSearchPage() {
    FTabIndex = SearchTab;
    FInSearch = true;
    ShowOnly(EnsureSearch());
}

void TFamShopIndex::ShowResultsPage() {
    FTabIndex = ResultsTab;
    FInSearch = false;
    ShowOnly(EnsureResults());
}

void TFamShopIndex::ShowManagePage() {
    FTabIndex = ManageTab;
    ShowOnly(EnsureManage());
}

void TFamShopIndex::ShowTab(int tab) {
    if (tab == ManageTab)
        ShowManagePage();
    else if (FInSearch)
        ShowSearchPage();
    else
        ShowResultsPage();
}

void TFamShopIndex::OnShowResults(bool withCriteria, const TShopSearch& criteria, int kind) {
    ShowResultsPage();
    ShopScreens::LetEventsRun(); // the results page paints before the search starts
    if (withCriteria && FShop != nullptr)
        FShop->StartSearch(criteria, kind);
}

void TFamShopIndex::OnSearchAgain() {
    ShowSearchPage();
    FShopSearch->EditSearch();
}
