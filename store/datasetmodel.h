#pragma once

#include "store/rowsort.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

class TSWDataSet;

// A table model over a dataset, so a QTableView shows the dataset without copying it. Cells are
// read-only: the tick column is changed by the model objects (SelectRow / SelectAll), which
// write the dataset; the view follows through the dataset's signals. Structural changes made
// while the dataset's controls are disabled arrive as one reset, or rows appended then as one
// insertion when the dataset announces them so (SetAppendsAsInsertion).
//
// Sorting (sort) orders the model's rows by one column without touching the dataset: model
// row r shows dataset row DataRow(r). Without a sort the two are the same. The order is kept
// by field name through resets (a new load or filter), inserted rows and changed values.
class TSWDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Extra roles: the raw value (qint64 / double / QString, invalid for NULL) and the field
    // name of a column (header data).
    enum Role { RawValueRole = Qt::UserRole + 1, FieldNameRole };

    explicit TSWDataSetModel(TSWDataSet* dataset = nullptr, QObject* parent = nullptr);
    ~TSWDataSetModel() override;

    void SetDataSet(TSWDataSet* dataset);
    TSWDataSet* DataSet() const { return FData; }

    // The columns to show, by field name (missing fields are skipped), with their captions.
    // Empty: every field, captioned by its name.
    void SetColumns(const QStringList& fields, const QStringList& captions = {});
    // Field of a model column, -1 when none.
    int FieldOfColumn(int column) const;
    int ColumnOfField(const QString& field) const;
    // The field shown as a check box (Qt::CheckStateRole, 1 = checked); "check" by default.
    void SetTickField(const QString& field);

    // The dataset's current row as a model row (-1 when none) and moving it.
    int CurrentRow() const;
    bool SetCurrentRow(int row);

    // Sorts by a model column (-1: the dataset's own order). Stable in both directions.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The sorted column (-1 none) and its direction.
    int SortColumn() const;
    Qt::SortOrder SortOrder() const { return FSortOrder; }
    // How a field's values are ordered (Auto by default).
    void SetSortKind(const QString& field, TSortKind kind);
    TSortKind SortKindOf(int column) const;
    // Model row <-> dataset row (-1 when out of range).
    int DataRow(int modelRow) const;
    int ModelRow(int dataRow) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // The dataset's cursor moved: its model row (-1: no current row).
    void CurrentRowChanged(int row);

private:
    void Rebuild();
    void Attach();
    void Detach();
    bool Sorted() const { return FKeys.Column() >= 0; }
    void BuildOrder();
    void Resort();
    // A change of order with the views' persistent rows (current, selection) kept.
    void Relayout(const std::function<void()>& change);
    void OnInserted(int first, int last);
    void OnAboutToRemove(int first, int last);
    void OnRemoved(int first, int last);
    void OnChanged(int first, int last);
    void MoveToPlace(int dataRow);

    QPointer<TSWDataSet> FData;
    QStringList FWanted;
    QStringList FWantedCaptions;
    std::vector<int> FCols; // dataset column per model column
    QStringList FCaptions;
    QString FTickName = QStringLiteral("check");
    int FTickCol = -1;
    int FRows = 0; // rows the views were told about
    bool FInReset = false;

    QString FSortField; // kept across resets and datasets
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    QHash<QString, TSortKind> FSortKinds; // by lower-case field name
    TSortKeys FKeys;                      // of the sorted column, per dataset row
    std::vector<int> FOrder;              // dataset row per model row, when sorted
    std::vector<int> FPos;                // model row per dataset row, when sorted
    int FPendingFirst = -1;               // rows announced by the dataset, not yet there
    int FPendingLast = -1;
};
