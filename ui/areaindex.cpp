/*
 * Switches one stacked layout between three pages. FInSearch records which of search and results
 * was shown last and is left alone by the saved-rows page, so going back from there reopens the
 * right one.
 */
#include "ui/areaindex.h"

#include <QStackedLayout>

TAreaIndex::TAreaIndex(QWidget* parent) : QFrame(parent), FStack(new QStackedLayout(this)) {
    FStack->setContentsMargins(0, 0, 0, 0);
}

void TAreaIndex::ShowTab(int tab) {
    if (tab == ManageTab)
        ShowManagePage();
    else if (FInSearch)
        ShowSearchPage();
    else
        ShowResultsPage();
}

void TAreaIndex::ShowSearchPage() {
    FInSearch = true;
    Show(SearchTab, SearchPage());
}

void TAreaIndex::ShowResultsPage() {
    FInSearch = false;
    Show(ResultsTab, ResultsPage());
}

void TAreaIndex::ShowManagePage() {
    Show(ManageTab, ManagePage());
}

void TAreaIndex::Show(TTab tab, QWidget* page) {
    FTabIndex = tab;
    // indexOf gives -1 for a page not yet in the stack, so each page is added once.
    if (FStack->indexOf(page) < 0)
        FStack->addWidget(page);
    FStack->setCurrentWidget(page);
    Q_EMIT TabIndexChanged(FTabIndex);
}
