// TSWDataSet column storage: typed cells, conversion, and the write path that keeps indexes,
// the pending edit, the details and the listeners in step.

#include "store/swdataset_p.h"

#include <cmath>

using DataSetStore::NoRow;

// ---- storage ---------------------------------------------------------------------------------

void TSWDataSet::ClearStorage() {
    // Each column is replaced by an empty one of the same type, so the field layout survives while
    // the values go.
    for (auto& c : FColumns) {
        const TSWFieldType t = c->type;
        *c = Column();
        c->type = t;
    }
    // A built index becomes an empty one, not a null slot. IndexFor will therefore not rebuild it,
    // and rows added later must be entered through IndexAddRow.
    for (auto& i : FIndexes)
        if (i)
            i = std::make_unique<Index>();
    FDeleted.clear();
    FPhysCount = 0;
    FView.clear();
    FCur = -1;
    FEof = FBof = true;
    FPendingRow = NoRow;
    FBackup.clear();
    ++FGeneration;
}

// Turns a position in the view into a physical row number. With FView = {4, 7}, position 1 gives
// 7, while 2 and -1 give NoRow; this is how FCur = -1 comes to mean "no current row".
uint32_t TSWDataSet::PhysOf(int row) const {
    return row >= 0 && static_cast<size_t>(row) < FView.size() ? FView[static_cast<size_t>(row)]
                                                               : NoRow;
}

uint32_t TSWDataSet::CurPhys() const {
    return PhysOf(FCur);
}

// The cell readers check neither row nor column, and the typed ones do not look at the null flag
// or the column type. Callers must do so first.
bool TSWDataSet::CellNull(uint32_t phys, int col) const {
    return FColumns[static_cast<size_t>(col)]->Null(phys);
}
int64_t TSWDataSet::CellInt(uint32_t phys, int col) const {
    return FColumns[static_cast<size_t>(col)]->Int(phys);
}
double TSWDataSet::CellReal(uint32_t phys, int col) const {
    return FColumns[static_cast<size_t>(col)]->reals[phys];
}
const QString& TSWDataSet::CellText(uint32_t phys, int col) const {
    return FColumns[static_cast<size_t>(col)]->Shown(phys);
}
// The view does not own its bytes, so do not keep it across a write to the column.
QByteArrayView TSWDataSet::CellUtf8(uint32_t phys, int col) const {
    return FColumns[static_cast<size_t>(col)]->Utf8(phys);
}

QVariant TSWDataSet::CellValue(uint32_t phys, int col) const {
    const Column& c = *FColumns[static_cast<size_t>(col)];
    if (c.Null(phys))
        return {};
    switch (c.type) {
    case TSWFieldType::Integer:
        return QVariant(static_cast<qlonglong>(c.Int(phys)));
    case TSWFieldType::Real:
        return QVariant(c.reals[phys]);
    case TSWFieldType::Text:
        return QVariant(c.Text(phys));
    case TSWFieldType::Blob:
        return QVariant(c.blobs[phys]);
    }
    return {};
}

bool TSWDataSet::Convert(int col, const QVariant& in, Cell& out) const {
    out = Cell();
    // An invalid or null variant becomes a null cell for every column type and counts as success.
    if (!in.isValid() || in.isNull())
        return true;
    out.null = false;
    bool ok = true;
    switch (FColumns[static_cast<size_t>(col)]->type) {
    case TSWFieldType::Integer:
        switch (in.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = in.toDouble();
            // The limit lies just below 2^63 (about 9.223e18), so llround cannot overflow;
            // infinities and NaN are refused. Halves round away from zero: 2.5 gives 3 and -2.5
            // gives -3.
            ok = std::isfinite(d) && std::fabs(d) < 9.2e18;
            out.i = ok ? static_cast<int64_t>(std::llround(d)) : 0;
            break;
        }
        case QMetaType::QString:
            // Text must be a whole number: " 12 " gives 12, but "12.5" is refused, although the
            // double 12.5 would be rounded to 13.
            out.i = in.toString().trimmed().toLongLong(&ok);
            break;
        default:
            out.i = in.toLongLong(&ok);
            if (!ok && in.typeId() == QMetaType::Bool) {
                out.i = in.toBool() ? 1 : 0;
                ok = true;
            }
        }
        break;
    case TSWFieldType::Real:
        out.d = in.typeId() == QMetaType::QString ? in.toString().trimmed().toDouble(&ok)
                                                  : in.toDouble(&ok);
        break;
    case TSWFieldType::Text:
        ok = in.canConvert<QString>();
        out.t = in.toString();
        break;
    case TSWFieldType::Blob:
        ok = in.canConvert<QByteArray>();
        out.b = in.typeId() == QMetaType::QString ? in.toString().toUtf8() : in.toByteArray();
        break;
    }
    // On false, out may be half filled, so callers must discard it.
    return ok;
}

TSWDataSet::Cell TSWDataSet::ReadCell(uint32_t phys, int col) const {
    const Column& c = *FColumns[static_cast<size_t>(col)];
    Cell v;
    v.null = c.Null(phys);
    if (v.null)
        return v;
    switch (c.type) {
    case TSWFieldType::Integer:
        v.i = c.Int(phys);
        break;
    case TSWFieldType::Real:
        v.d = c.reals[phys];
        break;
    case TSWFieldType::Text:
        v.t = c.Text(phys);
        break;
    case TSWFieldType::Blob:
        v.b = c.blobs[phys];
        break;
    }
    return v;
}

bool TSWDataSet::SameCell(uint32_t phys, int col, const Cell& v) const {
    const Column& c = *FColumns[static_cast<size_t>(col)];
    // Two nulls are the same and a null differs from any value, so 0 and null count as different.
    if (c.Null(phys) != v.null)
        return false;
    if (v.null)
        return true;
    switch (c.type) {
    case TSWFieldType::Integer:
        return c.Int(phys) == v.i;
    case TSWFieldType::Real:
        return c.reals[phys] == v.d;
    case TSWFieldType::Text:
        return c.Utf8(phys) == QByteArrayView(v.t.toUtf8());
    case TSWFieldType::Blob:
        return c.blobs[phys] == v.b;
    }
    return false;
}

void TSWDataSet::WriteCell(uint32_t phys, int col, const Cell& v) {
    Column& c = *FColumns[static_cast<size_t>(col)];
    // Must precede SetNull and SetText: the flag still tells whether the cell had a text, and the
    // old text is still in place.
    if (c.type == TSWFieldType::Text && !c.Null(phys))
        c.Overwritten(phys);
    c.SetNull(phys, v.null);
    switch (c.type) {
    case TSWFieldType::Integer:
        // A null cell also gets a neutral value, so no old value stays behind under the null flag.
        // Filters may read such a cell before they reject it.
        c.SetInt(phys, v.null ? 0 : v.i);
        break;
    case TSWFieldType::Real:
        c.reals[phys] = v.null ? 0 : v.d;
        break;
    case TSWFieldType::Text:
        if (v.null)
            c.refs[phys] = 0;
        else
            c.SetText(phys, v.t);
        break;
    case TSWFieldType::Blob:
        c.blobs[phys] = v.null ? QByteArray() : v.b;
        break;
    }
}

// Stores a converted value; keeps indexes, the pending edit's backup and the listeners in step.
// Returns whether the value changed.
bool TSWDataSet::StoreCell(uint32_t phys, int col, const Cell& v) {
    // An unchanged value ends here: no backup, no index work, and no listener or handler is
    // called.
    if (SameCell(phys, col, v))
        return false;
    // Only the first change of a column in an edit is saved, so the backup keeps the value from
    // before the edit. Writing 6 and then 7 over 5 leaves 5 in FBackup.
    if (phys == FPendingRow && FState == TSWDataSetState::Edit) {
        const bool saved = std::any_of(FBackup.begin(), FBackup.end(),
                                       [col](const auto& b) { return b.first == col; });
        if (!saved)
            FBackup.emplace_back(col, ReadCell(phys, col));
    }
    const bool indexed = static_cast<size_t>(col) < FIndexes.size() && FIndexes[col];
    // Remove, write, add: IndexRemove finds the old key through the cell. Were the write first,
    // changing 5 to 8 would leave the row listed under 5.
    if (indexed)
        IndexRemove(col, phys);
    WriteCell(phys, col, v);
    if (indexed)
        IndexAdd(col, phys);
    // A row outside the view has a negative position. ValueChanged is then skipped, but the field
    // handler below still runs and receives that negative row.
    const int row = ViewPos(phys);
    if (row >= 0)
        ValueChanged(row);
    // The details follow the key of their row: the current one, or while disabled the row
    // that was current then (a move elsewhere is caught by EnableControls).
    if (!FDetails.empty() && phys == (ControlsDisabled() ? FPhysAtDisable : CurPhys())) {
        for (TSWDataSet* d : FDetails)
            if (d->FMasterCol == col) {
                // While controls are disabled the details are not moved; the change is only noted
                // in FMasterDirty.
                if (ControlsDisabled())
                    FMasterDirty = true;
                else
                    d->MasterMoved();
            }
    }
    // Runs last, so the handler finds the cell and its index already updated.
    if (static_cast<size_t>(col) < FFieldHandlers.size() && FFieldHandlers[col])
        FFieldHandlers[col](*this, row, col);
    return true;
}

uint32_t TSWDataSet::NewPhysRow() {
    // Every column grows along with FDeleted, so that one physical number fits them all.
    for (auto& c : FColumns)
        c->Grow();
    FDeleted.push_back(0);
    // The old count is the new row's number: with 3 rows it returns 3 and the count becomes 4. The
    // row is not yet in FView or in any index; that is left to the caller.
    return FPhysCount++;
}
