#include "store/datasetmodel.h"

#include "store/swdataset.h"

TSWDataSetModel::TSWDataSetModel(TSWDataSet* dataset, QObject* parent)
    : QAbstractTableModel(parent) {
    SetDataSet(dataset);
}

TSWDataSetModel::~TSWDataSetModel() = default;

void TSWDataSetModel::SetDataSet(TSWDataSet* dataset) {
    beginResetModel();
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
    connect(ds, &TSWDataSet::RowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(ds, &TSWDataSet::RowsInserted, this, [this] {
        FRows = FData ? FData->LoadedCount() : 0;
        endInsertRows();
    });
    connect(ds, &TSWDataSet::RowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(ds, &TSWDataSet::RowsRemoved, this, [this] {
        FRows = FData ? FData->LoadedCount() : 0;
        endRemoveRows();
    });
    connect(ds, &TSWDataSet::RowsChanged, this, [this](int first, int last) {
        if (FCols.empty() || first > last)
            return;
        Q_EMIT dataChanged(index(first, 0), index(last, static_cast<int>(FCols.size()) - 1));
    });
    connect(ds, &TSWDataSet::CurrentRowChanged, this, &TSWDataSetModel::CurrentRowChanged);
    connect(ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        FCols.clear();
        FRows = 0;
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
}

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
    return FData ? FData->RecNo() : -1;
}

bool TSWDataSetModel::SetCurrentRow(int row) {
    return FData && FData->MoveTo(row);
}

int TSWDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRows;
}

int TSWDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FCols.size());
}

QVariant TSWDataSetModel::data(const QModelIndex& index, int role) const {
    const int col = FieldOfColumn(index.column());
    // Rows beyond what the dataset holds now (views repainting mid-change) read as empty.
    if (!FData || col < 0 || index.row() < 0 || index.row() >= FData->LoadedCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (col == FTickCol)
            return {};
        return FData->DisplayText(index.row(), col);
    case Qt::CheckStateRole:
        if (col != FTickCol)
            return {};
        return FData->Int64At(index.row(), col) == 1 ? Qt::Checked : Qt::Unchecked;
    case RawValueRole:
        return FData->ValueAt(index.row(), col);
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
