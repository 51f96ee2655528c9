// TSWDataSet attached views: Disable/EnableControls and the signals they batch.

#include "store/swdataset_p.h"

// ---- views -----------------------------------------------------------------------------------

void TSWDataSet::DisableControls() {
    // Calls nest: only the outermost one clears the collected changes and notes the cursor, and
    // inner ones just raise the count.
    if (FDisableCount++ == 0) {
        FDirtyStructure = false;
        FAppendFirst = -1;
        FDirtyFirst = FDirtyLast = -1;
        FCurAtDisable = FCur;
        // Position and storage row are both kept, since removing the current row can leave the
        // position as it was with another row under it.
        FPhysAtDisable = CurPhys();
        FMasterDirty = false;
    }
}

void TSWDataSet::EnableControls() {
    // An unmatched call is ignored, and an inner one only lowers the count.
    if (FDisableCount == 0 || --FDisableCount > 0)
        return;
    if (FDirtyStructure) {
        Q_EMIT AboutToReset();
        Q_EMIT Reset();
    } else {
        const int size = static_cast<int>(FView.size());
        // With 10 rows shown, 3 appended and changes in rows 8 to 11, FAppendFirst is 10 and size
        // 13: RowsChanged(8, 9) goes out, then the insertion of 10 to 12.
        const int shown = FAppendFirst >= 0 ? std::min(FAppendFirst, size) : size;
        // Changes of the rows the views had, then the rows appended behind them.
        const int last = std::min(FDirtyLast, shown - 1);
        if (FDirtyFirst >= 0 && FDirtyFirst <= last)
            Q_EMIT RowsChanged(FDirtyFirst, last);
        if (shown < size) {
            Q_EMIT RowsAboutToBeInserted(shown, size - 1);
            Q_EMIT RowsInserted();
        }
    }
    const bool moved = FCur != FCurAtDisable || CurPhys() != FPhysAtDisable;
    if (moved || FDirtyStructure)
        Q_EMIT CurrentRowChanged(FCur);
    if (moved || FDirtyStructure || FMasterDirty)
        NotifyDetails();
    FDirtyStructure = false;
    FAppendFirst = -1;
    FDirtyFirst = FDirtyLast = -1;
    FMasterDirty = false;
}

void TSWDataSet::BeginReset() {
    if (ControlsDisabled())
        FDirtyStructure = true;
    else
        Q_EMIT AboutToReset();
}

void TSWDataSet::EndReset() {
    if (!ControlsDisabled())
        Q_EMIT Reset();
}

// Must run before FView changes: the test for an append compares first with the size the view
// still has. EndStructure follows once FView is changed.
void TSWDataSet::BeginStructure(int first, int last, bool insert) {
    if (ControlsDisabled()) {
        // Rows behind the first appended one are not shown yet: nothing to tell of them.
        if (FAppendsAsInsertion && FAppendFirst >= 0 && first >= FAppendFirst)
            return;
        // The first append sets where the unseen rows begin, and later ones return above. Once a
        // reset is pending it covers appends too.
        if (FAppendsAsInsertion && insert && first == static_cast<int>(FView.size()) &&
            !FDirtyStructure) {
            FAppendFirst = first;
            return;
        }
        FDirtyStructure = true;
        return;
    }
    if (insert)
        Q_EMIT RowsAboutToBeInserted(first, last);
    else
        Q_EMIT RowsAboutToBeRemoved(first, last);
}

void TSWDataSet::EndStructure(bool insert) {
    if (ControlsDisabled())
        return;
    if (insert)
        Q_EMIT RowsInserted();
    else
        Q_EMIT RowsRemoved();
}

// While disabled, changes merge into one range: rows 3 and 9 are later told as 3 to 9.
void TSWDataSet::ValueChanged(int row) {
    if (!ControlsDisabled()) {
        Q_EMIT RowsChanged(row, row);
        return;
    }
    if (FDirtyFirst < 0 || row < FDirtyFirst)
        FDirtyFirst = row;
    if (row > FDirtyLast)
        FDirtyLast = row;
}
