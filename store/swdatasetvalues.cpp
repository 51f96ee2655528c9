// TSWDataSet values: the current row's fields and direct access to visible rows.

#include "store/swdataset_p.h"

#include <QLocale>
#include <cmath>

using DataSetStore::NoRow;

// ---- values ----------------------------------------------------------------------------------

QVariant TSWDataSet::Value(const QString& field) const {
    // An unknown name becomes a negative column, which the overload by number answers with an
    // invalid QVariant. The other accessors by name work the same way.
    return Value(FieldIndex(field));
}

QVariant TSWDataSet::Value(int col) const {
    const uint32_t phys = CurPhys();
    if (phys == NoRow || col < 0 || col >= FieldCount())
        return {};
    return CellValue(phys, col);
}

bool TSWDataSet::IsNull(int col) const {
    // Also true when there is no current row or no such column.
    return !Value(col).isValid();
}

int64_t TSWDataSet::AsInt64(const QString& field, int64_t def) const {
    return AsInt64(FieldIndex(field), def);
}
int64_t TSWDataSet::AsInt64(int col, int64_t def) const {
    // The current row is read through its view position; without one, FCur is out of range and def
    // comes back.
    return Int64At(FCur, col, def);
}
double TSWDataSet::AsDouble(const QString& field, double def) const {
    return AsDouble(FieldIndex(field), def);
}
double TSWDataSet::AsDouble(int col, double def) const {
    return DoubleAt(FCur, col, def);
}
QString TSWDataSet::AsText(const QString& field) const {
    return AsText(FieldIndex(field));
}
QString TSWDataSet::AsText(int col) const {
    return TextAt(FCur, col);
}

bool TSWDataSet::SetValue(const QString& field, const QVariant& value) {
    return SetValue(FieldIndex(field), value);
}

// The setters for the current row all end here. v must already have the column's type, because
// StoreCell does not convert. True means the write was accepted, even if the value was the same.
bool TSWDataSet::SetCurrentCell(int col, const Cell& v) {
    if (!Active() || FReadOnly || col < 0 || col >= FieldCount() || CurPhys() == NoRow)
        return false;
    // The first write in Browse opens an edit by itself; if Edit refuses, nothing is written.
    if (FState == TSWDataSetState::Browse && !Edit())
        return false;
    // The write goes to FPendingRow, so that must name a valid row whenever the state is not
    // Browse.
    StoreCell(FPendingRow, col, v);
    return true;
}

bool TSWDataSet::SetValue(int col, const QVariant& value) {
    if (col < 0 || col >= FieldCount())
        return false;
    Cell v;
    // Conversion comes before SetCurrentCell, so a value that does not fit cannot open an edit.
    if (!Convert(col, value, v))
        return false;
    return SetCurrentCell(col, v);
}

bool TSWDataSet::SetInt64(int col, int64_t value) {
    if (col < 0 || col >= FieldCount())
        return false;
    // Only a matching type skips the QVariant. Other columns go through Convert: 7 set on a Text
    // column is stored as "7".
    if (FColumns[static_cast<size_t>(col)]->type != TSWFieldType::Integer)
        return SetValue(col, QVariant(static_cast<qlonglong>(value)));
    Cell v;
    v.null = false;
    v.i = value;
    return SetCurrentCell(col, v);
}

bool TSWDataSet::SetDouble(int col, double value) {
    if (col < 0 || col >= FieldCount())
        return false;
    // On an Integer column Convert rounds, so 2.5 is stored as 3.
    if (FColumns[static_cast<size_t>(col)]->type != TSWFieldType::Real)
        return SetValue(col, QVariant(value));
    Cell v;
    v.null = false;
    v.d = value;
    return SetCurrentCell(col, v);
}

bool TSWDataSet::SetText(int col, const QString& value) {
    if (col < 0 || col >= FieldCount())
        return false;
    // On an Integer column " 12 " is stored as 12, and "abc" is refused with false.
    if (FColumns[static_cast<size_t>(col)]->type != TSWFieldType::Text)
        return SetValue(col, QVariant(value));
    Cell v;
    v.null = false;
    v.t = value;
    return SetCurrentCell(col, v);
}

bool TSWDataSet::SetNull(int col) {
    // A default Cell is null, as Convert also relies on. The column range is checked in
    // SetCurrentCell.
    return SetCurrentCell(col, Cell());
}

QVariant TSWDataSet::ValueAt(int row, int col) const {
    const uint32_t phys = PhysOf(row);
    if (phys == NoRow || col < 0 || col >= FieldCount())
        return {};
    return CellValue(phys, col);
}

bool TSWDataSet::IsNullAt(int row, int col) const {
    const uint32_t phys = PhysOf(row);
    // A missing row or column counts as null. DoubleAt and TextAt rely on this as their range
    // check before they index FColumns.
    return phys == NoRow || col < 0 || col >= FieldCount() || CellNull(phys, col);
}

int64_t TSWDataSet::Int64At(int row, int col, int64_t def) const {
    // Read straight from the column: this sits in the loops over every row.
    const uint32_t phys = PhysOf(row);
    if (phys == NoRow || col < 0 || col >= FieldCount())
        return def;
    const Column& c = *FColumns[static_cast<size_t>(col)];
    if (c.Null(phys))
        return def;
    switch (c.type) {
    case TSWFieldType::Integer:
        return c.Int(phys);
    case TSWFieldType::Real:
        // Rounds halves away from zero: 2.5 reads as 3, -2.5 as -3.
        return static_cast<int64_t>(std::llround(c.reals[phys]));
    default: {
        bool ok = false;
        // Texts and blobs are parsed through QVariant: "12" gives 12, while "abc" gives def.
        const qlonglong v = CellValue(phys, col).toLongLong(&ok);
        return ok ? v : def;
    }
    }
}

double TSWDataSet::DoubleAt(int row, int col, double def) const {
    if (IsNullAt(row, col))
        return def;
    const uint32_t phys = PhysOf(row);
    switch (FColumns[static_cast<size_t>(col)]->type) {
    case TSWFieldType::Integer:
        return static_cast<double>(CellInt(phys, col));
    case TSWFieldType::Real:
        return CellReal(phys, col);
    default: {
        bool ok = false;
        const double v = CellValue(phys, col).toDouble(&ok);
        return ok ? v : def;
    }
    }
}

QByteArrayView TSWDataSet::Utf8At(int row, int col) const {
    const uint32_t phys = PhysOf(row);
    if (phys == NoRow || col < 0 || col >= FieldCount())
        return {};
    const Column& c = *FColumns[static_cast<size_t>(col)];
    // Null, a column that is not Text and an empty text all give an empty view; ask IsNullAt to
    // tell them apart.
    if (c.type != TSWFieldType::Text || c.Null(phys))
        return {};
    return c.Utf8(phys);
}

QString TSWDataSet::TextAt(int row, int col) const {
    if (IsNullAt(row, col))
        return QString();
    const uint32_t phys = PhysOf(row);
    switch (FColumns[static_cast<size_t>(col)]->type) {
    case TSWFieldType::Text:
        return FColumns[static_cast<size_t>(col)]->Text(phys);
    case TSWFieldType::Real:
        // Writes the fewest digits that read back as the same double, so 0.1 appears as "0.1".
        return QString::number(CellReal(phys, col), 'g', QLocale::FloatingPointShortest);
    default:
        return CellValue(phys, col).toString();
    }
}

bool TSWDataSet::SetValueAt(int row, int col, const QVariant& value) {
    const uint32_t phys = PhysOf(row);
    // The row being edited is refused here; its changes go through SetCurrentCell. Other rows are
    // written at once, without an edit, and StoreCell keeps no backup for them.
    if (!Active() || FReadOnly || phys == NoRow || col < 0 || col >= FieldCount() ||
        phys == FPendingRow)
        return false;
    Cell v;
    if (!Convert(col, value, v))
        return false;
    // The physical number is passed on because row is only a position in the view. An unchanged
    // value needs no new check.
    if (StoreCell(phys, col, v))
        HideIfFailing(phys);
    return true;
}

bool TSWDataSet::SetInt64At(int row, int col, int64_t value) {
    // The range test must stand before the look at FColumns. An invalid column also takes this
    // branch, and SetValueAt answers it with false.
    if (col < 0 || col >= FieldCount() ||
        FColumns[static_cast<size_t>(col)]->type != TSWFieldType::Integer)
        return SetValueAt(row, col, QVariant::fromValue<qint64>(value));
    // From here on the refusals match those of SetValueAt; only the trip through QVariant and
    // Convert is saved.
    const uint32_t phys = PhysOf(row);
    if (!Active() || FReadOnly || phys == NoRow || phys == FPendingRow)
        return false;
    Cell v;
    v.null = false;
    v.i = value;
    if (StoreCell(phys, col, v))
        HideIfFailing(phys);
    return true;
}
