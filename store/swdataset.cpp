// TSWDataSet: construction, settings, fields and display formats, notifications.

#include "store/swdataset_p.h"
#include "store/swfilter.h"

#include <QLocale>
#include <cmath>

using DataSetStore::NoRow;

namespace {

// Delphi-style number format: "0.00元", "#,##0.0", literals in quotes.
QString FormatNumber(double value, const QString& format) {
    // Literal text collects in prefix until the first number character and in suffix after it;
    // minInt counts the zeros before the point, minDec and maxDec bound the decimals.
    QString prefix, suffix;
    int minInt = 0, minDec = 0, maxDec = 0;
    bool thousands = false, inNumber = false, seenNumber = false, afterPoint = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Only the section before the first ";" is used; a negative value gets its minus sign at
        // the end of this function, not from a section of its own.
        if (c == QLatin1Char(';'))
            break;
        QString* lit = seenNumber ? &suffix : &prefix;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A quote that is never closed runs to the end of the format. Quoted characters skip
            // the placeholder test, so "0" inside quotes stays plain text.
            const qsizetype close = format.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            *lit += format.mid(i + 1, end - i - 1);
            i = end;
            inNumber = false;
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#');
        const bool numberChar = placeholder || c == QLatin1Char('.') || c == QLatin1Char(',');
        // Only the first run of number characters is the pattern. Once other text has ended it,
        // later ones are literals: 0元0 has the suffix 元0.
        if (numberChar && (!seenNumber || inNumber)) {
            seenNumber = inNumber = true;
            if (c == QLatin1Char('.'))
                afterPoint = true;
            else if (c == QLatin1Char(','))
                thousands = true;
            else if (afterPoint) {
                // minDec reaches as far as the last "0", maxDec counts "#" too: "0.0#" gives 1 and
                // 2, "0.#0" gives 2 and 2.
                ++maxDec;
                if (c == QLatin1Char('0'))
                    minDec = maxDec;
            } else if (c == QLatin1Char('0')) {
                ++minInt;
            }
            continue;
        }
        inNumber = false;
        *lit += c;
    }
    if (!seenNumber)
        return prefix + QString::number(value, 'g', QLocale::FloatingPointShortest) + suffix;
    // The digits are made from the absolute value, so the sign can go before the prefix: -1.5 with
    // "¥0.00" becomes "-¥1.50".
    const bool negative = value < 0;
    QString digits = QString::number(std::fabs(value), 'f', maxDec);
    qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString intPart = point < 0 ? digits : digits.left(point);
    QString decPart = point < 0 ? QString() : digits.mid(point + 1);
    // Rounding produced maxDec decimals; the optional ones go while they are zeros. With "0.0##",
    // 1.5 is first "1.500" and ends as "1.5".
    while (decPart.size() > minDec && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    // Without a "0" before the point a lone zero is dropped, so 0.5 with "#.##" shows ".5". This
    // needs the trimmed decimals: a plain 0 has none left and keeps its "0".
    if (intPart == QLatin1String("0") && minInt == 0 && !decPart.isEmpty())
        intPart.clear();
    while (intPart.size() < minInt)
        intPart.prepend(QLatin1Char('0'));
    // Going from right to left keeps the positions still to come valid: 1234567 becomes 1234,567
    // and then 1,234,567.
    if (thousands)
        for (qsizetype pos = intPart.size() - 3; pos > 0; pos -= 3)
            intPart.insert(pos, QLatin1Char(','));
    QString number = intPart;
    if (!decPart.isEmpty())
        number += QLatin1Char('.') + decPart;
    if (number.isEmpty())
        number = QStringLiteral("0");
    // A value that rounds to zero loses its sign: -0.001 with "0.00" shows "0.00". Separators are
    // counted as well, since padded zeros may contain them.
    const bool zero =
        decPart.count(QLatin1Char('0')) == decPart.size() &&
        intPart.count(QLatin1Char('0')) + intPart.count(QLatin1Char(',')) == intPart.size();
    return (negative && !zero ? QStringLiteral("-") : QString()) + prefix + number + suffix;
}

} // namespace

// ---- construction ---------------------------------------------------------------------------

TSWDataSet::TSWDataSet(TSWConnection* connection, QObject* parent)
    : QObject(parent), FConnection(connection) {}

TSWDataSet::~TSWDataSet() {
    FinishStmt();
    Unlink();
    // Iterates over a copy, so a detail that takes itself off FDetails while being unlinked cannot
    // disturb the loop.
    const auto details = FDetails;
    for (TSWDataSet* d : details)
        d->SetMaster(nullptr, QString(), QString());
}

void TSWDataSet::SetConnection(TSWConnection* connection) {
    if (FConnection == connection)
        return;
    // Must come before the pointer changes, because an unfinished statement belongs to the old
    // connection.
    FinishStmt();
    FConnection = connection;
}

void TSWDataSet::SetKeyFields(const QString& keyFields) {
    FKeyFields.clear();
    for (const QString& k : keyFields.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!k.trimmed().isEmpty())
            FKeyFields << k.trimmed();
}

void TSWDataSet::SetSql(const QString& sql, const QVariantList& params) {
    FSql = sql;
    FParams = params;
}

void TSWDataSet::SetFetchBlock(int rows) {
    // Zero or a negative size restores the default of 40.
    FFetchBlock = rows > 0 ? rows : DefaultFetchBlock;
}

// ---- fields ----------------------------------------------------------------------------------

int TSWDataSet::FieldIndex(const QString& name) const {
    // Callers look fields up by name per cell; over the usual few dozen fields a scan for the
    // first exact match is several times cheaper than hashing the name.
    if (FFields.size() <= 32) {
        for (size_t i = 0; i < FFields.size(); ++i)
            if (FFields[i].name == name)
                return static_cast<int>(i);
    } else {
        auto it = FFieldExact.constFind(name);
        if (it != FFieldExact.constEnd())
            return it.value();
    }
    // Reached when no name matches exactly, so an exact match wins over one that differs only in
    // case.
    auto lower = FFieldLower.constFind(name.toLower());
    return lower != FFieldLower.constEnd() ? lower.value() : -1;
}

const TSWFieldDef* TSWDataSet::FindField(const QString& name) const {
    const int i = FieldIndex(name);
    // The pointer leads into FFields and is valid only until that vector is changed.
    return i >= 0 ? &FFields[static_cast<size_t>(i)] : nullptr;
}

QStringList TSWDataSet::FieldNames() const {
    QStringList names;
    for (const auto& f : FFields)
        names << f.name;
    return names;
}

bool TSWDataSet::SetDisplayFormat(const QString& field, const QString& format) {
    const int col = FieldIndex(field);
    if (col < 0 || FFields[static_cast<size_t>(col)].type == TSWFieldType::Text ||
        FFields[static_cast<size_t>(col)].type == TSWFieldType::Blob)
        return false;
    FFields[static_cast<size_t>(col)].displayFormat = format;
    // The values are unchanged but their texts are not, so every visible row is announced. An
    // empty view is skipped, as its last row would be -1.
    if (!FView.empty() && !ControlsDisabled())
        Q_EMIT RowsChanged(0, static_cast<int>(FView.size()) - 1);
    return true;
}

QString TSWDataSet::DisplayText(int row, int col) const {
    // The row and column checks come before CellNull, so it is asked only about a cell that
    // exists.
    const uint32_t phys = PhysOf(row);
    if (phys == NoRow || col < 0 || col >= FieldCount() || CellNull(phys, col))
        return QString();
    const TSWFieldDef& f = FFields[static_cast<size_t>(col)];
    switch (f.type) {
    case TSWFieldType::Integer:
        return f.displayFormat.isEmpty()
                   ? QString::number(CellInt(phys, col))
                   : FormatNumber(static_cast<double>(CellInt(phys, col)), f.displayFormat);
    case TSWFieldType::Real:
        // The shortest form has just enough digits to read back as the same double, so 0.1 shows
        // as "0.1".
        return f.displayFormat.isEmpty()
                   ? QString::number(CellReal(phys, col), 'g', QLocale::FloatingPointShortest)
                   : FormatNumber(CellReal(phys, col), f.displayFormat);
    case TSWFieldType::Text:
        return FColumns[static_cast<size_t>(col)]->Text(phys);
    case TSWFieldType::Blob:
        return QStringLiteral("(BLOB)");
    }
    return QString();
}

// ---- notifications ---------------------------------------------------------------------------

bool TSWDataSet::SetOnFieldChange(const QString& field, FieldChangeHandler handler) {
    const int col = FieldIndex(field);
    if (col < 0)
        return false;
    // Each column has one slot, so a new handler replaces the earlier one and an empty function
    // clears it.
    FFieldHandlers[static_cast<size_t>(col)] = std::move(handler);
    return true;
}

size_t TSWDataSet::MemoryBytes() const {
    // Capacities are counted rather than sizes, since reserved space is held too; a view entry is
    // a 4-byte row number.
    size_t b = FDeleted.capacity() + FView.capacity() * 4;
    for (const auto& c : FColumns)
        b += c->Bytes();
    // An index is built on demand, so the slot of a column that has none is null.
    for (const auto& i : FIndexes)
        if (i)
            b += i->Bytes();
    return b;
}
