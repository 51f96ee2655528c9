// TSWDataSet opening, block reading from the select, and closing.

#include "store/swconnection.h"
#include "store/swdataset_p.h"
#include "store/swfilter.h"
#include "store/swrowcursor.h"

#include <sqlite3.h>

namespace {

// The select to count rows of: a final ORDER BY of plain column names or numbers is left out,
// since it cannot change the count and makes SQLite read every row to count them. Anything
// else (LIMIT, expressions, comments, an ORDER BY inside brackets) keeps the select whole.
QString CountableSql(const QString& sql) {
    // Walks the text once, keeping the place of the last ORDER BY found outside brackets and
    // quotes, then checks that what follows may be dropped. In any doubt the text goes back
    // unchanged, which costs time but never the right count.
    qsizetype orderAt = -1;
    int depth = 0;
    const qsizetype n = sql.size();
    auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
            c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            // Quoted text is jumped over, so words and brackets in it don't count. A doubled
            // quote, as in 'it''s', simply ends one string and starts the next.
            const qsizetype end = sql.indexOf(close, i + 1);
            if (end < 0)
                return sql;
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            return sql;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            return sql;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (c == QLatin1Char('o') || c == QLatin1Char('O')) &&
                   (i == 0 || !isWord(sql.at(i - 1))) &&
                   QStringView(sql).mid(i, 5).compare(u"order", Qt::CaseInsensitive) == 0) {
            // Space and then the whole word "by" must follow: a column named order_id stops at the
            // underscore and is no match.
            qsizetype k = i + 5;
            const qsizetype spaceFrom = k;
            while (k < n && sql.at(k).isSpace())
                ++k;
            if (k > spaceFrom &&
                QStringView(sql).mid(k, 2).compare(u"by", Qt::CaseInsensitive) == 0 &&
                (k + 2 == n || !isWord(sql.at(k + 2))))
                orderAt = i;
        }
    }
    if (orderAt < 0 || depth != 0)
        return sql;
    // For "order by name, id" this leaves " name, id": five letters are skipped, the space
    // trimmed, then "by" dropped.
    const QStringView tail = QStringView(sql).mid(orderAt + 5).trimmed().mid(2);
    // Words, spaces, commas and dots may follow, so "t.name desc, 2" can go, while "lower(name)"
    // keeps the select whole because of its bracket.
    for (const QChar c : tail)
        if (!isWord(c) && !c.isSpace() && c != QLatin1Char(',') && c != QLatin1Char('.'))
            return sql;
    for (qsizetype i = 0; i < tail.size();) {
        qsizetype end = i;
        while (end < tail.size() && isWord(tail.at(end)))
            ++end;
        const QStringView word = tail.mid(i, end - i);
        // LIMIT and OFFSET change how many rows come out, so "order by name limit 5" must be
        // counted as it stands.
        if (word.compare(u"limit", Qt::CaseInsensitive) == 0 ||
            word.compare(u"offset", Qt::CaseInsensitive) == 0)
            return sql;
        // A character that is no part of a word gives an empty word, so one step is forced to keep
        // the loop moving.
        i = end == i ? i + 1 : end;
    }
    return sql.left(orderAt);
}

} // namespace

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
        // The bracket is put on a line of its own, so a comment at the end of the select can't
        // swallow it.
        sqlite3_stmt* count = FConnection->Prepare(QStringLiteral("select count(*) from (") +
                                                       CountableSql(FSql) + QStringLiteral("\n)"),
                                                   FParams);
        if (count && sqlite3_step(count) == SQLITE_ROW)
            total = static_cast<int>(sqlite3_column_int64(count, 0));
        // Also reached if Prepare gave no statement: SQLite accepts a null pointer here.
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
    // The first row is stepped to already, which shows errors of running the select and gives the
    // value types for the fields. FRowReady then tells ReadBlock to take this row before stepping
    // again, or it would be lost.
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
        // A column without a declared type, such as an expression, can be judged by its value in
        // the first row. An empty result passes text instead.
        f.type = SqliteFieldType(sqlite3_column_decltype(stmt, i),
                                 rc == SQLITE_ROW ? sqlite3_column_type(stmt, i) : SQLITE_TEXT);
        fields.push_back(std::move(f));
    }
    SetupFields(fields);
    // The count read first sizes the storage once: no regrowth, no peak of two copies.
    if (total > 0) {
        // Room is reserved for at most 16777216 rows; a larger result grows as it is read.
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
        // Only a select left open registers as a reader, and FinishStmt takes it off again.
        FConnection->AddReader(this);
        ReadBlock(FFetchBlock);
    }
    if (!FStmt)
        FTotal = FFetchedCount;
    FView.reserve(FPhysCount);
    // ReadBlock fills storage only, so the view is built here in one go, unlike in FetchNextBlock,
    // which announces each block as inserted rows.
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
    // Close also ends any select. With no statement set, the fetching methods have nothing to do
    // and the set lives on appended rows alone.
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

// Needs the old FFields still in place to carry over formats and handlers, which is why Close
// leaves them. Names are matched without regard to case.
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
        // A format given with the new field wins over the one carried over.
        if (f.displayFormat.isEmpty())
            f.displayFormat = formats.value(lower);
        FFieldHandlers[i] = handlers.value(lower);
        // With duplicate column names the first one is found by name; the later ones can be
        // reached by number only.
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
    // The filter must be compiled anew, as the columns may have changed. If it no longer fits,
    // filtering is switched off, the error kept, and the set opens with its rows unfiltered.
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
        // The new storage row starts out all NULL, so such a cell needs no work.
        if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
            continue;
        c.SetNull(phys, false);
        switch (c.type) {
        case TSWFieldType::Integer:
            c.SetInt(phys, sqlite3_column_int64(stmt, i));
            break;
        case TSWFieldType::Real:
            c.reals[phys] = sqlite3_column_double(stmt, i);
            break;
        case TSWFieldType::Text: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            // The length is asked after the text: SQLite may convert the value to UTF-8 in the
            // call before, and the byte count has to belong to that form.
            const auto len = static_cast<size_t>(sqlite3_column_bytes(stmt, i));
            // At the first text of a column, room is reserved for the rows still to come, with
            // this text's length as the guess for each. The current row isn't counted in
            // FFetchedCount yet, so it is included.
            if (c.arena.capacity() == 0 && FTotal > FFetchedCount)
                c.ReserveTexts(static_cast<size_t>(FTotal - FFetchedCount), len);
            c.SetText(phys, p, len);
            break;
        }
        case TSWFieldType::Blob: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            // The bytes are copied, since SQLite's pointer holds only until the statement moves
            // on.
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
        // The row stepped to earlier is used up now, so the next round has to step again.
        FRowReady = false;
        ReadRow(FStmt);
        ++read;
    }
    // With blocks of 100 and a result of 200 rows, the second call steps once more, finds the end
    // and closes the select, sparing the caller an empty third block.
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
    // May be called at any time, as without an open statement it does nothing.
    if (!FStmt)
        return;
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    FRowReady = false;
    for (auto& c : FColumns)
        c->Trim();
    if (FConnection)
        FConnection->RemoveReader(this);
    // The count made in Open gives way to the number of rows really read, as the table may have
    // changed in between.
    FTotal = FFetchedCount;
}

// Reads the next block and shows its rows; emits AfterFetch.
bool TSWDataSet::FetchNextBlock() {
    if (!FStmt)
        return false;
    // Rows from this number on are new to storage. Those that fail Passes stay there unseen.
    const uint32_t from = FPhysCount;
    const int read = ReadBlock(FFetchBlock);
    const int first = static_cast<int>(FView.size());
    std::vector<uint32_t> added;
    for (uint32_t r = from; r < FPhysCount; ++r)
        if (Passes(r))
            added.push_back(r);
    // An empty block must not be announced: the last row told would lie before the first.
    if (!added.empty()) {
        // Rows read from the select were counted already (TotalCount); views see them now.
        BeginStructure(first, first + static_cast<int>(added.size()) - 1, true);
        FView.insert(FView.end(), added.begin(), added.end());
        EndStructure(true);
    }
    if (FAfterFetch)
        FAfterFetch(*this);
    // Tells whether rows were read, not whether any came into view.
    return read > 0;
}

void TSWDataSet::FetchRemaining() {
    while (FStmt)
        FetchNextBlock();
}

int TSWDataSet::TotalCount() const {
    // While the select is open the count from Open is given, afterwards the number of rows read.
    return FStmt ? FTotal : static_cast<int>(FFetchedCount);
}

void TSWDataSet::Close() {
    if (FState == TSWDataSetState::Inactive && FFields.empty())
        return;
    FinishStmt();
    // Noted before the state is cleared, so closing a set that isn't open sends no signals.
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
    // The unread rest of the select is given up as well, or its rows would turn up in the emptied
    // set. The fields stay and the set remains open, but an unposted row is dropped with the
    // storage.
    FinishStmt();
    BeginReset();
    ClearStorage();
    FState = TSWDataSetState::Browse;
    FTotal = 0;
    FFetchedCount = 0;
    EndReset();
    NotifyDetails();
}
