#include "store/datasetmodel.h"

#include "store/swdataset.h"

#include <algorithm>

TSWDataSetModel::TSWDataSetModel(TSWDataSet* dataset, QObject* parent)
    : QAbstractTableModel(parent) {
    SetDataSet(dataset);
}

TSWDataSetModel::~TSWDataSetModel() = default;

void TSWDataSetModel::SetDataSet(TSWDataSet* dataset) {
    beginResetModel();
    // Detach works on the old FData and must run before the pointer changes. It also keeps a
    // dataset that is set twice from being connected twice.
    Detach();
    FData = dataset;
    Attach();
    Rebuild();
    endResetModel();
}

void TSWDataSetModel::Attach() {
    if (!FData)
        return;
    TSWDataSet* ds = FData.data();
    connect(ds, &TSWDataSet::AboutToReset, this, [this] {
        // Repeated announcements open one model reset; FInReset lets the Reset handler know
        // whether it still has to open one itself.
        if (!FInReset) {
            FInReset = true;
            beginResetModel();
        }
    });
    connect(ds, &TSWDataSet::Reset, this, [this] {
        if (!FInReset)
            beginResetModel();
        Rebuild();
        FInReset = false;
        endResetModel();
    });
    connect(ds, &TSWDataSet::RowsAboutToBeInserted, this, [this](int first, int last) {
        FPendingFirst = first;
        FPendingLast = last;
        // Unsorted rows appear where the dataset puts them and can be announced now. In a sorted
        // model their places depend on values not yet there, so just the range is noted.
        if (!Sorted())
            beginInsertRows(QModelIndex(), first, last);
    });
    connect(ds, &TSWDataSet::RowsInserted, this, [this] {
        if (Sorted()) {
            OnInserted(FPendingFirst, FPendingLast);
            return;
        }
        // The count is raised before endInsertRows, because views ask for rowCount while handling
        // it.
        FRows = FData ? FData->LoadedCount() : 0;
        endInsertRows();
    });
    connect(ds, &TSWDataSet::RowsAboutToBeRemoved, this, [this](int first, int last) {
        FPendingFirst = first;
        FPendingLast = last;
        if (Sorted())
            OnAboutToRemove(first, last);
        else
            beginRemoveRows(QModelIndex(), first, last);
    });
    connect(ds, &TSWDataSet::RowsRemoved, this, [this] {
        if (Sorted()) {
            OnRemoved(FPendingFirst, FPendingLast);
            return;
        }
        FRows = FData ? FData->LoadedCount() : 0;
        endRemoveRows();
    });
    connect(ds, &TSWDataSet::RowsChanged, this, [this](int first, int last) {
        // Without columns the last column would be -1 and the index invalid.
        if (FCols.empty() || first > last)
            return;
        if (Sorted()) {
            OnChanged(first, last);
            return;
        }
        Q_EMIT dataChanged(index(first, 0), index(last, static_cast<int>(FCols.size()) - 1));
    });
    connect(ds, &TSWDataSet::CurrentRowChanged, this,
            [this](int row) { Q_EMIT CurrentRowChanged(row < 0 ? -1 : ModelRow(row)); });
    // QPointer is already null when destroyed arrives, so the handler empties the state itself and
    // does not touch the dataset.
    connect(ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        FCols.clear();
        FRows = 0;
        FKeys.Clear();
        FOrder.clear();
        FPos.clear();
        endResetModel();
    });
}

void TSWDataSetModel::Detach() {
    if (FData)
        disconnect(FData.data(), nullptr, this, nullptr);
}

void TSWDataSetModel::SetColumns(const QStringList& fields, const QStringList& captions) {
    beginResetModel();
    FWanted = fields;
    FWantedCaptions = captions;
    Rebuild();
    endResetModel();
}

void TSWDataSetModel::SetTickField(const QString& field) {
    beginResetModel();
    FTickName = field;
    Rebuild();
    endResetModel();
}

// Call this between beginResetModel and endResetModel: it replaces columns, rows and order without
// telling the views. Fields are kept by name and looked up again here, so columns may be set
// before the dataset is open.
void TSWDataSetModel::Rebuild() {
    FCols.clear();
    FCaptions.clear();
    FTickCol = -1;
    FRows = 0;
    if (!FData || !FData->Active())
        return;
    if (FWanted.isEmpty()) {
        for (int c = 0; c < FData->FieldCount(); ++c) {
            FCols.push_back(c);
            FCaptions << FData->Field(c).name;
        }
    } else {
        // Captions go by the place in the wanted list, not by the resulting column: if B is
        // missing from A, B, C, then C still gets the third caption.
        for (qsizetype i = 0; i < FWanted.size(); ++i) {
            const int c = FData->FieldIndex(FWanted.at(i));
            if (c < 0)
                continue;
            FCols.push_back(c);
            FCaptions << (i < FWantedCaptions.size() ? FWantedCaptions.at(i)
                                                     : FData->Field(c).name);
        }
    }
    FTickCol = FTickName.isEmpty() ? -1 : FData->FieldIndex(FTickName);
    FRows = FData->LoadedCount();
    // The sort field is looked up by name because its number may differ after a new load. If it is
    // missing, the rows stay in dataset order, but FSortField is kept and applies again once the
    // field returns.
    const int sortCol = FSortField.isEmpty() ? -1 : FData->FieldIndex(FSortField);
    if (sortCol >= 0)
        FKeys.Build(*FData, sortCol, FSortKinds.value(FSortField.toLower(), TSortKind::Auto));
    else
        FKeys.Clear();
    BuildOrder();
}

// ---- sorting ---------------------------------------------------------------------------------

void TSWDataSetModel::BuildOrder() {
    FOrder.clear();
    FPos.clear();
    if (!Sorted())
        return;
    // FPos is the inverse of FOrder: an order of 2, 0, 1 gives positions 1, 2, 0, so dataset row 2
    // stands at model row 0.
    FOrder = FKeys.SortedRows(FSortOrder == Qt::DescendingOrder);
    FPos.assign(FOrder.size(), -1);
    for (size_t m = 0; m < FOrder.size(); ++m)
        FPos[static_cast<size_t>(FOrder[m])] = static_cast<int>(m);
    FRows = static_cast<int>(FOrder.size());
}

// Persistent indexes are remembered by dataset row, then pointed at the model row that shows the
// same record after the change. If model row 0 showed dataset row 2 and the new order is 0, 1, 2,
// its index moves to model row 2. The change may reorder rows but not add or drop them, since a
// layout signal does not announce that.
void TSWDataSetModel::Relayout(const std::function<void()>& change) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The list is taken after the signal because views may create persistent indexes in answer to
    // it.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rows; // dataset row of each persistent index
    rows.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& i : before)
        rows.push_back(DataRow(i.row()));
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int m = ModelRow(rows[static_cast<size_t>(i)]);
        after.append(m < 0 ? QModelIndex() : index(m, before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TSWDataSetModel::sort(int column, Qt::SortOrder order) {
    const int col = FieldOfColumn(column);
    const QString field = col >= 0 ? FData->Field(col).name : QString();
    Relayout([&] {
        // The second click on a title only turns the order round: the keys stay.
        const bool sameKeys = Sorted() && col >= 0 && FKeys.Column() == col &&
                              FKeys.Size() == (FData ? FData->LoadedCount() : 0);
        // BuildOrder reads FSortOrder, so the new direction is stored first. A column outside the
        // range gives an empty field, which ends the sort.
        FSortField = field;
        FSortOrder = order;
        if (col < 0)
            FKeys.Clear();
        else if (!sameKeys)
            FKeys.Build(*FData, col, FSortKinds.value(field.toLower(), TSortKind::Auto));
        BuildOrder();
        // BuildOrder leaves FRows alone when there is no sort, so the count is taken from the
        // dataset.
        if (!Sorted())
            FRows = FData ? FData->LoadedCount() : 0;
    });
}

void TSWDataSetModel::Resort() {
    Relayout([this] { BuildOrder(); });
}

// Gives -1 also when the sort field is not among the shown columns, although the rows may still be
// in its order.
int TSWDataSetModel::SortColumn() const {
    return FSortField.isEmpty() ? -1 : ColumnOfField(FSortField);
}

void TSWDataSetModel::SetSortKind(const QString& field, TSortKind kind) {
    // The kind is remembered for a field not sorted now and used when its keys are next built.
    FSortKinds.insert(field.toLower(), kind);
    if (FData && Sorted() && field.compare(FSortField, Qt::CaseInsensitive) == 0)
        Relayout([&] {
            FKeys.Build(*FData, FKeys.Column(), kind);
            BuildOrder();
        });
}

TSortKind TSWDataSetModel::SortKindOf(int column) const {
    const int col = FieldOfColumn(column);
    if (col < 0)
        return TSortKind::Auto;
    if (Sorted() && col == FKeys.Column())
        return FKeys.Kind();
    return FSortKinds.value(FData->Field(col).name.toLower(), TSortKind::Auto);
}

int TSWDataSetModel::DataRow(int modelRow) const {
    if (modelRow < 0)
        return -1;
    // Unsorted, the number passes through without an upper check, so callers compare it with
    // LoadedCount, as data does.
    if (!Sorted())
        return modelRow;
    return static_cast<size_t>(modelRow) < FOrder.size() ? FOrder[static_cast<size_t>(modelRow)]
                                                         : -1;
}

int TSWDataSetModel::ModelRow(int dataRow) const {
    if (dataRow < 0)
        return -1;
    if (!Sorted())
        return dataRow;
    return static_cast<size_t>(dataRow) < FPos.size() ? FPos[static_cast<size_t>(dataRow)] : -1;
}

// Rows the dataset inserted go to their places one by one.
void TSWDataSetModel::OnInserted(int first, int last) {
    if (!FData || first < 0 || last < first)
        return;
    const int count = last - first + 1;
    for (int& r : FOrder)
        if (r >= first)
            r += count;
    FKeys.Insert(*FData, first, count);
    FPos.assign(FOrder.size() + static_cast<size_t>(count), -1);
    for (size_t m = 0; m < FOrder.size(); ++m)
        FPos[static_cast<size_t>(FOrder[m])] = static_cast<int>(m);
    const bool desc = FSortOrder == Qt::DescendingOrder;
    if (count > 16) {
        // A block of rows: in at the end, then sorted among themselves and merged into the
        // sorted rows (one pass) rather than a place each or a whole re-sort.
        beginInsertRows(QModelIndex(), FRows, FRows + count - 1);
        for (int r = first; r <= last; ++r) {
            FPos[static_cast<size_t>(r)] = static_cast<int>(FOrder.size());
            FOrder.push_back(r);
        }
        FRows = static_cast<int>(FOrder.size());
        endInsertRows();
        Relayout([&] {
            const auto before = [&](int a, int b) { return FKeys.Before(a, b, desc); };
            const auto mid = FOrder.end() - count;
            std::sort(mid, FOrder.end(), before);
            std::inplace_merge(FOrder.begin(), mid, FOrder.end(), before);
            for (size_t m = 0; m < FOrder.size(); ++m)
                FPos[static_cast<size_t>(FOrder[m])] = static_cast<int>(m);
        });
        return;
    }
    for (int r = first; r <= last; ++r) {
        const auto at = std::lower_bound(FOrder.begin(), FOrder.end(), r, [&](int x, int row) {
            return FKeys.Before(x, row, desc);
        });
        const int pos = static_cast<int>(at - FOrder.begin());
        beginInsertRows(QModelIndex(), pos, pos);
        FOrder.insert(at, r);
        for (size_t m = static_cast<size_t>(pos); m < FOrder.size(); ++m)
            FPos[static_cast<size_t>(FOrder[m])] = static_cast<int>(m);
        FRows = static_cast<int>(FOrder.size());
        endInsertRows();
    }
}

// Before the dataset drops rows: they leave the model one by one, still readable.
void TSWDataSetModel::OnAboutToRemove(int first, int last) {
    std::vector<int> positions;
    for (int r = first; r <= last; ++r) {
        const int m = ModelRow(r);
        if (m >= 0)
            positions.push_back(m);
    }
    // Working from the back keeps the remaining places valid: with 2 and 5 to go, removing 2 first
    // would turn 5 into 4.
    std::sort(positions.rbegin(), positions.rend());
    for (int pos : positions) {
        beginRemoveRows(QModelIndex(), pos, pos);
        FPos[static_cast<size_t>(FOrder[static_cast<size_t>(pos)])] = -1;
        // The other entries keep their dataset numbers, because the dataset still holds the rows;
        // OnRemoved renumbers them afterwards.
        FOrder.erase(FOrder.begin() + pos);
        for (size_t m = static_cast<size_t>(pos); m < FOrder.size(); ++m)
            FPos[static_cast<size_t>(FOrder[m])] = static_cast<int>(m);
        FRows = static_cast<int>(FOrder.size());
        endRemoveRows();
    }
}

// After: the dataset rows behind the removed ones moved up.
void TSWDataSetModel::OnRemoved(int first, int last) {
    if (first < 0 || last < first)
        return;
    const int count = last - first + 1;
    // After rows 3 and 4 are gone, entry 6 becomes 4. The views were told earlier and no model row
    // moves here, so no signal is sent.
    for (int& r : FOrder)
        if (r > last)
            r -= count;
    FKeys.Remove(first, count);
    FPos.assign(FOrder.size(), -1);
    for (size_t m = 0; m < FOrder.size(); ++m)
        FPos[static_cast<size_t>(FOrder[m])] = static_cast<int>(m);
}

void TSWDataSetModel::OnChanged(int first, int last) {
    if (!FData)
        return;
    // Rows beyond the stored keys have nothing to update, so the range is cut to what FKeys holds.
    last = std::min(last, FKeys.Size() - 1);
    std::vector<int> moved;
    for (int r = first; r <= last; ++r)
        if (FKeys.Update(*FData, r))
            moved.push_back(r);
    // A few rows move to their new places; many at once re-sort the whole list.
    if (moved.size() > 16) {
        Resort();
    } else {
        for (int r : moved)
            MoveToPlace(r);
    }
    if (FRows == 0)
        return;
    // Reported after the moves, so the places are the new ones. Changed rows at 2 and 9 give one
    // range from 2 to 9, which repaints the unchanged rows between them too.
    int lo = FRows - 1, hi = 0;
    if (last - first + 1 >= FRows) {
        lo = 0;
        hi = FRows - 1;
    } else {
        for (int r = first; r <= last; ++r) {
            const int m = ModelRow(r);
            if (m < 0)
                continue;
            lo = std::min(lo, m);
            hi = std::max(hi, m);
        }
    }
    if (lo <= hi)
        Q_EMIT dataChanged(index(lo, 0), index(hi, static_cast<int>(FCols.size()) - 1));
}

// Comparing with the two neighbours decides whether the row moves up, down or not at all, so a
// changed value that still fits causes no signal.
void TSWDataSetModel::MoveToPlace(int dataRow) {
    const int from = ModelRow(dataRow);
    const int n = static_cast<int>(FOrder.size());
    if (from < 0)
        return;
    const bool desc = FSortOrder == Qt::DescendingOrder;
    const auto before = [&](int x, int row) { return FKeys.Before(x, row, desc); };
    int dest = -1; // in the list as it is before the move
    if (from > 0 && FKeys.Before(dataRow, FOrder[static_cast<size_t>(from - 1)], desc))
        dest = static_cast<int>(
            std::lower_bound(FOrder.begin(), FOrder.begin() + from, dataRow, before) -
            FOrder.begin());
    else if (from + 1 < n && FKeys.Before(FOrder[static_cast<size_t>(from + 1)], dataRow, desc))
        dest = static_cast<int>(
            std::lower_bound(FOrder.begin() + from + 1, FOrder.end(), dataRow, before) -
            FOrder.begin());
    if (dest < 0)
        return;
    // Qt wants dest as the row to stand before, counted in the old list. If the first of keys 10,
    // 20, 30, 40 becomes 35, dest is 3 and the row ends at 2. The neighbour checks keep dest from
    // being from or from + 1, which beginMoveRows refuses.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), dest);
    const auto b = FOrder.begin();
    if (dest < from)
        std::rotate(b + dest, b + from, b + from + 1);
    else
        std::rotate(b + from, b + from + 1, b + dest);
    // A move to the very end has dest equal to n, one past the last place, hence the limit.
    const int lo = std::min(from, dest), hi = std::min(n - 1, std::max(from, dest));
    for (int m = lo; m <= hi; ++m)
        FPos[static_cast<size_t>(FOrder[static_cast<size_t>(m)])] = m;
    endMoveRows();
}

// FCols is empty without an open dataset, so a result of 0 or more also tells sort and headerData
// that FData can be used.
int TSWDataSetModel::FieldOfColumn(int column) const {
    return column >= 0 && static_cast<size_t>(column) < FCols.size()
               ? FCols[static_cast<size_t>(column)]
               : -1;
}

int TSWDataSetModel::ColumnOfField(const QString& field) const {
    if (!FData)
        return -1;
    const int f = FData->FieldIndex(field);
    for (size_t i = 0; i < FCols.size(); ++i)
        if (FCols[i] == f)
            return static_cast<int>(i);
    return -1;
}

int TSWDataSetModel::CurrentRow() const {
    return FData ? ModelRow(FData->RecNo()) : -1;
}

bool TSWDataSetModel::SetCurrentRow(int row) {
    const int r = DataRow(row);
    return FData && r >= 0 && FData->MoveTo(r);
}

// Returns the announced count, not the dataset's: during an insertion the dataset is already ahead
// of the views.
int TSWDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRows;
}

int TSWDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FCols.size());
}

QVariant TSWDataSetModel::data(const QModelIndex& index, int role) const {
    const int col = FieldOfColumn(index.column());
    const int row = DataRow(index.row());
    // Rows beyond what the dataset holds now (views repainting mid-change) read as empty.
    if (!FData || col < 0 || row < 0 || row >= FData->LoadedCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The tick field shows as a check box without text, and a value other than 1 reads as
        // unchecked.
        if (col == FTickCol)
            return {};
        return FData->DisplayText(row, col);
    case Qt::CheckStateRole:
        if (col != FTickCol)
            return {};
        return FData->Int64At(row, col) == 1 ? Qt::Checked : Qt::Unchecked;
    case RawValueRole:
        return FData->ValueAt(row, col);
    case FieldNameRole:
        return FData->Field(col).name;
    case Qt::TextAlignmentRole: {
        const TSWFieldType t = FData->Field(col).type;
        if (t == TSWFieldType::Integer || t == TSWFieldType::Real)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    }
    default:
        return {};
    }
}

QVariant TSWDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers number the model rows from 1, so they stay in sequence under a sort.
    if (orientation != Qt::Horizontal)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    const int col = FieldOfColumn(section);
    if (col < 0)
        return {};
    if (role == Qt::DisplayRole)
        return FCaptions.value(section);
    if (role == FieldNameRole)
        return FData->Field(col).name;
    return {};
}

Qt::ItemFlags TSWDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Neither editable nor user-checkable, so a click on the check box does not write through the
    // model.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
