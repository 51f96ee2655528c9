// TSWDataSet bulk copy of rows from another set.

#include "store/swdataset_p.h"
#include "store/swfilter.h"

using DataSetStore::NoRow;

// ---- bulk copy -------------------------------------------------------------------------------

std::vector<int> TSWDataSet::ColumnMapFrom(const TSWDataSet& src) const {
    std::vector<int> map(FFields.size(), -1);
    for (size_t i = 0; i < FFields.size(); ++i)
        map[i] = src.FieldIndex(FFields[i].name);
    return map;
}

bool TSWDataSet::AppendCopyOf(const TSWDataSet& src, int srcRow) {
    return AppendCopyOf(src, srcRow, ColumnMapFrom(src));
}

bool TSWDataSet::AppendCopyOf(const TSWDataSet& src, int srcRow, const std::vector<int>& map) {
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
        if (direct && sc.type == FColumns[i]->type && !FFieldHandlers[i]) {
            FColumns[i]->CopyCell(sc, from, to);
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
            Cancel();
            return false;
        }
        StoreCell(to, col, v);
    }
    return Post();
}

int TSWDataSet::AppendRowsOf(TSWDataSet& src) {
    if (!Active() || FReadOnly || !src.Active())
        return 0;
    PostPending();
    src.PostPending();
    FetchRemaining();
    src.FetchRemaining();
    const std::vector<int> map = ColumnMapFrom(src);
    const std::vector<uint32_t> rows = src.FView; // a copy: src may be this very set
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
            const int pos = src.ViewPos(phys);
            if (pos >= 0 && AppendCopyOf(src, pos, map))
                ++appended;
        }
        return appended;
    }
    if (rows.empty())
        return 0;
    const size_t n = rows.size();
    const int first = static_cast<int>(FView.size());
    BeginStructure(first, first + static_cast<int>(n) - 1, true);
    for (size_t i = 0; i < map.size(); ++i) {
        Column& d = *FColumns[i];
        d.Reserve(FPhysCount + n);
        if (map[i] < 0) {
            for (size_t k = 0; k < n; ++k)
                d.Grow();
            continue;
        }
        d.AppendFrom(*src.FColumns[static_cast<size_t>(map[i])], rows);
    }
    const uint32_t from = FPhysCount;
    FPhysCount += static_cast<uint32_t>(n);
    FDeleted.resize(FPhysCount, 0);
    FView.reserve(FView.size() + n);
    for (uint32_t r = from; r < FPhysCount; ++r) {
        IndexAddRow(r);
        FView.push_back(r);
    }
    EndStructure(true);
    return static_cast<int>(n);
}
