#pragma once

#include <QFrame>
#include <array>

class QStackedLayout;

// A work area of the main window: the search entry, the results and the saved-rows page,
// each created on first use and kept (hidden, with its data) afterwards. The peer and the
// customer areas give their three pages and route what one page hands to another.
class TAreaIndex : public QFrame {
    Q_OBJECT
public:
    enum TTab { SearchTab = 0, ResultsTab = 1, ManageTab = 2 };

    // The page shown: 0 search entry, 1 results, 2 saved rows.
    int TabIndex() const { return FTabIndex; }
    // Whether the search entry was shown last (tab 0 then shows it, not the results).
    bool InSearch() const { return FInSearch; }

public Q_SLOTS:
    // The main window's tabs: 2 the saved rows; otherwise the search entry when it was shown
    // last, else the results.
    void ShowTab(int tab);
    void ShowSearchPage();
    void ShowResultsPage();
    void ShowManagePage();

Q_SIGNALS:
    // The page shown changed (the main window presses its tab).
    void TabIndexChanged(int tab);

protected:
    explicit TAreaIndex(QWidget* parent);
    // Each page, created on first use (hidden) and kept.
    virtual QWidget* SearchPage() = 0;
    virtual QWidget* ResultsPage() = 0;
    virtual QWidget* ManagePage() = 0;

private:
    void Show(TTab tab, QWidget* page);

    QStackedLayout* FStack = nullptr;
    int FTabIndex = SearchTab;
    bool FInSearch = true;
};
