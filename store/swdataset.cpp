#include "store/swdataset.h"

#include "store/swconnection.h"
#include "store/swfilter.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <sqlite3.h>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr uint32_t NoRow = UINT32_MAX;

struct QStringHasher {
    size_t operator()(const QString& s) const noexcept { return qHash(s); }
};

TSWFieldType TypeFromDecl(const char* decl, int valueType) {
    if (!decl || !*decl) {
        switch (valueType) {
        case SQLITE_INTEGER:
            return TSWFieldType::Integer;
        case SQLITE_FLOAT:
            return TSWFieldType::Real;
        case SQLITE_BLOB:
            return TSWFieldType::Blob;
        default:
            return TSWFieldType::Text;
        }
    }
    const QByteArray d = QByteArray(decl).toUpper();
    if (d.contains("INT"))
        return TSWFieldType::Integer;
    if (d.contains("CHAR") || d.contains("CLOB") || d.contains("TEXT"))
        return TSWFieldType::Text;
    if (d.contains("BLOB"))
        return TSWFieldType::Blob;
    if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB") || d.contains("NUM") ||
        d.contains("DEC"))
        return TSWFieldType::Real;
    return TSWFieldType::Text;
}

int64_t RealKey(double d) {
    if (d == 0)
        d = 0; // -0.0 and 0.0 are one key
    int64_t k;
    std::memcpy(&k, &d, sizeof k);
    return k;
}

// Delphi-style number format: "0.00元", "#,##0.0", literals in quotes.
QString FormatNumber(double value, const QString& format) {
    QString prefix, suffix;
    int minInt = 0, minDec = 0, maxDec = 0;
    bool thousands = false, inNumber = false, seenNumber = false, afterPoint = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char(';'))
            break;
        QString* lit = seenNumber ? &suffix : &prefix;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype close = format.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            *lit += format.mid(i + 1, end - i - 1);
            i = end;
            inNumber = false;
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#');
        const bool numberChar = placeholder || c == QLatin1Char('.') || c == QLatin1Char(',');
        if (numberChar && (!seenNumber || inNumber)) {
            seenNumber = inNumber = true;
            if (c == QLatin1Char('.'))
                afterPoint = true;
            else if (c == QLatin1Char(','))
                thousands = true;
            else if (afterPoint) {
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
    const bool negative = value < 0;
    QString digits = QString::number(std::fabs(value), 'f', maxDec);
    qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString intPart = point < 0 ? digits : digits.left(point);
    QString decPart = point < 0 ? QString() : digits.mid(point + 1);
    while (decPart.size() > minDec && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    if (intPart == QLatin1String("0") && minInt == 0 && !decPart.isEmpty())
        intPart.clear();
    while (intPart.size() < minInt)
        intPart.prepend(QLatin1Char('0'));
    if (thousands)
        for (qsizetype pos = intPart.size() - 3; pos > 0; pos -= 3)
            intPart.insert(pos, QLatin1Char(','));
    QString number = intPart;
    if (!decPart.isEmpty())
        number += QLatin1Char('.') + decPart;
    if (number.isEmpty())
        number = QStringLiteral("0");
    const bool zero =
        decPart.count(QLatin1Char('0')) == decPart.size() &&
        intPart.count(QLatin1Char('0')) + intPart.count(QLatin1Char(',')) == intPart.size();
    return (negative && !zero ? QStringLiteral("-") : QString()) + prefix + number + suffix;
}

} // namespace

// One column of typed cells; only the vector of its type is used.
struct TSWDataSet::Column {
    TSWFieldType type = TSWFieldType::Text;
    std::vector<int64_t> ints;
    std::vector<double> reals;
    std::vector<QString> texts;
    std::vector<QByteArray> blobs;
    std::vector<uint8_t> nulls;

    // Texts repeat a lot down a column (shop names, categories); equal texts share one copy.
    std::array<QString, 64> recent;
    void Intern(QString& s) {
        if (s.isEmpty() || s.size() > 256)
            return;
        QString& slot = recent[qHash(s) & 63];
        if (slot == s)
            s = slot;
        else
            slot = s;
    }

    void Grow() {
        nulls.push_back(1);
        switch (type) {
        case TSWFieldType::Integer:
            ints.push_back(0);
            break;
        case TSWFieldType::Real:
            reals.push_back(0);
            break;
        case TSWFieldType::Text:
            texts.emplace_back();
            break;
        case TSWFieldType::Blob:
            blobs.emplace_back();
            break;
        }
    }
    void Reserve(size_t n) {
        nulls.reserve(n);
        switch (type) {
        case TSWFieldType::Integer:
            ints.reserve(n);
            break;
        case TSWFieldType::Real:
            reals.reserve(n);
            break;
        case TSWFieldType::Text:
            texts.reserve(n);
            break;
        case TSWFieldType::Blob:
            blobs.reserve(n);
            break;
        }
    }
    size_t Bytes() const {
        size_t b = nulls.capacity() + ints.capacity() * 8 + reals.capacity() * 8 +
                   texts.capacity() * sizeof(QString) + blobs.capacity() * sizeof(QByteArray);
        std::unordered_set<const QChar*> seen;
        for (const QString& t : texts)
            if (!t.isEmpty() && seen.insert(t.constData()).second)
                b += 16 + static_cast<size_t>(t.capacity() + 1) * 2; // header + UTF-16
        for (const QByteArray& t : blobs)
            if (!t.isEmpty())
                b += 16 + static_cast<size_t>(t.capacity() + 1);
        return b;
    }
};

// Rows per value of one column, ascending; NULL cells are not held.
struct TSWDataSet::Index {
    struct Rows {
        uint32_t first = NoRow;
        std::vector<uint32_t> more; // all above first, ascending
        bool Empty() const { return first == NoRow; }
        void Add(uint32_t r) {
            if (first == NoRow) {
                first = r;
            } else if (r < first) {
                more.insert(more.begin(), first);
                first = r;
            } else {
                more.insert(std::lower_bound(more.begin(), more.end(), r), r);
            }
        }
        void Remove(uint32_t r) {
            if (first == r) {
                if (more.empty()) {
                    first = NoRow;
                } else {
                    first = more.front();
                    more.erase(more.begin());
                }
            } else {
                auto it = std::lower_bound(more.begin(), more.end(), r);
                if (it != more.end() && *it == r)
                    more.erase(it);
            }
        }
        template <typename F> bool Each(F&& f) const {
            if (first == NoRow)
                return false;
            if (f(first))
                return true;
            for (uint32_t r : more)
                if (f(r))
                    return true;
            return false;
        }
    };
    std::unordered_map<int64_t, Rows> numbers;
    std::unordered_map<QString, Rows, QStringHasher> texts;
    size_t Bytes() const {
        return numbers.size() * 64 + texts.size() * 72 + numbers.bucket_count() * 8 +
               texts.bucket_count() * 8;
    }
};

// ---- construction ---------------------------------------------------------------------------

TSWDataSet::TSWDataSet(TSWConnection* connection, QObject* parent)
    : QObject(parent), FConnection(connection) {}

TSWDataSet::~TSWDataSet() {
    FinishStmt();
    Unlink();
    const auto details = FDetails;
    for (TSWDataSet* d : details)
        d->SetMaster(nullptr, QString(), QString());
}

void TSWDataSet::SetConnection(TSWConnection* connection) {
    if (FConnection == connection)
        return;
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
    FFetchBlock = rows > 0 ? rows : DefaultFetchBlock;
}

// ---- storage ---------------------------------------------------------------------------------

void TSWDataSet::ClearStorage() {
    for (auto& c : FColumns) {
        const TSWFieldType t = c->type;
        *c = Column();
        c->type = t;
    }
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

uint32_t TSWDataSet::PhysOf(int row) const {
    return row >= 0 && static_cast<size_t>(row) < FView.size() ? FView[static_cast<size_t>(row)]
                                                               : NoRow;
}

uint32_t TSWDataSet::CurPhys() const {
    return PhysOf(FCur);
}

bool TSWDataSet::CellNull(uint32_t phys, int col) const {
    return FColumns[static_cast<size_t>(col)]->nulls[phys] != 0;
}
int64_t TSWDataSet::CellInt(uint32_t phys, int col) const {
    return FColumns[static_cast<size_t>(col)]->ints[phys];
}
double TSWDataSet::CellReal(uint32_t phys, int col) const {
    return FColumns[static_cast<size_t>(col)]->reals[phys];
}
const QString& TSWDataSet::CellText(uint32_t phys, int col) const {
    return FColumns[static_cast<size_t>(col)]->texts[phys];
}

QVariant TSWDataSet::CellValue(uint32_t phys, int col) const {
    const Column& c = *FColumns[static_cast<size_t>(col)];
    if (c.nulls[phys])
        return {};
    switch (c.type) {
    case TSWFieldType::Integer:
        return QVariant(static_cast<qlonglong>(c.ints[phys]));
    case TSWFieldType::Real:
        return QVariant(c.reals[phys]);
    case TSWFieldType::Text:
        return QVariant(c.texts[phys]);
    case TSWFieldType::Blob:
        return QVariant(c.blobs[phys]);
    }
    return {};
}

bool TSWDataSet::Convert(int col, const QVariant& in, Cell& out) const {
    out = Cell();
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
            ok = std::isfinite(d) && std::fabs(d) < 9.2e18;
            out.i = ok ? static_cast<int64_t>(std::llround(d)) : 0;
            break;
        }
        case QMetaType::QString:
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
    return ok;
}

TSWDataSet::Cell TSWDataSet::ReadCell(uint32_t phys, int col) const {
    const Column& c = *FColumns[static_cast<size_t>(col)];
    Cell v;
    v.null = c.nulls[phys] != 0;
    if (v.null)
        return v;
    switch (c.type) {
    case TSWFieldType::Integer:
        v.i = c.ints[phys];
        break;
    case TSWFieldType::Real:
        v.d = c.reals[phys];
        break;
    case TSWFieldType::Text:
        v.t = c.texts[phys];
        break;
    case TSWFieldType::Blob:
        v.b = c.blobs[phys];
        break;
    }
    return v;
}

bool TSWDataSet::SameCell(uint32_t phys, int col, const Cell& v) const {
    const Column& c = *FColumns[static_cast<size_t>(col)];
    if ((c.nulls[phys] != 0) != v.null)
        return false;
    if (v.null)
        return true;
    switch (c.type) {
    case TSWFieldType::Integer:
        return c.ints[phys] == v.i;
    case TSWFieldType::Real:
        return c.reals[phys] == v.d;
    case TSWFieldType::Text:
        return c.texts[phys] == v.t;
    case TSWFieldType::Blob:
        return c.blobs[phys] == v.b;
    }
    return false;
}

void TSWDataSet::WriteCell(uint32_t phys, int col, const Cell& v) {
    Column& c = *FColumns[static_cast<size_t>(col)];
    c.nulls[phys] = v.null ? 1 : 0;
    switch (c.type) {
    case TSWFieldType::Integer:
        c.ints[phys] = v.null ? 0 : v.i;
        break;
    case TSWFieldType::Real:
        c.reals[phys] = v.null ? 0 : v.d;
        break;
    case TSWFieldType::Text:
        c.texts[phys] = v.null ? QString() : v.t;
        c.Intern(c.texts[phys]);
        break;
    case TSWFieldType::Blob:
        c.blobs[phys] = v.null ? QByteArray() : v.b;
        break;
    }
}

// Stores a converted value; keeps indexes, the pending edit's backup and the listeners in step.
// Returns whether the value changed.
bool TSWDataSet::StoreCell(uint32_t phys, int col, const Cell& v) {
    if (SameCell(phys, col, v))
        return false;
    if (phys == FPendingRow && FState == TSWDataSetState::Edit) {
        const bool saved = std::any_of(FBackup.begin(), FBackup.end(),
                                       [col](const auto& b) { return b.first == col; });
        if (!saved)
            FBackup.emplace_back(col, ReadCell(phys, col));
    }
    const bool indexed = static_cast<size_t>(col) < FIndexes.size() && FIndexes[col];
    if (indexed)
        IndexRemove(col, phys);
    WriteCell(phys, col, v);
    if (indexed)
        IndexAdd(col, phys);
    const int row = ViewPos(phys);
    if (row >= 0)
        ValueChanged(row);
    if (!FDetails.empty() && phys == CurPhys()) {
        for (TSWDataSet* d : FDetails)
            if (d->FMasterCol == col) {
                if (ControlsDisabled())
                    FMasterDirty = true;
                else
                    d->MasterMoved();
            }
    }
    if (static_cast<size_t>(col) < FFieldHandlers.size() && FFieldHandlers[col])
        FFieldHandlers[col](*this, row, col);
    return true;
}

uint32_t TSWDataSet::NewPhysRow() {
    for (auto& c : FColumns)
        c->Grow();
    FDeleted.push_back(0);
    return FPhysCount++;
}

// ---- indexes ---------------------------------------------------------------------------------

TSWDataSet::Index* TSWDataSet::IndexFor(int col) const {
    if (FIndexes.size() < FColumns.size())
        FIndexes.resize(FColumns.size());
    auto& slot = FIndexes[static_cast<size_t>(col)];
    if (!slot) {
        slot = std::make_unique<Index>();
        const Column& c = *FColumns[static_cast<size_t>(col)];
        if (c.type == TSWFieldType::Text)
            slot->texts.reserve(FPhysCount);
        else
            slot->numbers.reserve(FPhysCount);
        for (uint32_t r = 0; r < FPhysCount; ++r)
            if (!FDeleted[r])
                IndexAdd(col, r);
    }
    return slot.get();
}

void TSWDataSet::IndexAdd(int col, uint32_t phys) const {
    Index* idx = FIndexes[static_cast<size_t>(col)].get();
    const Column& c = *FColumns[static_cast<size_t>(col)];
    if (c.nulls[phys])
        return;
    switch (c.type) {
    case TSWFieldType::Integer:
        idx->numbers[c.ints[phys]].Add(phys);
        break;
    case TSWFieldType::Real:
        idx->numbers[RealKey(c.reals[phys])].Add(phys);
        break;
    case TSWFieldType::Text:
        idx->texts[c.texts[phys]].Add(phys);
        break;
    case TSWFieldType::Blob:
        idx->texts[QString::fromLatin1(c.blobs[phys].toHex())].Add(phys);
        break;
    }
}

void TSWDataSet::IndexRemove(int col, uint32_t phys) const {
    Index* idx = FIndexes[static_cast<size_t>(col)].get();
    const Column& c = *FColumns[static_cast<size_t>(col)];
    if (c.nulls[phys])
        return;
    auto dropNumber = [&](int64_t key) {
        auto it = idx->numbers.find(key);
        if (it == idx->numbers.end())
            return;
        it->second.Remove(phys);
        if (it->second.Empty())
            idx->numbers.erase(it);
    };
    auto dropText = [&](const QString& key) {
        auto it = idx->texts.find(key);
        if (it == idx->texts.end())
            return;
        it->second.Remove(phys);
        if (it->second.Empty())
            idx->texts.erase(it);
    };
    switch (c.type) {
    case TSWFieldType::Integer:
        dropNumber(c.ints[phys]);
        break;
    case TSWFieldType::Real:
        dropNumber(RealKey(c.reals[phys]));
        break;
    case TSWFieldType::Text:
        dropText(c.texts[phys]);
        break;
    case TSWFieldType::Blob:
        dropText(QString::fromLatin1(c.blobs[phys].toHex()));
        break;
    }
}

void TSWDataSet::IndexDropRow(uint32_t phys) {
    for (size_t col = 0; col < FIndexes.size(); ++col)
        if (FIndexes[col])
            IndexRemove(static_cast<int>(col), phys);
}

void TSWDataSet::IndexAddRow(uint32_t phys) {
    for (size_t col = 0; col < FIndexes.size(); ++col)
        if (FIndexes[col])
            IndexAdd(static_cast<int>(col), phys);
}

// Physical rows whose column equals the value, ascending; calls f until it returns true.
template <typename F> bool TSWDataSet::EachMatch(int col, const QVariant& value, F&& f) const {
    Cell key;
    if (!Convert(col, value, key))
        return false;
    if (key.null) {
        for (uint32_t r = 0; r < FPhysCount; ++r)
            if (!FDeleted[r] && CellNull(r, col) && f(r))
                return true;
        return false;
    }
    const Index* idx = IndexFor(col);
    switch (FColumns[static_cast<size_t>(col)]->type) {
    case TSWFieldType::Integer:
    case TSWFieldType::Real: {
        const int64_t k = FColumns[static_cast<size_t>(col)]->type == TSWFieldType::Integer
                              ? key.i
                              : RealKey(key.d);
        auto it = idx->numbers.find(k);
        return it != idx->numbers.end() && it->second.Each(f);
    }
    case TSWFieldType::Text: {
        auto it = idx->texts.find(key.t);
        return it != idx->texts.end() && it->second.Each(f);
    }
    case TSWFieldType::Blob: {
        auto it = idx->texts.find(QString::fromLatin1(key.b.toHex()));
        return it != idx->texts.end() && it->second.Each(f);
    }
    }
    return false;
}

// ---- opening and fetching ------------------------------------------------------------------

bool TSWDataSet::Open(const QString& sql, const QVariantList& params) {
    SetSql(sql, params);
    return Open();
}

bool TSWDataSet::Open() {
    Close();
    FLastError.clear();
    if (!FConnection || !FConnection->IsOpen()) {
        FLastError = QStringLiteral("数据库未连接");
        return false;
    }
    int total = -1;
    bool fetchAll = FFetchAll;
    if (!fetchAll) {
        sqlite3_stmt* count = FConnection->Prepare(
            QStringLiteral("select count(*) from (") + FSql + QStringLiteral("\n)"), FParams);
        if (count && sqlite3_step(count) == SQLITE_ROW)
            total = static_cast<int>(sqlite3_column_int64(count, 0));
        sqlite3_finalize(count);
        if (total < 0)
            fetchAll = true; // not a plain select: read it whole, the count is then exact
    }
    // A filter or a master link needs every row to know what is visible.
    if ((FFiltered && !FFilterText.trimmed().isEmpty()) || FMaster)
        fetchAll = true;
    sqlite3_stmt* stmt = FConnection->Prepare(FSql, FParams);
    if (!stmt) {
        FLastError = FConnection->LastError();
        return false;
    }
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        FLastError = QString::fromUtf8(sqlite3_errmsg(FConnection->Handle()));
        sqlite3_finalize(stmt);
        return false;
    }
    std::vector<TSWFieldDef> fields;
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        TSWFieldDef f;
        f.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        f.type = TypeFromDecl(sqlite3_column_decltype(stmt, i),
                              rc == SQLITE_ROW ? sqlite3_column_type(stmt, i) : SQLITE_TEXT);
        fields.push_back(std::move(f));
    }
    SetupFields(fields);
    // The count read first sizes the storage once: no regrowth, no peak of two copies.
    if (total > 0) {
        const size_t rows = static_cast<size_t>(std::min(total, 1 << 24));
        for (auto& c : FColumns)
            c->Reserve(rows);
        FDeleted.reserve(rows);
        FView.reserve(rows);
    }
    FStmt = stmt;
    FRowReady = rc == SQLITE_ROW;
    FTotal = total;
    FFetchedCount = 0;
    FState = TSWDataSetState::Browse;
    if (fetchAll) {
        while (FStmt)
            ReadBlock(1 << 30);
    } else {
        FConnection->AddReader(this);
        ReadBlock(FFetchBlock);
    }
    if (!FStmt)
        FTotal = FFetchedCount;
    FView.reserve(FPhysCount);
    RebuildViewRows();
    SetCurrentRaw(FView.empty() ? -1 : 0, FView.empty());
    FBof = true;
    BeginReset();
    EndReset();
    Q_EMIT StateChanged(FState);
    NotifyDetails();
    if (!fetchAll && FAfterFetch)
        FAfterFetch(*this);
    return true;
}

bool TSWDataSet::OpenFields(const std::vector<TSWFieldDef>& fields) {
    Close();
    FLastError.clear();
    SetupFields(fields);
    FState = TSWDataSetState::Browse;
    FTotal = 0;
    FFetchedCount = 0;
    BeginReset();
    EndReset();
    Q_EMIT StateChanged(FState);
    NotifyDetails();
    return true;
}

void TSWDataSet::SetupFields(const std::vector<TSWFieldDef>& fields) {
    // Display formats and change handlers set by name survive a reopen on the same columns.
    QHash<QString, QString> formats;
    QHash<QString, FieldChangeHandler> handlers;
    for (size_t i = 0; i < FFields.size(); ++i) {
        if (!FFields[i].displayFormat.isEmpty())
            formats.insert(FFields[i].name.toLower(), FFields[i].displayFormat);
        if (i < FFieldHandlers.size() && FFieldHandlers[i])
            handlers.insert(FFields[i].name.toLower(), FFieldHandlers[i]);
    }
    FFields = fields;
    FFieldExact.clear();
    FFieldLower.clear();
    FColumns.clear();
    FIndexes.clear();
    FFieldHandlers.assign(FFields.size(), FieldChangeHandler());
    for (size_t i = 0; i < FFields.size(); ++i) {
        TSWFieldDef& f = FFields[i];
        const QString lower = f.name.toLower();
        if (f.displayFormat.isEmpty())
            f.displayFormat = formats.value(lower);
        FFieldHandlers[i] = handlers.value(lower);
        if (!FFieldExact.contains(f.name))
            FFieldExact.insert(f.name, static_cast<int>(i));
        if (!FFieldLower.contains(lower))
            FFieldLower.insert(lower, static_cast<int>(i));
        auto c = std::make_unique<Column>();
        c->type = f.type;
        FColumns.push_back(std::move(c));
    }
    FIndexes.resize(FColumns.size());
    ClearStorage();
    if (!FFilterText.isEmpty()) {
        QString error;
        FFilter = TSWFilter::Compile(FFilterText, *this, &error);
        if (!FFilter) {
            FFiltered = false;
            FLastError = error;
        }
    }
    if (FMaster)
        ComputeMasterKey();
}

void TSWDataSet::ReadRow(sqlite3_stmt* stmt) {
    const uint32_t phys = NewPhysRow();
    const int n = std::min(sqlite3_column_count(stmt), static_cast<int>(FColumns.size()));
    for (int i = 0; i < n; ++i) {
        Column& c = *FColumns[static_cast<size_t>(i)];
        if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
            continue;
        c.nulls[phys] = 0;
        switch (c.type) {
        case TSWFieldType::Integer:
            c.ints[phys] = sqlite3_column_int64(stmt, i);
            break;
        case TSWFieldType::Real:
            c.reals[phys] = sqlite3_column_double(stmt, i);
            break;
        case TSWFieldType::Text: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            c.texts[phys] = QString::fromUtf8(p, sqlite3_column_bytes(stmt, i));
            c.Intern(c.texts[phys]);
            break;
        }
        case TSWFieldType::Blob: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            c.blobs[phys] = QByteArray(p, sqlite3_column_bytes(stmt, i));
            break;
        }
        }
    }
    IndexAddRow(phys);
    ++FFetchedCount;
}

// Reads up to rows rows; returns how many were read.
int TSWDataSet::ReadBlock(int rows) {
    int read = 0;
    while (FStmt && read < rows) {
        if (!FRowReady) {
            const int rc = sqlite3_step(FStmt);
            if (rc != SQLITE_ROW) {
                FinishStmt();
                break;
            }
        }
        FRowReady = false;
        ReadRow(FStmt);
        ++read;
    }
    if (FStmt && !FRowReady) {
        // Find out now whether this was the last block, so FullyFetched() is exact.
        if (sqlite3_step(FStmt) == SQLITE_ROW)
            FRowReady = true;
        else
            FinishStmt();
    }
    return read;
}

void TSWDataSet::FinishStmt() {
    if (!FStmt)
        return;
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    FRowReady = false;
    if (FConnection)
        FConnection->RemoveReader(this);
    FTotal = FFetchedCount;
}

// Reads the next block and shows its rows; emits AfterFetch.
bool TSWDataSet::FetchNextBlock() {
    if (!FStmt)
        return false;
    const uint32_t from = FPhysCount;
    const int read = ReadBlock(FFetchBlock);
    const int first = static_cast<int>(FView.size());
    std::vector<uint32_t> added;
    for (uint32_t r = from; r < FPhysCount; ++r)
        if (Passes(r))
            added.push_back(r);
    if (!added.empty()) {
        // Rows read from the select were counted already (TotalCount); views see them now.
        BeginStructure(first, first + static_cast<int>(added.size()) - 1, true);
        FView.insert(FView.end(), added.begin(), added.end());
        EndStructure(true);
    }
    if (FAfterFetch)
        FAfterFetch(*this);
    return read > 0;
}

void TSWDataSet::FetchRemaining() {
    while (FStmt)
        FetchNextBlock();
}

int TSWDataSet::TotalCount() const {
    return FStmt ? FTotal : static_cast<int>(FFetchedCount);
}

void TSWDataSet::Close() {
    if (FState == TSWDataSetState::Inactive && FFields.empty())
        return;
    FinishStmt();
    const bool wasActive = Active();
    if (wasActive)
        BeginReset();
    ClearStorage();
    FState = TSWDataSetState::Inactive;
    FTotal = 0;
    FFetchedCount = 0;
    if (wasActive) {
        EndReset();
        Q_EMIT StateChanged(FState);
        NotifyDetails();
    }
}

void TSWDataSet::EmptyDataSet() {
    if (!Active())
        return;
    FinishStmt();
    BeginReset();
    ClearStorage();
    FState = TSWDataSetState::Browse;
    FTotal = 0;
    FFetchedCount = 0;
    EndReset();
    NotifyDetails();
}

// ---- fields ----------------------------------------------------------------------------------

int TSWDataSet::FieldIndex(const QString& name) const {
    auto it = FFieldExact.constFind(name);
    if (it != FFieldExact.constEnd())
        return it.value();
    auto lower = FFieldLower.constFind(name.toLower());
    return lower != FFieldLower.constEnd() ? lower.value() : -1;
}

const TSWFieldDef* TSWDataSet::FindField(const QString& name) const {
    const int i = FieldIndex(name);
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
    if (!FView.empty() && !ControlsDisabled())
        Q_EMIT RowsChanged(0, static_cast<int>(FView.size()) - 1);
    return true;
}

QString TSWDataSet::DisplayText(int row, int col) const {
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
        return f.displayFormat.isEmpty()
                   ? QString::number(CellReal(phys, col), 'g', QLocale::FloatingPointShortest)
                   : FormatNumber(CellReal(phys, col), f.displayFormat);
    case TSWFieldType::Text:
        return CellText(phys, col);
    case TSWFieldType::Blob:
        return QStringLiteral("(BLOB)");
    }
    return QString();
}

// ---- navigation ------------------------------------------------------------------------------

int TSWDataSet::RecordCount() const {
    if (!Active())
        return 0;
    return static_cast<int>(FView.size()) + (FStmt ? FTotal - FFetchedCount : 0);
}

int TSWDataSet::RecNo() const {
    return FCur;
}

void TSWDataSet::SetCurrentRaw(int pos, bool eof) {
    FCur = pos;
    FEof = eof || pos < 0;
    FBof = pos <= 0;
}

void TSWDataSet::SetCurrent(int pos, bool eof) {
    const int old = FCur;
    SetCurrentRaw(pos, eof);
    if (old != FCur || FForceCurrent) {
        FForceCurrent = false;
        if (!ControlsDisabled()) {
            Q_EMIT CurrentRowChanged(FCur);
            NotifyDetails();
        } else {
            FMasterDirty = true;
        }
    }
}

void TSWDataSet::First() {
    if (!Active())
        return;
    PostPending();
    SetCurrent(FView.empty() && !FStmt ? -1 : 0, false);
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
    if (static_cast<size_t>(FCur + 1) >= FView.size() && FStmt)
        while (FStmt && static_cast<size_t>(FCur + 1) >= FView.size())
            FetchNextBlock();
    if (static_cast<size_t>(FCur + 1) < FView.size()) {
        SetCurrent(FCur + 1, false);
        FBof = false;
    } else {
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
    FetchRemaining();
    const uint32_t phys = NewPhysRow();
    const int pos = static_cast<int>(FView.size());
    BeginStructure(pos, pos, true);
    FView.push_back(phys);
    EndStructure(true);
    FPendingRow = phys;
    FBackup.clear();
    FState = TSWDataSetState::Insert;
    SetCurrent(pos, false);
    Q_EMIT StateChanged(FState);
    return true;
}

bool TSWDataSet::Edit() {
    if (!Active() || FReadOnly)
        return false;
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
    FPendingRow = NoRow;
    FBackup.clear();
    FState = TSWDataSetState::Browse;
    HideIfFailing(phys);
    Q_EMIT StateChanged(FState);
    return true;
}

// A row changed outside a filter's or master's view of it leaves the visible rows.
void TSWDataSet::HideIfFailing(uint32_t phys) {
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
        SetCurrent(pos < size ? pos : size - 1, pos >= size);
    } else if (cur > pos) {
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
        auto backup = std::move(FBackup);
        FBackup.clear();
        FPendingRow = NoRow;
        FState = TSWDataSetState::Browse;
        for (auto it = backup.rbegin(); it != backup.rend(); ++it)
            StoreCell(phys, it->first, it->second);
        Q_EMIT StateChanged(FState);
    }
}

// Removes a row from storage and view; the row at its place becomes current.
void TSWDataSet::RemoveRow(uint32_t phys) {
    IndexDropRow(phys);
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

// ---- values ----------------------------------------------------------------------------------

QVariant TSWDataSet::Value(const QString& field) const {
    return Value(FieldIndex(field));
}

QVariant TSWDataSet::Value(int col) const {
    const uint32_t phys = CurPhys();
    if (phys == NoRow || col < 0 || col >= FieldCount())
        return {};
    return CellValue(phys, col);
}

bool TSWDataSet::IsNull(int col) const {
    return !Value(col).isValid();
}

int64_t TSWDataSet::AsInt64(const QString& field, int64_t def) const {
    return AsInt64(FieldIndex(field), def);
}
int64_t TSWDataSet::AsInt64(int col, int64_t def) const {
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

bool TSWDataSet::SetCurrentCell(int col, const Cell& v) {
    if (!Active() || FReadOnly || col < 0 || col >= FieldCount() || CurPhys() == NoRow)
        return false;
    if (FState == TSWDataSetState::Browse && !Edit())
        return false;
    StoreCell(FPendingRow, col, v);
    return true;
}

bool TSWDataSet::SetValue(int col, const QVariant& value) {
    if (col < 0 || col >= FieldCount())
        return false;
    Cell v;
    if (!Convert(col, value, v))
        return false;
    return SetCurrentCell(col, v);
}

bool TSWDataSet::SetInt64(int col, int64_t value) {
    if (col < 0 || col >= FieldCount())
        return false;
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
    if (FColumns[static_cast<size_t>(col)]->type != TSWFieldType::Text)
        return SetValue(col, QVariant(value));
    Cell v;
    v.null = false;
    v.t = value;
    return SetCurrentCell(col, v);
}

bool TSWDataSet::SetNull(int col) {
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
    return phys == NoRow || col < 0 || col >= FieldCount() || CellNull(phys, col);
}

int64_t TSWDataSet::Int64At(int row, int col, int64_t def) const {
    if (IsNullAt(row, col))
        return def;
    const uint32_t phys = PhysOf(row);
    switch (FColumns[static_cast<size_t>(col)]->type) {
    case TSWFieldType::Integer:
        return CellInt(phys, col);
    case TSWFieldType::Real:
        return static_cast<int64_t>(std::llround(CellReal(phys, col)));
    default: {
        bool ok = false;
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

QString TSWDataSet::TextAt(int row, int col) const {
    if (IsNullAt(row, col))
        return QString();
    const uint32_t phys = PhysOf(row);
    switch (FColumns[static_cast<size_t>(col)]->type) {
    case TSWFieldType::Text:
        return CellText(phys, col);
    case TSWFieldType::Real:
        return QString::number(CellReal(phys, col), 'g', QLocale::FloatingPointShortest);
    default:
        return CellValue(phys, col).toString();
    }
}

bool TSWDataSet::SetValueAt(int row, int col, const QVariant& value) {
    const uint32_t phys = PhysOf(row);
    if (!Active() || FReadOnly || phys == NoRow || col < 0 || col >= FieldCount() ||
        phys == FPendingRow)
        return false;
    Cell v;
    if (!Convert(col, value, v))
        return false;
    if (StoreCell(phys, col, v))
        HideIfFailing(phys);
    return true;
}

// ---- locate ----------------------------------------------------------------------------------

int TSWDataSet::Find(const QString& field, const QVariant& value) const {
    const int col = FieldIndex(field);
    if (!Active() || col < 0)
        return -1;
    const_cast<TSWDataSet*>(this)->FetchRemaining();
    int found = -1;
    EachMatch(col, value, [&](uint32_t phys) {
        found = ViewPos(phys);
        return found >= 0;
    });
    return found;
}

bool TSWDataSet::Locate(const QString& field, const QVariant& value) {
    if (!Active())
        return false;
    PostPending();
    const int pos = Find(field, value);
    if (pos < 0)
        return false;
    SetCurrent(pos, false);
    return true;
}

// ---- view ------------------------------------------------------------------------------------

int TSWDataSet::ViewPos(uint32_t phys) const {
    auto it = std::lower_bound(FView.begin(), FView.end(), phys);
    return it != FView.end() && *it == phys ? static_cast<int>(it - FView.begin()) : -1;
}

bool TSWDataSet::Passes(uint32_t phys) const {
    if (FDeleted[phys])
        return false;
    if (FMaster) {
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
        EachMatch(FDetailCol, key, [&](uint32_t phys) {
            if (!FDeleted[phys] && (!FFiltered || !FFilter || FFilter->Matches(*this, phys)))
                FView.push_back(phys);
            return false;
        });
        if (FPendingRow != NoRow && FState == TSWDataSetState::Insert && ViewPos(FPendingRow) < 0)
            FView.push_back(FPendingRow);
        return;
    }
    for (uint32_t r = 0; r < FPhysCount; ++r)
        if (Passes(r) || (r == FPendingRow && FState == TSWDataSetState::Insert))
            FView.push_back(r);
}

QVariant TSWDataSet::MasterKeyVariant() const {
    if (FMasterKey.null)
        return {};
    switch (FColumns[static_cast<size_t>(FDetailCol)]->type) {
    case TSWFieldType::Integer:
        return QVariant(static_cast<qlonglong>(FMasterKey.i));
    case TSWFieldType::Real:
        return QVariant(FMasterKey.d);
    case TSWFieldType::Text:
        return QVariant(FMasterKey.t);
    case TSWFieldType::Blob:
        return QVariant(FMasterKey.b);
    }
    return {};
}

// The whole view changes: reset the views, cursor to the first row.
void TSWDataSet::ResetView() {
    PostPending();
    BeginReset();
    RebuildViewRows();
    EndReset();
    FForceCurrent = true;
    SetCurrent(FView.empty() ? -1 : 0, FView.empty());
    FBof = true;
}

bool TSWDataSet::SetFilter(const QString& expression) {
    if (expression == FFilterText && (FFilter || !Active()))
        return true;
    if (!FFields.empty() || Active()) {
        QString error;
        auto compiled = TSWFilter::Compile(expression, *this, &error);
        if (!compiled) {
            FLastError = error;
            return false;
        }
        FFilter = std::move(compiled);
    } else {
        FFilter.reset();
    }
    FFilterText = expression;
    if (FFiltered && Active()) {
        FetchRemaining();
        ResetView();
    }
    return true;
}

bool TSWDataSet::SetFiltered(bool on) {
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
        if (on)
            FetchRemaining();
        ResetView();
    }
    return true;
}

// ---- bookmarks -------------------------------------------------------------------------------

TSWBookmark TSWDataSet::GetBookmark() const {
    TSWBookmark b;
    b.row = CurPhys();
    b.generation = FGeneration;
    return b;
}

bool TSWDataSet::BookmarkValid(const TSWBookmark& bookmark) const {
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

// ---- views -----------------------------------------------------------------------------------

void TSWDataSet::DisableControls() {
    if (FDisableCount++ == 0) {
        FDirtyStructure = false;
        FDirtyFirst = FDirtyLast = -1;
        FCurAtDisable = FCur;
        FPhysAtDisable = CurPhys();
        FMasterDirty = false;
    }
}

void TSWDataSet::EnableControls() {
    if (FDisableCount == 0 || --FDisableCount > 0)
        return;
    if (FDirtyStructure) {
        Q_EMIT AboutToReset();
        Q_EMIT Reset();
    } else if (FDirtyFirst >= 0) {
        const int last = std::min(FDirtyLast, static_cast<int>(FView.size()) - 1);
        if (FDirtyFirst <= last)
            Q_EMIT RowsChanged(FDirtyFirst, last);
    }
    const bool moved = FCur != FCurAtDisable || CurPhys() != FPhysAtDisable;
    if (moved || FDirtyStructure)
        Q_EMIT CurrentRowChanged(FCur);
    if (moved || FDirtyStructure || FMasterDirty)
        NotifyDetails();
    FDirtyStructure = false;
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

void TSWDataSet::BeginStructure(int first, int last, bool insert) {
    if (ControlsDisabled()) {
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

// ---- master-detail ---------------------------------------------------------------------------

bool TSWDataSet::SetMaster(TSWDataSet* master, const QString& masterField,
                           const QString& detailField) {
    for (TSWDataSet* m = master; m; m = m->FMaster)
        if (m == this)
            return false; // no cycles
    Unlink();
    if (!master) {
        if (Active())
            ResetView();
        return true;
    }
    FMaster = master;
    FMasterName = masterField;
    FDetailName = detailField;
    FMasterCol = master->FieldIndex(masterField);
    FDetailCol = FieldIndex(detailField);
    master->FDetails.push_back(this);
    MasterMoved();
    return true;
}

void TSWDataSet::Unlink() {
    if (!FMaster)
        return;
    auto& d = FMaster->FDetails;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
    FMaster = nullptr;
    FMasterCol = FDetailCol = -1;
    FMasterKey = Cell();
}

void TSWDataSet::NotifyDetails() {
    const auto details = FDetails;
    for (TSWDataSet* d : details)
        d->MasterMoved();
}

// Columns may have come with a (re)open of either side.
void TSWDataSet::ComputeMasterKey() {
    FMasterCol = FMaster->FieldIndex(FMasterName);
    FDetailCol = FieldIndex(FDetailName);
    Cell key;
    const QVariant masterValue = FMasterCol >= 0 ? FMaster->Value(FMasterCol) : QVariant();
    if (FDetailCol < 0 || !Convert(FDetailCol, masterValue, key))
        key = Cell();
    FMasterKey = key;
}

void TSWDataSet::MasterMoved() {
    if (!FMaster)
        return;
    ComputeMasterKey();
    if (!Active())
        return;
    FetchRemaining();
    ResetView();
}

// ---- notifications ---------------------------------------------------------------------------

bool TSWDataSet::SetOnFieldChange(const QString& field, FieldChangeHandler handler) {
    const int col = FieldIndex(field);
    if (col < 0)
        return false;
    FFieldHandlers[static_cast<size_t>(col)] = std::move(handler);
    return true;
}

size_t TSWDataSet::MemoryBytes() const {
    size_t b = FDeleted.capacity() + FView.capacity() * 4;
    for (const auto& c : FColumns)
        b += c->Bytes();
    for (const auto& i : FIndexes)
        if (i)
            b += i->Bytes();
    return b;
}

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
    for (size_t i = 0; i < map.size(); ++i) {
        const int s = map[i];
        if (s < 0 || src.CellNull(from, s))
            continue;
        const int col = static_cast<int>(i);
        Cell v;
        if (src.FColumns[static_cast<size_t>(s)]->type == FColumns[i]->type) {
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
        const Column& s = *src.FColumns[static_cast<size_t>(map[i])];
        for (uint32_t r : rows)
            d.nulls.push_back(s.nulls[r]);
        switch (d.type) {
        case TSWFieldType::Integer:
            for (uint32_t r : rows)
                d.ints.push_back(s.ints[r]);
            break;
        case TSWFieldType::Real:
            for (uint32_t r : rows)
                d.reals.push_back(s.reals[r]);
            break;
        case TSWFieldType::Text:
            for (uint32_t r : rows)
                d.texts.push_back(s.texts[r]);
            break;
        case TSWFieldType::Blob:
            for (uint32_t r : rows)
                d.blobs.push_back(s.blobs[r]);
            break;
        }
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
