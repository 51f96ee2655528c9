#pragma once

#include "core/records.h"

#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QWidget;
class TDBGridEh;
class TGridColumn;
class TSWUniDriver;
class TSystemResObj;

// What the customer screens share: the session's driver and image set, the customer grid's
// columns, the status-label repaint and the guard that keeps clicks out of a running handler.
namespace CustScreen {

// The session's account database driver (null without a session).
TSWUniDriver* SessionDb();
// The session's skin image set, or one kept by the application when there is no session.
const TSystemResObj& Res();

// The customer grid with its tick title and picture columns; the trades in its detail panel
// (70 pixels) with the given columns and no titles.
void SetupCustomerGrid(TDBGridEh* grid, const QStringList& tradeFields);

// Lets the window repaint while a handler runs; no user input is handled meanwhile.
void LetEventsRun();
// Sets the status text and repaints it. Calls in quick succession repaint at most every
// 40 ms unless `force`, so a loop over 100,000 rows is not slowed by painting.
void ShowOperate(QLabel* label, const QString& text, bool force = true);
// Whether a progress text shown now would be repainted: loops over every row ask first, so
// that they neither format nor set texts nobody sees.
bool OperateDue();

// Opens a link in the browser only when it is an http or https address; false otherwise.
bool OpenLink(const QString& url);

// Counts the handlers of a frame that are letting events run. A user action that arrives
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

} // namespace CustScreen
