#pragma once

#include "store/export/listcolumn.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class QLabel;
class QObject;
class QWidget;
class TClassPanel;
class TDBGridEh;
class TSWDataSet;
class TSystemResObj;

// What the four list pages (found and saved peers, found and saved customers) share: the
// image set, the grid built from a column table, the busy states, the status-line repaint,
// the guard of handlers that let events run, and keeping the user's row while rows arrive.
namespace ListScreen {

// Loops over many rows repaint their progress at most this often, so that painting does not
// slow them down.
inline constexpr int RepaintIntervalMs = 40;

// What a list page is busy with: which actions a click may start. Idle and Paused take
// every action; the others only what the page allows while they run.
enum TBusy : int {
    Idle = 0,
    Paused = 1,   // a crawl on hold
    Crawling = 2, // a crawl delivers rows
    Filtering = 3,
    TickingAll = 4,
    Saving = 5,
    Moving = 6,
    Exporting = 7,
    Harvesting = 8,
    Listing = 9 // a class's rows are read
};
// Idle or on hold: the row actions (menus, save, export) may run.
inline bool ActionsAllowed(TBusy busy) {
    return busy == Idle || busy == Paused;
}

// What the search button of a results page does next: search again, pause, continue.
enum TSearchMode : int { ModeIdle = 0, ModeSearching = 1, ModePaused = 2 };

// The session's image set, or one kept by the application without a session (tests,
// gallery).
const TSystemResObj& Res();

// The grid's columns, titles, pictures and tick column from a column table.
void SetupGrid(TDBGridEh* grid, const TListColumns& columns);
// The detail panel under the current row: its grid's columns and its height.
void SetupDetail(TDBGridEh* grid, const TListColumns& columns, int height);

// Lets pending events other than user input run (the window repaints).
void LetEventsRun();
// Whether a repaint is due (none within RepaintIntervalMs): loops over every row ask first,
// so that they neither format nor set texts nobody sees.
bool RepaintDue();
// Sets the status text and repaints it now.
void ShowOperate(QLabel* label, const QString& text);
// Sets the status text; repaints only when one is due.
void ShowProgress(QLabel* label, const QString& text);
// Lets events run when a repaint is due.
void LetEventsRunSoon();

// The keys of a list page; an empty action leaves its key unused. Ctrl+F goes to the quick
// filter, Ctrl+A ticks every row, Delete deletes the ticked rows, F5 reads the class again,
// Esc stops a running search (the action asks first). A line edit with the focus keeps its
// own Ctrl+A and Delete.
struct TListKeys {
    std::function<void()> filter;
    std::function<void()> tickAll;
    std::function<void()> deleteTicked;
    std::function<void()> reload;
    std::function<void()> stop;
};
// Creates the page's shortcuts (objects named "keyFilter", "keyTickAll", "keyDelete",
// "keyReload", "keyStop"), live while the focus is within the page.
void InstallKeys(QWidget* page, const TListKeys& keys);
// Ctrl+A: what a click on the tick title does when it ticks every row; nothing while the
// titles take no clicks (the page is busy).
void TickAllRows(TDBGridEh* grid);
// A button's tooltip with its shortcut: "删除已选 (Delete)".
QString WithKey(const QString& text, const QString& key);

// After a filter: the tick-all title is ticked only when every row shown is (and one is).
void ShowTickTitle(TDBGridEh* grid, int ticked, int shown);
// After a delete or a move on a saved-rows page: the listed class's caption counts the rows
// the class holds now (classRows), the other captions with a count read theirs again, and
// the tick-all title follows the ticks.
void ShowRowFigures(TClassPanel* panel, int classRows, TDBGridEh* grid, int ticked, int shown);

// Keeps the dataset's current row while rows are appended (an append moves the cursor to
// the new row): the row the user is on stays current, or the first row once there is one.
class TKeepCurrentRow {
public:
    explicit TKeepCurrentRow(TSWDataSet* data);
    ~TKeepCurrentRow();
    TKeepCurrentRow(const TKeepCurrentRow&) = delete;
    TKeepCurrentRow& operator=(const TKeepCurrentRow&) = delete;

private:
    TSWDataSet* FData;
    int FRow;
};

// Counts the handlers of a page that are letting events run. A user action that arrives
// meanwhile (a click delivered by a nested event loop) is kept and run once the outermost
// handler has returned, so it never interleaves with the work in progress.
class THandlerGuard {
public:
    bool Running() const { return FDepth > 0; }
    // True when the action was kept for later (the caller returns at once).
    bool Defer(std::function<void()> action);

    class TScope {
    public:
        explicit TScope(THandlerGuard& g, QWidget* owner) : FGuard(g), FOwner(owner) {
            ++FGuard.FDepth;
        }
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        THandlerGuard& FGuard;
        QWidget* FOwner;
    };

private:
    int FDepth = 0;
    QList<std::function<void()>> FPending;
};

// A saved-rows page's reload after a save into the class it lists: once, after the saver's
// handler (several classes may be told about one save), and not before the page is idle.
class TReloadOnSave {
public:
    // idle says whether the page may reload now; reload lists the shown class again.
    TReloadOnSave(QObject* page, std::function<bool()> idle, std::function<void()> reload);
    // A save changed the class changed; shown is the class the page lists.
    void Saved(int32_t shown, int32_t changed);
    // The page became idle: a reload that waited for it runs now.
    void PageIdle();

private:
    void RunIfDue();

    QObject* FPage;
    std::function<bool()> FIdle;
    std::function<void()> FReload;
    bool FDue = false;
};

} // namespace ListScreen
