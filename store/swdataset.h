#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TSWConnection;
struct sqlite3_stmt;

enum class TSWFieldType { Integer, Real, Text, Blob };

struct TSWFieldDef {
    QString name;
    TSWFieldType type = TSWFieldType::Text;
    QString displayFormat; // numeric fields only, e.g. "0.00元"
};

enum class TSWDataSetState { Inactive, Browse, Insert, Edit };

// A remembered row. Valid until the dataset is closed or reopened, or the row is deleted.
struct TSWBookmark {
    uint32_t row = UINT32_MAX; // physical row
    uint64_t generation = 0;
    bool IsValid() const { return row != UINT32_MAX; }
};

class TSWFilter; // compiled filter expression (swfilter.h)

// In-memory result set: opened from a select (usually a table's empty template "select * from T
// where 1<0"), then edited only in memory. Columns are stored typed (64-bit integers, kept as
// narrow as their widest value; doubles; texts, kept as UTF-8 in one block per column and
// decoded where read; blobs) with a NULL bit per cell. Field names match without regard to case.
//
// Rows are addressed two ways:
//  - the cursor (current row) as the models use it: First / Next / Eof, Append / Edit / Post;
//  - "row" arguments: a position 0..LoadedCount()-1 among the visible rows (the item model).
// The visible rows are every row, narrowed by the filter (when Filtered) and by the master
// link (when a master is set), in insertion order.
//
// Belongs to the UI thread; not thread-safe.
class TSWDataSet : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultFetchBlock = 40;

    explicit TSWDataSet(TSWConnection* connection = nullptr, QObject* parent = nullptr);
    ~TSWDataSet() override;

    // ---- opening and closing -------------------------------------------------------------
    void SetConnection(TSWConnection* connection);
    TSWConnection* Connection() const { return FConnection; }
    // Field names separated by "," (e.g. "userId", "msgId,msgType"): the row identity, kept
    // for the models (Locate and Find take any field).
    void SetKeyFields(const QString& keyFields);
    QString KeyFields() const { return FKeyFields.join(QLatin1Char(',')); }
    void SetSql(const QString& sql, const QVariantList& params = {});
    const QString& Sql() const { return FSql; }
    // Block size of reading (40 by default). With FetchAll every row is read at Open.
    void SetFetchBlock(int rows);
    int FetchBlock() const { return FFetchBlock; }
    void SetFetchAll(bool all) { FFetchAll = all; }
    bool FetchAll() const { return FFetchAll; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    bool ReadOnly() const { return FReadOnly; }

    // Runs the select (closing what was open). Field types come from the declared column types
    // (INT -> Integer, REAL/FLOA/DOUB/NUMERIC/DECIMAL -> Real, BLOB -> Blob, else Text), or from
    // the first row's values for expressions. Without FetchAll the total row count is read
    // first ("select count(*)"), then the first block; later blocks are read when the cursor
    // goes beyond what was read (Next, MoveTo), or all at once by Last(), a filter, a master
    // link, Locate/Find, Append. AfterFetch is called after every block, the first one (read
    // inside Open) included; an empty select reports one empty block. A statement that cannot
    // be counted (a pragma) is read whole. False on failure (LastError), leaving it closed.
    bool Open();
    bool Open(const QString& sql, const QVariantList& params = {});
    // Opens an empty dataset with the given columns, no database needed.
    bool OpenFields(const std::vector<TSWFieldDef>& fields);
    void Close();
    bool Active() const { return FState != TSWDataSetState::Inactive; }
    TSWDataSetState State() const { return FState; }
    const QString& LastError() const { return FLastError; }

    // Total rows of the select (known at Open, also before all blocks are read).
    int TotalCount() const;
    // Rows read so far from the select.
    int FetchedCount() const { return FFetchedCount; }
    // Visible rows held now (RecordCount() without the rows still to be read): what a view
    // can show, and the range of the row arguments below.
    int LoadedCount() const { return static_cast<int>(FView.size()); }
    bool FullyFetched() const { return FStmt == nullptr; }
    // Reads every remaining block.
    void FetchRemaining();

    // ---- fields ----------------------------------------------------------------------------
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    const TSWFieldDef& Field(int col) const { return FFields[static_cast<size_t>(col)]; }
    // -1 / null when the dataset has no such field (never fails otherwise).
    int FieldIndex(const QString& name) const;
    const TSWFieldDef* FindField(const QString& name) const;
    QStringList FieldNames() const;
    // Display format of a numeric field (Delphi-style "0.00元", "#,##0.0"); empty = plain.
    bool SetDisplayFormat(const QString& field, const QString& format);
    // The text a grid shows for a cell: formatted numbers, "" for NULL.
    QString DisplayText(int row, int col) const;

    // ---- navigation (visible rows) -------------------------------------------------------
    // Visible rows; before every block is read (no filter, no master): TotalCount().
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    // Position of the current row among the visible rows, -1 when there is none.
    int RecNo() const;
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    void First();
    void Last();
    // At the last row Next sets Eof and stays there.
    void Next();
    void Prior();
    bool MoveTo(int row);

    // ---- editing the current row ---------------------------------------------------------
    // Append posts a pending row first, then adds an empty (all NULL) row at the end and makes
    // it current (state Insert). Edit puts the current row into Edit (no-op when already
    // editing or inserting). Post keeps the changes; a posted row that no longer passes the
    // filter or the master link leaves the visible rows. Cancel undoes the pending row.
    // Delete removes the current row; the next row becomes current (Eof after the last one).
    bool Append();
    bool Edit();
    bool Post();
    void Cancel();
    bool Delete();
    // Empties the dataset, keeping its fields (like reopening the empty template).
    void EmptyDataSet();

    // ---- values of the current row -------------------------------------------------------
    // Invalid QVariant when closed, at no row, the field is unknown or the value is NULL.
    // Integers come as qint64, reals as double, texts as QString, blobs as QByteArray.
    QVariant Value(const QString& field) const;
    QVariant Value(int col) const;
    bool IsNull(int col) const;
    int64_t AsInt64(const QString& field, int64_t def = 0) const;
    int64_t AsInt64(int col, int64_t def = 0) const;
    double AsDouble(const QString& field, double def = 0) const;
    double AsDouble(int col, double def = 0) const;
    QString AsText(const QString& field) const;
    QString AsText(int col) const;
    // Set a value of the current row; a browsing dataset goes into Edit. An invalid or null
    // QVariant stores NULL. False when closed, no current row, unknown field, read-only, or a
    // value that does not convert to the column's type (then nothing changes).
    bool SetValue(const QString& field, const QVariant& value);
    bool SetValue(int col, const QVariant& value);
    bool SetInt64(int col, int64_t value);
    bool SetDouble(int col, double value);
    bool SetText(int col, const QString& value);
    bool SetNull(int col);

    // ---- direct access to visible rows (item model, fast loops) ----------------------------
    // Out-of-range rows or columns (and rows not read yet) read as NULL; never reads a block.
    QVariant ValueAt(int row, int col) const;
    bool IsNullAt(int row, int col) const;
    int64_t Int64At(int row, int col, int64_t def = 0) const;
    double DoubleAt(int row, int col, double def = 0) const;
    QString TextAt(int row, int col) const;
    // The UTF-8 of a text cell, without decoding it; empty for NULL, other types and rows not
    // held. Valid until the set changes.
    QByteArrayView Utf8At(int row, int col) const;
    // Writes one cell of a browsing row directly (no Edit/Post): the tick column of the
    // models. False for a row in Insert/Edit, closed set, bad row, column or value.
    bool SetValueAt(int row, int col, const QVariant& value);
    // The same for an integer, without going through a QVariant for an integer column.
    bool SetInt64At(int row, int col, int64_t value);

    // ---- locate --------------------------------------------------------------------------
    // First visible row whose field equals the value (numbers compare as numbers, texts
    // exactly). Locate moves the cursor there (posting a pending row first); Find does not.
    // Both use a hash index on the field, built on first use and kept up to date.
    bool Locate(const QString& field, const QVariant& value);
    int Find(const QString& field, const QVariant& value) const;

    // ---- filter --------------------------------------------------------------------------
    // Conjunctions joined by " and " of comparisons "field op value" with op one of = <> !=
    // > >= < <=, and "field like '…'" (% any run, _ any one character, ignoring case).
    // Values: integers, reals, or quoted texts with '' for a quote. Texts compare as texts,
    // numbers as numbers; NULL never matches. The expression is parsed once when set; a
    // malformed one (or an unknown field) is refused with LastError and changes nothing.
    bool SetFilter(const QString& expression);
    const QString& Filter() const { return FFilterText; }
    // Switching on applies the expression (reading every block first); the cursor goes to
    // the first visible row. False when the expression does not parse for this dataset.
    bool SetFiltered(bool on);
    bool Filtered() const { return FFiltered; }

    // ---- bookmarks -----------------------------------------------------------------------
    TSWBookmark GetBookmark() const;
    // False when the row is gone or not visible.
    bool GotoBookmark(const TSWBookmark& bookmark);
    bool BookmarkValid(const TSWBookmark& bookmark) const;
    void FreeBookmark(TSWBookmark& bookmark) { bookmark = {}; }

    // ---- attached views ------------------------------------------------------------------
    // Nested. While disabled no per-row signal is emitted; the last EnableControls emits one
    // reset when rows came or went (or the master/filter changed), else one RowsChanged
    // over the rows whose values changed, and CurrentRowChanged when the cursor moved.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }
    // On: rows appended at the end while disabled reach the views as one insertion when the
    // rows shown before are unchanged in place (values may change), so a view keeps its
    // scroll position, selection and sort. Off (the default): as the reset above.
    void SetAppendsAsInsertion(bool on) { FAppendsAsInsertion = on; }

    // ---- master-detail -------------------------------------------------------------------
    // Shows only the rows whose detailField equals the master's current row's masterField;
    // followed on every move of the master (once, at its EnableControls, while the master's
    // controls are disabled). Resolved through an index on detailField. Null master unlinks.
    bool SetMaster(TSWDataSet* master, const QString& masterField, const QString& detailField);
    TSWDataSet* Master() const { return FMaster; }

    // ---- notifications -------------------------------------------------------------------
    // Called after a cell of the field changed value (any path: SetValue, SetValueAt), with
    // the visible row. Replaces an earlier handler of that field; an empty function removes it.
    using FieldChangeHandler = std::function<void(TSWDataSet& ds, int row, int col)>;
    bool SetOnFieldChange(const QString& field, FieldChangeHandler handler);
    // Called after every block read from the select (see Open), with this dataset.
    using FetchHandler = std::function<void(TSWDataSet& ds)>;
    void SetAfterFetch(FetchHandler handler) { FAfterFetch = std::move(handler); }

    // Physical storage size (rows ever appended since open, deleted included) and an
    // estimate of the heap bytes held, for benchmarks.
    int StorageRows() const { return static_cast<int>(FPhysCount); }
    size_t MemoryBytes() const;

    // Fast bulk copy used by CloneRecord(Set): appends a row (posting a pending one) and
    // fills each field of ours from the same-named field of src's visible row srcRow; fields
    // src lacks stay NULL. Posts. False on failure (the new row is cancelled).
    bool AppendCopyOf(const TSWDataSet& src, int srcRow);
    // The column map used by AppendCopyOf: for each of our columns, src's column or -1.
    std::vector<int> ColumnMapFrom(const TSWDataSet& src) const;
    bool AppendCopyOf(const TSWDataSet& src, int srcRow, const std::vector<int>& map);
    // Appends copies of every visible row of src (reading all its blocks) in one go; returns
    // how many were appended. Views see one insertion (or one reset while disabled).
    int AppendRowsOf(TSWDataSet& src);
    // Appends copies of src's visible rows at the positions given, in that order, column by
    // column; map as for AppendCopyOf. Field handlers are called for the cells written, the
    // cursor stays. The count appended, or -1 (a bad row or map; nothing changes).
    int AppendRowsOf(const TSWDataSet& src, const std::vector<int>& srcRows,
                     const std::vector<int>& map);
    // Every NULL cell of a column among the visible rows takes the value, as SetValueAt
    // writes it. The count written, or -1 for a bad column or value.
    int FillNulls(int col, const QVariant& value);
    // Moves every row src holds (visible or not, reading its blocks first) into this set,
    // which must hold no row and have src's field types in the same order; src is left
    // empty with its fields. No cell is copied. The count moved, or -1 (nothing changes).
    int TakeRowsOf(TSWDataSet& src);

Q_SIGNALS:
    // Structural changes, for item models (not emitted while controls are disabled).
    void AboutToReset();
    void Reset();
    void RowsAboutToBeInserted(int first, int last);
    void RowsInserted();
    void RowsAboutToBeRemoved(int first, int last);
    void RowsRemoved();
    void RowsChanged(int first, int last);
    void CurrentRowChanged(int row);
    void StateChanged(TSWDataSetState state);

private:
    struct Column;
    struct Index;
    struct Cell {
        bool null = true;
        int64_t i = 0;
        double d = 0;
        QString t;
        QByteArray b;
    };
    friend class TSWFilter;
    friend class TSWConnection;

    // storage
    void SetupFields(const std::vector<TSWFieldDef>& fields);
    void ClearStorage();
    uint32_t PhysOf(int row) const; // UINT32_MAX when out of range
    uint32_t CurPhys() const;
    bool CellNull(uint32_t phys, int col) const;
    int64_t CellInt(uint32_t phys, int col) const;
    double CellReal(uint32_t phys, int col) const;
    // Decoded into one buffer per column: valid until the next CellText of that column.
    const QString& CellText(uint32_t phys, int col) const;
    // The text cell's UTF-8, valid until the next write to the dataset.
    QByteArrayView CellUtf8(uint32_t phys, int col) const;
    QVariant CellValue(uint32_t phys, int col) const;
    Cell ReadCell(uint32_t phys, int col) const;
    bool SameCell(uint32_t phys, int col, const Cell& v) const;
    void WriteCell(uint32_t phys, int col, const Cell& v);
    bool StoreCell(uint32_t phys, int col, const Cell& v);
    bool SetCurrentCell(int col, const Cell& v);
    bool Convert(int col, const QVariant& in, Cell& out) const;
    uint32_t NewPhysRow();
    void RemoveRow(uint32_t phys);
    Index* IndexFor(int col) const;
    void IndexAdd(int col, uint32_t phys) const;
    void IndexRemove(int col, uint32_t phys) const;
    void IndexAddRow(uint32_t phys);
    void IndexDropRow(uint32_t phys);
    template <typename F> bool EachMatch(int col, const QVariant& value, F&& f) const;

    // fetching
    int ReadBlock(int rows);
    bool FetchNextBlock();
    void ReadRow(sqlite3_stmt* stmt);
    void FinishStmt();

    // view
    bool Passes(uint32_t phys) const;
    void HideIfFailing(uint32_t phys);
    // Appends copies of src's physical rows (every one of them when whole, into no row).
    void AppendPhysRows(const TSWDataSet& src, const std::vector<int>& map,
                        const std::vector<uint32_t>& rows, bool whole);
    void CallHandlersFrom(uint32_t first, const std::vector<int>& map);
    void RebuildViewRows();
    void ResetView();
    int ViewPos(uint32_t phys) const; // -1 when not visible
    void SetCurrentRaw(int pos, bool eof);
    void SetCurrent(int pos, bool eof);
    void PostPending();
    void MasterMoved();
    void ComputeMasterKey();
    void NotifyDetails();
    void Unlink();
    QVariant MasterKeyVariant() const;
    void BeginReset();
    void EndReset();
    void BeginStructure(int first, int last, bool insert);
    void EndStructure(bool insert);
    void ValueChanged(int row);

    TSWConnection* FConnection = nullptr;
    QStringList FKeyFields;
    QString FSql;
    QVariantList FParams;
    int FFetchBlock = DefaultFetchBlock;
    bool FFetchAll = false;
    bool FReadOnly = false;
    QString FLastError;

    TSWDataSetState FState = TSWDataSetState::Inactive;
    std::vector<TSWFieldDef> FFields;
    QHash<QString, int> FFieldExact;
    QHash<QString, int> FFieldLower;
    std::vector<std::unique_ptr<Column>> FColumns;
    mutable std::vector<std::unique_ptr<Index>> FIndexes; // per column, built on demand
    std::vector<uint8_t> FDeleted;                        // per physical row
    uint32_t FPhysCount = 0;
    uint64_t FGeneration = 0;

    sqlite3_stmt* FStmt = nullptr;
    bool FRowReady = false; // FStmt stands on a row not read yet
    int FTotal = 0;
    int FFetchedCount = 0;
    FetchHandler FAfterFetch;

    // Visible rows as physical row numbers, ascending (rows are only ever appended).
    std::vector<uint32_t> FView;
    int FCur = -1;
    bool FEof = true;
    bool FBof = true;
    bool FForceCurrent = false;

    // pending row (Insert/Edit) and the old values of the cells changed by an Edit
    uint32_t FPendingRow = UINT32_MAX;
    std::vector<std::pair<int, Cell>> FBackup;

    QString FFilterText;
    std::unique_ptr<TSWFilter> FFilter;
    bool FFiltered = false;

    TSWDataSet* FMaster = nullptr;
    QString FMasterName;
    QString FDetailName;
    int FMasterCol = -1;
    int FDetailCol = -1;
    Cell FMasterKey;
    std::vector<TSWDataSet*> FDetails; // datasets that follow our current row
    bool FMasterDirty = false;

    int FDisableCount = 0;
    bool FDirtyStructure = false;
    bool FAppendsAsInsertion = false;
    int FAppendFirst = -1; // first row appended while disabled, not yet announced
    int FDirtyFirst = -1;
    int FDirtyLast = -1;
    int FCurAtDisable = -1;
    uint32_t FPhysAtDisable = UINT32_MAX;

    std::vector<FieldChangeHandler> FFieldHandlers; // per column
};
