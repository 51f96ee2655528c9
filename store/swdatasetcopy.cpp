// TSWDataSet bulk copy of rows from another set.

#include "store/swdataset_p.h"
#include "store/swfilter.h"

using DataSetStore::NoRow;

// ---- bulk copy -------------------------------------------------------------------------------

std::vector<int> TSWDataSet::ColumnMapFrom(const TSWDataSet& src) const {
    // One entry for each of our fields, holding the column of src with that name. A negative entry
    // means no source, and the copying methods leave such cells NULL.
    std::vector<int> map(FFields.size(), -1);
    for (size_t i = 0; i < FFields.size(); ++i)
        map[i] = src.FieldIndex(FFields[i].name);
    return map;
}

bool TSWDataSet::AppendCopyOf(const TSWDataSet& src, int srcRow) {
    return AppendCopyOf(src, srcRow, ColumnMapFrom(src));
}

bool TSWDataSet::AppendCopyOf(const TSWDataSet& src, int srcRow, const std::vector<int>& map) {
    // The storage number is taken before Append, which posts a pending row and may thereby shift
    // view positions when src is this very set. Append stands last in the test, so a bad row or
    // map adds nothing.
    const uint32_t from = src.PhysOf(srcRow);
    if (from == NoRow || map.size() != FFields.size() || !Append())
        return false;
    const uint32_t to = FPendingRow;
    // The new row is all NULL and not being edited, so a cell of the same type can go straight
    // into storage, unless details follow our cells or a handler listens to the field.
    const bool direct = FDetails.empty();
    const int row = ViewPos(to);
    for (size_t i = 0; i < map.size(); ++i) {
        const int s = map[i];
        if (s < 0 || src.CellNull(from, s))
            continue;
        const int col = static_cast<int>(i);
        const Column& sc = *src.FColumns[static_cast<size_t>(s)];
        // Decided field by field: one field with a handler or another type takes the longer way
        // through StoreCell while its neighbours are still copied directly.
        if (direct && sc.type == FColumns[i]->type && !FFieldHandlers[i]) {
            FColumns[i]->CopyCell(sc, from, to);
            // CopyCell goes past StoreCell, so the index entry and the change signal have to be
            // seen to here.
            if (i < FIndexes.size() && FIndexes[i])
                IndexAdd(col, to);
            if (row >= 0)
                ValueChanged(row);
            continue;
        }
        Cell v;
        if (sc.type == FColumns[i]->type) {
            v = src.ReadCell(from, s);
        } else if (!Convert(col, src.CellValue(from, s), v)) {
            // Cancel removes the half-filled row again, so a value that can't be converted leaves
            // no partial copy in the view.
            Cancel();
            return false;
        }
        StoreCell(to, col, v);
    }
    // Post may hide the new row at once if it fails the filter or master link. The copy still
    // counts as made.
    return Post();
}

int TSWDataSet::AppendRowsOf(TSWDataSet& src) {
    if (!Active() || FReadOnly || !src.Active())
        return 0;
    // Both sets are settled first: pending rows are posted and open selects read to their end, so
    // the copies land behind all rows of the select and none of src is left out.
    PostPending();
    src.PostPending();
    FetchRemaining();
    src.FetchRemaining();
    const std::vector<int> map = ColumnMapFrom(src);
    const std::vector<uint32_t> rows = src.FView; // a copy: src may be this very set
    // Whole columns can be copied only if no row needs a look of its own. A master link or filter
    // must test each row, a handler must be called for it, and a differing type needs converting.
    bool slow = FMaster || (FFiltered && FFilter && !FFilter->Empty());
    for (size_t i = 0; i < map.size() && !slow; ++i) {
        if (FFieldHandlers[i])
            slow = true;
        else if (map[i] >= 0 &&
                 src.FColumns[static_cast<size_t>(map[i])]->type != FColumns[i]->type)
            slow = true;
    }
    if (slow) {
        int appended = 0;
        for (uint32_t phys : rows) {
            // The list holds storage numbers, so each is turned into its present position. A row
            // that has left the view of src meanwhile is skipped.
            const int pos = src.ViewPos(phys);
            if (pos >= 0 && AppendCopyOf(src, pos, map))
                ++appended;
        }
        return appended;
    }
    if (rows.empty())
        return 0;
    // Every row of src into an empty set: its columns are copied whole.
    AppendPhysRows(src, map, rows,
                   FPhysCount == 0 && &src != this && rows.size() == src.FPhysCount);
    return static_cast<int>(rows.size());
}

int TSWDataSet::AppendRowsOf(const TSWDataSet& src, const std::vector<int>& srcRows,
                             const std::vector<int>& map) {
    // Returns -1 for refused arguments, as opposed to 0 for nothing to copy. The rows and the map
    // are checked in full before our set is touched, so a bad entry late in the list adds nothing.
    if (!Active() || FReadOnly || !src.Active() || &src == this || map.size() != FFields.size())
        return -1;
    std::vector<uint32_t> rows;
    rows.reserve(srcRows.size());
    for (const int r : srcRows) {
        const uint32_t phys = src.PhysOf(r);
        if (phys == NoRow)
            return -1;
        rows.push_back(phys);
    }
    // Only the upper bound is tested, since negative entries are valid and mean no source.
    for (const int s : map)
        if (s >= src.FieldCount())
            return -1;
    PostPending();
    FetchRemaining();
    bool slow = FMaster || (FFiltered && FFilter && !FFilter->Empty());
    // Handlers don't force the slow way here, unlike in the other overload: CallHandlersFrom runs
    // them after the bulk copy.
    for (size_t i = 0; i < map.size() && !slow; ++i)
        slow = map[i] >= 0 && src.FColumns[static_cast<size_t>(map[i])]->type != FColumns[i]->type;
    if (slow) {
        int appended = 0;
        for (const int r : srcRows)
            appended += AppendCopyOf(src, r, map) ? 1 : 0;
        return appended;
    }
    if (rows.empty())
        return 0;
    // Must be read before AppendPhysRows raises FPhysCount: it marks where the new rows begin.
    const uint32_t first = FPhysCount;
    AppendPhysRows(src, map, rows, false);
    CallHandlersFrom(first, map);
    return static_cast<int>(rows.size());
}

// The field handlers of the copied columns, for each cell written from the row first on.
void TSWDataSet::CallHandlersFrom(uint32_t first, const std::vector<int>& map) {
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i] < 0 || !FFieldHandlers[i])
            continue;
        const int col = static_cast<int>(i);
        // Runs column by column once the rows are complete, so a handler can read the other copied
        // cells of its row. NULL cells are passed over, as AppendCopyOf does with NULL sources.
        for (uint32_t r = first; r < FPhysCount; ++r)
            if (!FColumns[i]->Null(r))
                FFieldHandlers[i](*this, ViewPos(r), col);
    }
}

// Callers make sure that mapped columns have equal types, that no filter or master link is at
// work, and that rows isn't empty, as the last row told to BeginStructure would otherwise lie
// before the first. With whole set, this set must have no rows and rows must cover all storage
// rows of src.
void TSWDataSet::AppendPhysRows(const TSWDataSet& src, const std::vector<int>& map,
                                const std::vector<uint32_t>& rows, bool whole) {
    const size_t n = rows.size();
    const int first = static_cast<int>(FView.size());
    BeginStructure(first, first + static_cast<int>(n) - 1, true);
    for (size_t i = 0; i < map.size(); ++i) {
        Column& d = *FColumns[i];
        if (map[i] >= 0 && whole) {
            d.CopyAll(*src.FColumns[static_cast<size_t>(map[i])]);
            continue;
        }
        d.Reserve(FPhysCount + n);
        if (map[i] < 0) {
            // A column without a source still needs one cell for each new row, because a storage
            // number means the same row in every column.
            for (size_t k = 0; k < n; ++k)
                d.Grow();
            continue;
        }
        d.AppendFrom(*src.FColumns[static_cast<size_t>(map[i])], rows);
    }
    // FPhysCount is raised only after the columns have grown, since the room reserved above is
    // worked out from the old count.
    const uint32_t from = FPhysCount;
    FPhysCount += static_cast<uint32_t>(n);
    FDeleted.resize(FPhysCount, 0);
    FView.reserve(FView.size() + n);
    // The new rows are shown without asking Passes. Their numbers are higher than all before,
    // which keeps FView ascending as ViewPos needs it.
    for (uint32_t r = from; r < FPhysCount; ++r) {
        IndexAddRow(r);
        FView.push_back(r);
    }
    EndStructure(true);
}

// Returns the number of cells filled, or -1 if the set, the column or the value won't do. A value
// that converts to NULL fills nothing and gives 0.
int TSWDataSet::FillNulls(int col, const QVariant& value) {
    if (!Active() || FReadOnly || col < 0 || col >= FieldCount())
        return -1;
    Cell v;
    if (!Convert(col, value, v))
        return -1;
    if (v.null)
        return 0;
    const Column& c = *FColumns[static_cast<size_t>(col)];
    const bool indexed = static_cast<size_t>(col) < FIndexes.size() && FIndexes[col];
    // Nothing follows the cell (no filter, master, index, handler, details): written in place.
    if (!indexed && !FFieldHandlers[static_cast<size_t>(col)] && FDetails.empty() && !FMaster &&
        (!FFiltered || !FFilter)) {
        int filled = 0;
        for (size_t row = 0; row < FView.size(); ++row) {
            const uint32_t phys = FView[row];
            // The row being edited or inserted is left alone, even if its cell is NULL.
            if (phys == FPendingRow || !c.Null(phys))
                continue;
            WriteCell(phys, col, v);
            ValueChanged(static_cast<int>(row));
            ++filled;
        }
        return filled;
    }
    const std::vector<uint32_t> rows = FView; // a copy: a row failing the filter leaves it
    int filled = 0;
    for (const uint32_t phys : rows) {
        if (phys == FPendingRow || !c.Null(phys))
            continue;
        if (StoreCell(phys, col, v))
            HideIfFailing(phys);
        ++filled;
    }
    return filled;
}

int TSWDataSet::TakeRowsOf(TSWDataSet& src) {
    if (&src == this || !Active() || FReadOnly || !src.Active() || src.FReadOnly ||
        FFields.size() != src.FFields.size())
        return -1;
    // Columns are matched by place and type; names are not compared.
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i]->type != src.FColumns[i]->type)
            return -1;
    PostPending();
    FetchRemaining();
    // Deleted rows still count in FPhysCount, so a set whose rows were all deleted is refused as
    // well. Our own select is read out first, because its rows would count too.
    if (FPhysCount != 0)
        return -1;
    src.PostPending();
    src.FetchRemaining();
    // Our empty columns go to src, which then forgets its rows like an emptied set.
    FColumns.swap(src.FColumns);
    // The deletion marks travel with the columns, as both are addressed by storage number. Of 10
    // rows with 2 marked, moved becomes 8, and ResetView leaves those 2 out of the view.
    FDeleted.swap(src.FDeleted);
    FPhysCount = src.FPhysCount;
    for (auto& i : FIndexes)
        i.reset(); // rebuilt on first use
    int moved = 0;
    for (uint8_t gone : FDeleted)
        moved += gone ? 0 : 1;
    src.BeginReset();
    src.ClearStorage();
    src.FView = std::vector<uint32_t>(); // its room for every row goes too
    src.FTotal = 0;
    src.FFetchedCount = 0;
    src.EndReset();
    src.NotifyDetails();
    // Storage numbers now stand for other rows, so raising the generation makes BookmarkValid turn
    // down bookmarks taken before.
    ++FGeneration;
    ResetView();
    NotifyDetails();
    return moved;
}
