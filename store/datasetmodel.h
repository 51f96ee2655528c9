#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

class TSWDataSet;

// A table model over a dataset, so a QTableView shows the dataset without copying it. Cells are
// read-only: the tick column is changed by the model objects (SelectRow / SelectAll), which
// write the dataset; the view follows through the dataset's signals. Structural changes made
// while the dataset's controls are disabled arrive as one reset.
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

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // The dataset's cursor moved (row -1: no current row).
    void CurrentRowChanged(int row);

private:
    void Rebuild();
    void Attach();
    void Detach();

    QPointer<TSWDataSet> FData;
    QStringList FWanted;
    QStringList FWantedCaptions;
    std::vector<int> FCols; // dataset column per model column
    QStringList FCaptions;
    QString FTickName = QStringLiteral("check");
    int FTickCol = -1;
    int FRows = 0; // rows the views were told about
    bool FInReset = false;
};
