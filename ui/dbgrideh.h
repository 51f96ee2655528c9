#pragma once

#include "store/export/listcolumn.h"

#include <QHeaderView>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <functional>

class QKeyEvent;
class TImageList;
class TSWDataSet;
class TSWDataSetModel;

// One column of a data grid: the field it shows, its title and width, for picture columns
// the image list whose picture number is the field's value, and what it holds (how an
// export writes it).
struct TGridColumn {
    QString FieldName;
    QString Title;
    int Width = 100;
    const TImageList* Images = nullptr;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    TColumnKind Kind = TColumnKind::Text;
};

// The header of a grid: the tick column's title is a button that shows image 0 or 1.
class TGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TGridHeader(QWidget* parent = nullptr);
    void SetTitleButton(int section, const TImageList* images);
    int TitleButtonSection() const { return FSection; }
    int TitleImage() const { return FImage; }
    void SetTitleImage(int index);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int FSection = -1;
    int FImage = 0;
    const TImageList* FImages = nullptr;
};

// The data grid of every list screen: a read-only table over a dataset (through the store's
// item model) with whole-row selection, alternate row colours, 22-pixel rows, picture
// columns, a tick column toggled by a click, and an optional detail panel that shows another
// dataset under the current row. Rows are never measured one by one, so 100,000 rows scroll
// as smoothly as ten.
//
// A click on a column title sorts by it, a second one turns the order round (the tick title
// stays the tick-all button). Sorting orders the grid's rows only: the dataset keeps its
// order, and the row numbers the grid hands out (tick handler, TickToggled) are dataset rows.
class TDBGridEh : public QTableView {
    Q_OBJECT
public:
    static constexpr int RowHeight = 22;

    explicit TDBGridEh(QWidget* parent = nullptr);
    ~TDBGridEh() override;

    void SetDataSet(TSWDataSet* dataset);
    TSWDataSet* DataSet() const;
    TSWDataSetModel* DataModel() const { return FModel; }

    void SetColumns(const QList<TGridColumn>& columns);
    const QList<TGridColumn>& Columns() const { return FColumns; }
    TGridColumn* Column(int index);
    // The order the columns are shown in, by field name (the user's moves change it); kept
    // when the data is loaded again. Fields it lacks follow in their own order.
    void SetVisualOrder(const QStringList& fields);
    QStringList VisualOrder() const;

    // The tick column (field "check" by default) and the images of its cells and title.
    void SetTickField(const QString& field, const TImageList* images);
    QString TickField() const { return FTickField; }
    int TitleImage() const;
    void SetTitleImage(int index);

    // Screens whose model counts the ticks take over what a tick click does; without a handler
    // the grid writes the tick field itself. A handler may move the dataset's cursor to the
    // row it ticks: the grid puts it back, so a tick never moves the current row.
    using TRowHandler = std::function<void(int row)>;
    void SetTickHandler(TRowHandler handler) { FTickHandler = std::move(handler); }
    using TTitleHandler = std::function<void(bool tickAll)>;
    void SetTitleHandler(TTitleHandler handler) { FTitleHandler = std::move(handler); }

    // Flips the tick of a grid row (what a click on the tick column does).
    void ToggleRow(int row);

    // Sorting by a column's title (column -1: the dataset's order), as a title click does.
    void SortByColumn(int column, Qt::SortOrder order);
    int SortColumn() const;
    Qt::SortOrder SortOrder() const;
    // A grid row's dataset row and back (-1 when none); the same without a sort.
    int DataRow(int gridRow) const;
    int GridRow(int dataRow) const;
    // A click on the tick title: flips the title image and ticks or unticks every row.
    void ClickTickTitle();

    // The detail panel: a grid (owned by this one) that shows its own dataset under the
    // current row. Height 0 hides it.
    TDBGridEh* DetailGrid();
    void SetDetailHeight(int height);
    int DetailHeight() const { return FDetailHeight; }

    // Titles of columns shown or hidden (the detail grid has none).
    void SetTitlesVisible(bool visible);

    // The tooltip of a cell as wide as cellWidth: a picture's name, or a cut text whole;
    // empty when the cell shows all it holds.
    QString CellTip(const QModelIndex& index, int cellWidth) const;
    // The keys that open a grid's right-click menu: the Menu key and Shift+F10.
    static bool ContextMenuKey(const QKeyEvent* event);
    // Rows whose `greyField` is not 0 are drawn greyed; a row's tooltip is its `tipField`
    // text (none when empty). Empty names: no such rows.
    void SetRowHints(const QString& greyField, const QString& tipField);
    // For a grid row (after sorting).
    bool RowGreyed(int gridRow) const;
    QString RowToolTip(int gridRow) const;

Q_SIGNALS:
    void TickToggled(int row, bool ticked);
    void TickTitleClicked(bool tickAll);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    int TickColumn() const;
    void PlaceDetail();
    void CollapseDetail();
    void ApplyColumnWidths();
    void TitleClicked(int section);
    void ShowSortIndicator();

    TSWDataSetModel* FModel = nullptr;
    TGridHeader* FHeader = nullptr;
    QStringList FVisualOrder;
    bool FApplying = false;
    QList<TGridColumn> FColumns;
    QString FTickField = QStringLiteral("check");
    const TImageList* FTickImages = nullptr;
    TRowHandler FTickHandler;
    TTitleHandler FTitleHandler;
    TDBGridEh* FDetail = nullptr;
    int FDetailHeight = 0;
    int FDetailRow = -1;
    bool FTickPress = false; // the press being held ticked a row
    bool FKeyMenu = false;   // the last key opened the menu
    QString FGreyField;
    QString FTipField;
};

namespace TSWSystem {
// The first column of the grid whose field name equals `colName` ignoring case, or null.
TGridColumn* GetDBGridEhColumn(TDBGridEh* sender, const QString& colName);
} // namespace TSWSystem
