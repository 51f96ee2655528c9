// TSWDataSet cursor and states: navigation, Append / Edit / Post / Cancel / Delete, bookmarks.

#include "store/swdataset_p.h"

using DataSetStore::NoRow;

// ---- navigation ------------------------------------------------------------------------------

int TSWDataSet::RecordCount() const {
    if (!Active())
        return 0;
    // Rows the open select still owes are added from the count made in Open: 100 in view, 1000 in
    // total and 100 read give 1000.
    return static_cast<int>(FView.size()) + (FStmt ? FTotal - FFetchedCount : 0);
}

int TSWDataSet::RecNo() const {
    return FCur;
}

// Sets the cursor without any signal, for Open, which tells the views itself. A position of -1
// means no row and raises both FEof and FBof.
void TSWDataSet::SetCurrentRaw(int pos, bool eof) {
    FCur = pos;
    FEof = eof || pos < 0;
    FBof = pos <= 0;
}

void TSWDataSet::SetCurrent(int pos, bool eof) {
    const int old = FCur;
    SetCurrentRaw(pos, eof);
    // FForceCurrent covers the case where the number stays but the row under it changes: when row
    // 4 of 10 is removed, the former row 5 takes its place and the details must follow.
    if (old != FCur || FForceCurrent) {
        FForceCurrent = false;
        // While disabled, EnableControls compares the cursor with where it was: a cursor
        // that came back to its row leaves the details as they are.
        if (!ControlsDisabled()) {
            Q_EMIT CurrentRowChanged(FCur);
            NotifyDetails();
        }
    }
}

void TSWDataSet::First() {
    if (!Active())
        return;
    PostPending();
    SetCurrent(FView.empty() && !FStmt ? -1 : 0, false);
    // With nothing in view one block is read, and the cursor is then set again according to what
    // it brought.
    if (FView.empty()) {
        FetchNextBlock();
        SetCurrent(FView.empty() ? -1 : 0, FView.empty());
    }
    FBof = true;
}

void TSWDataSet::Last() {
    if (!Active())
        return;
    PostPending();
    // The last row is known only when the select is at its end, so this reads all that remains.
    FetchRemaining();
    SetCurrent(static_cast<int>(FView.size()) - 1, FView.empty());
}

void TSWDataSet::Next() {
    if (!Active())
        return;
    PostPending();
    if (FCur < 0 && FView.empty()) {
        FEof = true;
        return;
    }
    // A block may bring no row that passes into view, so reading goes on until a next row is there
    // or the select ends.
    if (static_cast<size_t>(FCur + 1) >= FView.size() && FStmt)
        while (FStmt && static_cast<size_t>(FCur + 1) >= FView.size())
            FetchNextBlock();
    if (static_cast<size_t>(FCur + 1) < FView.size()) {
        SetCurrent(FCur + 1, false);
        // SetCurrentRaw raises FBof for position 0, which is where a step from no row arrives, so
        // it is lowered here.
        FBof = false;
    } else {
        // On the last row the cursor stays and only FEof rises, so a loop running until Eof
        // handles the last row once.
        FEof = true;
    }
}

void TSWDataSet::Prior() {
    if (!Active())
        return;
    PostPending();
    if (FCur > 0)
        SetCurrent(FCur - 1, false);
    else
        FBof = true;
}

bool TSWDataSet::MoveTo(int row) {
    if (!Active() || row < 0)
        return false;
    PostPending();
    // A row further down is reached by reading blocks. If the select ends before it, the cursor
    // stays where it was, though the rows read are kept.
    while (FStmt && static_cast<size_t>(row) >= FView.size())
        FetchNextBlock();
    if (static_cast<size_t>(row) >= FView.size())
        return false;
    SetCurrent(row, false);
    return true;
}

// ---- editing ---------------------------------------------------------------------------------

void TSWDataSet::PostPending() {
    if (FState == TSWDataSetState::Insert || FState == TSWDataSetState::Edit)
        Post();
}

bool TSWDataSet::Append() {
    if (!Active() || FReadOnly)
        return false;
    PostPending();
    // The select's rows must be in storage before the new one gets its number. Otherwise rows read
    // later would follow it and it would not be the last.
    FetchRemaining();
    const uint32_t phys = NewPhysRow();
    const int pos = static_cast<int>(FView.size());
    BeginStructure(pos, pos, true);
    FView.push_back(phys);
    EndStructure(true);
    FPendingRow = phys;
    // An insert needs no backup, as Cancel undoes it by removing the whole row.
    FBackup.clear();
    FState = TSWDataSetState::Insert;
    SetCurrent(pos, false);
    Q_EMIT StateChanged(FState);
    return true;
}

bool TSWDataSet::Edit() {
    if (!Active() || FReadOnly)
        return false;
    // A row already being edited or inserted stays so, and the backup it has gathered is kept.
    if (FState != TSWDataSetState::Browse)
        return true;
    if (CurPhys() == NoRow)
        return false;
    FPendingRow = CurPhys();
    FBackup.clear();
    FState = TSWDataSetState::Edit;
    Q_EMIT StateChanged(FState);
    return true;
}

bool TSWDataSet::Post() {
    if (!Active())
        return false;
    if (FState == TSWDataSetState::Browse)
        return true;
    const uint32_t phys = FPendingRow;
    // The state goes back to Browse before anything is signalled, so a PostPending from a handler
    // finds nothing to do and doesn't post twice.
    FPendingRow = NoRow;
    FBackup.clear();
    FState = TSWDataSetState::Browse;
    HideIfFailing(phys);
    Q_EMIT StateChanged(FState);
    return true;
}

// A row changed outside a filter's or master's view of it leaves the visible rows.
void TSWDataSet::HideIfFailing(uint32_t phys) {
    // Without filter or master link each row passes, so the test is skipped. Otherwise the row
    // only leaves FView and stays in storage.
    if ((!FFiltered || !FFilter) && !FMaster)
        return;
    if (Passes(phys))
        return;
    const int pos = ViewPos(phys);
    if (pos < 0)
        return;
    const int cur = FCur;
    BeginStructure(pos, pos, false);
    FView.erase(FView.begin() + pos);
    EndStructure(false);
    if (cur == pos) {
        FForceCurrent = true;
        const int size = static_cast<int>(FView.size());
        // The next row moves up to the cursor. Behind the last one there is none: hiding row 4 of
        // 5 leaves size 4, so the cursor goes to 3 with FEof raised.
        SetCurrent(pos < size ? pos : size - 1, pos >= size);
    } else if (cur > pos) {
        // A row above the cursor went away, so the same current row now has a number one lower.
        SetCurrent(cur - 1, FEof);
    }
}

void TSWDataSet::Cancel() {
    if (FState == TSWDataSetState::Insert) {
        const uint32_t phys = FPendingRow;
        FPendingRow = NoRow;
        FState = TSWDataSetState::Browse;
        RemoveRow(phys);
        Q_EMIT StateChanged(FState);
    } else if (FState == TSWDataSetState::Edit) {
        const uint32_t phys = FPendingRow;
        // The list is taken out of the member first, so storing the old values can't alter what is
        // being walked.
        auto backup = std::move(FBackup);
        FBackup.clear();
        FPendingRow = NoRow;
        FState = TSWDataSetState::Browse;
        // Backwards, so that if a column is listed more than once, its earliest value is stored
        // last and remains.
        for (auto it = backup.rbegin(); it != backup.rend(); ++it)
            StoreCell(phys, it->first, it->second);
        Q_EMIT StateChanged(FState);
    }
}

// Removes a row from storage and view; the row at its place becomes current.
void TSWDataSet::RemoveRow(uint32_t phys) {
    IndexDropRow(phys);
    // The row is only marked: the others keep their storage numbers, on which FView, the indexes
    // and bookmarks rest.
    FDeleted[phys] = 1;
    const int pos = ViewPos(phys);
    if (pos < 0)
        return;
    const int cur = FCur;
    BeginStructure(pos, pos, false);
    FView.erase(FView.begin() + pos);
    EndStructure(false);
    const int size = static_cast<int>(FView.size());
    if (cur == pos) {
        FForceCurrent = true;
        if (pos < size)
            SetCurrent(pos, false);
        else
            SetCurrent(size - 1, true);
    } else if (cur > pos) {
        SetCurrent(cur - 1, FEof);
    }
}

bool TSWDataSet::Delete() {
    if (!Active() || FReadOnly)
        return false;
    // A row not yet posted is deleted by cancelling it. An edit is cancelled first too, so no
    // pending row is left pointing at the one removed.
    if (FState == TSWDataSetState::Insert) {
        Cancel();
        return true;
    }
    if (FState == TSWDataSetState::Edit)
        Cancel();
    const uint32_t phys = CurPhys();
    if (phys == NoRow)
        return false;
    RemoveRow(phys);
    return true;
}

// ---- view ------------------------------------------------------------------------------------

int TSWDataSet::ViewPos(uint32_t phys) const {
    // Rows being appended and filled are the last ones.
    if (!FView.empty() && FView.back() == phys)
        return static_cast<int>(FView.size()) - 1;
    // Binary search relies on FView ascending by storage number. Rows are added behind the others
    // or put in at their sorted place, and removals keep the order.
    auto it = std::lower_bound(FView.begin(), FView.end(), phys);
    return it != FView.end() && *it == phys ? static_cast<int>(it - FView.begin()) : -1;
}

// ---- bookmarks -------------------------------------------------------------------------------

TSWBookmark TSWDataSet::GetBookmark() const {
    TSWBookmark b;
    b.row = CurPhys();
    b.generation = FGeneration;
    return b;
}

bool TSWDataSet::BookmarkValid(const TSWBookmark& bookmark) const {
    // The bound is tested before FDeleted is read with it. A row hidden by the filter or master
    // link has no view position, so its bookmark is invalid until it shows again.
    return Active() && bookmark.IsValid() && bookmark.generation == FGeneration &&
           bookmark.row < FPhysCount && !FDeleted[bookmark.row] && ViewPos(bookmark.row) >= 0;
}

bool TSWDataSet::GotoBookmark(const TSWBookmark& bookmark) {
    if (!BookmarkValid(bookmark))
        return false;
    PostPending();
    SetCurrent(ViewPos(bookmark.row), false);
    return true;
}
