// TSWDataSet visible rows: which rows pass the filter and the master link.

#include "store/swdataset_p.h"
#include "store/swfilter.h"

#include <algorithm>
#include <numeric>

using DataSetStore::NoRow;

// ---- filter ----------------------------------------------------------------------------------

bool TSWDataSet::Passes(uint32_t phys) const {
    if (FDeleted[phys])
        return false;
    if (FMaster) {
        // A NULL master key matches no row, not even one whose own cell is NULL.
        if (FDetailCol < 0 || FMasterKey.null || !SameCell(phys, FDetailCol, FMasterKey))
            return false;
    }
    return !FFiltered || !FFilter || FFilter->Matches(*this, phys);
}

void TSWDataSet::RebuildViewRows() {
    FView.clear();
    if (FMaster) {
        if (FDetailCol < 0 || FMasterKey.null)
            return;
        const QVariant key = MasterKeyVariant();
        // With a master link, matching rows are looked up by key instead of walking the whole
        // storage.
        EachMatch(FDetailCol, key, [&](uint32_t phys) {
            if (!FDeleted[phys])
                FView.push_back(phys);
            return false;
        });
        if (FFiltered && FFilter)
            FFilter->Select(*this, FView);
        // A row being inserted stays visible though its key or values don't match yet.
        if (FPendingRow != NoRow && FState == TSWDataSetState::Insert && ViewPos(FPendingRow) < 0)
            FView.push_back(FPendingRow);
        return;
    }
    // With nothing deleted the view is simply 0 to FPhysCount - 1, written without testing row by
    // row.
    if (std::find(FDeleted.begin(), FDeleted.begin() + FPhysCount, 1) ==
        FDeleted.begin() + FPhysCount) {
        FView.resize(FPhysCount);
        std::iota(FView.begin(), FView.end(), 0U);
    } else {
        FView.reserve(FPhysCount);
        for (uint32_t r = 0; r < FPhysCount; ++r)
            if (!FDeleted[r])
                FView.push_back(r);
    }
    if (!FFiltered || !FFilter)
        return;
    FFilter->Select(*this, FView);
    // A row being inserted stays in view until it is posted.
    if (FPendingRow != NoRow && FState == TSWDataSetState::Insert && !FDeleted[FPendingRow]) {
        // Put in at its sorted place, since ViewPos searches FView as an ascending list.
        const auto at = std::lower_bound(FView.begin(), FView.end(), FPendingRow);
        if (at == FView.end() || *at != FPendingRow)
            FView.insert(at, FPendingRow);
    }
}

// The whole view changes: reset the views, cursor to the first row.
void TSWDataSet::ResetView() {
    // Posted first, so no row is pending while the view is rebuilt.
    PostPending();
    BeginReset();
    RebuildViewRows();
    EndReset();
    // Row 0 may now be another row, so the change is signalled even if the cursor stood at 0
    // before.
    FForceCurrent = true;
    SetCurrent(FView.empty() ? -1 : 0, FView.empty());
    FBof = true;
}

bool TSWDataSet::SetFilter(const QString& expression) {
    // The same text is taken as done only if it is compiled already or the set is closed.
    if (expression == FFilterText && (FFilter || !Active()))
        return true;
    if (!FFields.empty() || Active()) {
        QString error;
        // Compiled before anything is replaced, so an expression with an error leaves the old
        // filter and its text at work.
        auto compiled = TSWFilter::Compile(expression, *this, &error);
        if (!compiled) {
            FLastError = error;
            return false;
        }
        FFilter = std::move(compiled);
    } else {
        // Without fields there is nothing to compile against: only the text is kept, and
        // SetupFields compiles it on opening.
        FFilter.reset();
    }
    FFilterText = expression;
    if (FFiltered && Active()) {
        // The filter must see each row, so the open select is read out before the view is rebuilt.
        FetchRemaining();
        ResetView();
    }
    return true;
}

bool TSWDataSet::SetFiltered(bool on) {
    // A filter not compiled yet is compiled now. If that fails, filtering stays as it was.
    if (on && !FFilter && !FFields.empty()) {
        QString error;
        FFilter = TSWFilter::Compile(FFilterText, *this, &error);
        if (!FFilter) {
            FLastError = error;
            return false;
        }
    }
    if (on == FFiltered)
        return true;
    FFiltered = on;
    if (Active()) {
        // Switching off reads nothing more: it only brings back rows already in storage.
        if (on)
            FetchRemaining();
        ResetView();
    }
    return true;
}
