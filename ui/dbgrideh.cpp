/*
 * Shows a dataset as a read-only table and turns clicks and keys on it into ticks, sorting and
 * cursor moves. The item model stands between the two: its current row and the view's current
 * index follow each other through CurrentRowChanged and currentChanged. Rows come in two
 * numberings, grid rows after sorting and dataset rows, and DataRow translates before values are
 * read or written. PlaceDetail fits one tall row and the panel under it to the model's current
 * row, and runs again after scrolls, resizes and model changes. The delegate asks the grid for
 * columns, greying and tips, and keeps laid-out texts for repainting.
 */
#include "ui/dbgrideh.h"

#include "store/datasetmodel.h"
#include "store/swdataset.h"
#include "ui/imagelist.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

// Paints every cell in the top 22 pixels of its row (the current row is taller while the
// detail panel is open), pictures from the column's image list, text elided.
class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TDBGridEh* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    // Takes one of three ways: a picture column gets its background from the style and the picture
    // on top, a plain text gets the style's cell without text and then DrawText, and anything else
    // is left to the style whole.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.rect.setHeight(qMin(opt.rect.height(), TDBGridEh::RowHeight));
        // initStyleOption sets this flag when the model reports a check state. Cleared, the style
        // draws no box, and PlainText can still accept the cell.
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        // Both text roles are set, so a greyed row stays grey while it is selected too.
        if (FGrid->RowGreyed(index.row()))
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::HighlightedText})
                opt.palette.setColor(role, QColor(150, 150, 150));
        const TGridColumn* column = FGrid->Column(index.column());
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        if (column == nullptr || column->Images == nullptr) {
            if (!PlainText(opt)) {
                style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
                return;
            }
            // The style paints the cell without its text; the text comes laid out already.
            const QString text = opt.text;
            // DrawText writes the text afterwards; left in the option, the style would draw it a
            // second time.
            opt.text.clear();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            DrawText(painter, opt, text, style, widget);
            return;
        }
        opt.text.clear();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        // The picture number comes from the raw value, not the display text. A cell without a
        // value counts as 0 and gets picture 0.
        const QVariant raw = index.data(TSWDataSetModel::RawValueRole);
        const QPixmap picture = column->Images->Image(raw.isValid() ? raw.toInt() : 0);
        if (picture.isNull())
            return;
        // The pixmap's size is in device pixels, the cell's in logical ones: a picture of 32 by 32
        // pixels with a ratio of 2 takes 16 by 16 here.
        const QSize size = (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize();
        const QRect target = QStyle::alignedRect(Qt::LeftToRight, column->Alignment, size,
                                                 opt.rect.adjusted(4, 0, -4, 0));
        painter->drawPixmap(target, picture);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(80, TDBGridEh::RowHeight);
    }

    // A picture says what it shows; a text cut to its cell shows whole; else the row's tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event == nullptr || event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // CellTip comes first, so the row's own tip shows only where the cell has nothing to add.
        // The width is that of the cell as the view laid it out.
        QString tip = FGrid->CellTip(index, option.rect.width());
        if (tip.isEmpty())
            tip = FGrid->RowToolTip(index.row());
        if (tip.isEmpty()) {
            // Takes away a tip left over from the cell the pointer was on before. Returning true
            // tells the view that the event is dealt with, so no default tip follows.
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
        return true;
    }

    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                     const QModelIndex&) override {
        return false; // ticks go through the grid, never through the model
    }

private:
    // A one-line text with no icon or check box: what the style would lay out each paint.
    static bool PlainText(const QStyleOptionViewItem& opt) {
        // Alternate only affects the background, which the style still paints. Any other feature,
        // such as an icon or word wrap, sends the cell down the style's own path.
        const auto plain = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::Alternate;
        return !opt.text.isEmpty() && (opt.features & ~plain) == 0 &&
               opt.textElideMode == Qt::ElideRight && !(opt.state & QStyle::State_Editing) &&
               !opt.text.contains(QChar::LineFeed);
    }

    // As the style draws a cell's text (margins, elision, alignment, colours), from a cache of
    // laid-out texts: the rows a grid shows are painted again and again.
    void DrawText(QPainter* painter, const QStyleOptionViewItem& opt, const QString& text,
                  const QStyle* style, const QWidget* widget) const {
        // CellTip computes the same margin to tell whether a text was cut; change both together,
        // or tips will appear for texts that fit or be missing for cut ones.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect box = opt.rect.adjusted(margin, 0, -margin, 0);
        if (box.width() <= 0)
            return;
        // The reference points into the cache, and the next call of LaidOut may clear or rehash
        // it. It is used within this paint only.
        const QStaticText& laid = LaidOut(text, box.width(), opt.font);
        // A disabled cell takes the disabled colours whether or not its window is active; only an
        // enabled one is divided into active and inactive.
        QPalette::ColorGroup cg =
            (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
            cg = QPalette::Inactive;
        painter->save();
        painter->setPen(opt.palette.color(
            cg, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        // Intersecting keeps the clip the view has already set, so a partly exposed cell does not
        // paint outside it.
        painter->setClipRect(box, Qt::IntersectClip);
        // Placed as the style places its text layout: the line across the whole box, the
        // text within it at a fractional offset.
        const QSizeF size = laid.size();
        const QRect line = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                               QSize(box.width(), int(size.height())), box);
        // Resolves left and right for the layout direction, so the tests below deal with the side
        // the text really goes to.
        const Qt::Alignment h = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
        // In a box 74 wide, a text of 50.5 starts 23.5 to the right when right-aligned and 11.75
        // when centred. Whole-pixel rectangles could not hold these offsets.
        qreal x = line.left();
        if (h & Qt::AlignRight)
            x += box.width() - size.width();
        else if (h & Qt::AlignHCenter)
            x += (box.width() - size.width()) / 2;
        painter->drawStaticText(QPointF(x, line.top()), laid);
        painter->restore();
    }

    // Returns the laid-out text for this text, width and font, making it on the first request. A
    // column being resized therefore adds an entry for each width painted.
    const QStaticText& LaidOut(const QString& text, int width, const QFont& font) const {
        // The key string is built again only when the font differs from that of the last call,
        // since cells painted in a row mostly share one.
        if (font != FFont || FFontKey.isEmpty()) {
            FFont = font;
            FFontKey = font.key();
        }
        const TCacheKey key{text, width, FFontKey};
        auto it = FCache.find(key);
        if (it != FCache.end())
            return *it;
        // The cache is emptied whole at 4096 entries rather than aged one by one; the cells on
        // screen fill it again at their next paint. This must come before the insert, whose result
        // is returned by reference.
        if (FCache.size() >= 4096)
            FCache.clear();
        const QFontMetrics metrics(font);
        QStaticText laid;
        laid.setTextFormat(Qt::PlainText);
        laid.setText(metrics.horizontalAdvance(text) <= width
                         ? text
                         : metrics.elidedText(text, Qt::ElideRight, width));
        // Lays the text out now, with the cell's font. DrawText asks for the size before it draws,
        // and without this step the size would not be measured with that font.
        laid.prepare(QTransform(), font);
        return *FCache.insert(key, laid);
    }

    struct TCacheKey {
        QString text;
        int width;
        QString font;
        bool operator==(const TCacheKey& o) const {
            return width == o.width && text == o.text && font == o.font;
        }
    };
    // Hashes the same three fields that operator== compares; a field added to one belongs in the
    // other, or equal keys may not be found.
    friend size_t qHash(const TCacheKey& k, size_t seed) {
        return qHashMulti(seed, k.text, k.width, k.font);
    }

    TDBGridEh* FGrid;
    // Mutable because paint is const and fills the cache while drawing.
    mutable QHash<TCacheKey, QStaticText> FCache;
    mutable QFont FFont;
    mutable QString FFontKey;
};

} // namespace

// A header made by hand is not clickable by default, unlike the one a table view creates for
// itself. Without clickable sections, sectionClicked would not arrive and neither sorting nor the
// tick title would work.
TGridHeader::TGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// The section is a logical index, so the button stays with its column when the user moves it.
// Section -1 or null images leave no button, and every title is drawn as text.
void TGridHeader::SetTitleButton(int section, const TImageList* images) {
    FSection = section;
    FImages = images;
    viewport()->update();
}

void TGridHeader::SetTitleImage(int index) {
    FImage = index;
    viewport()->update();
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (logicalIndex != FSection || FImages == nullptr) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The tick title is a button: its picture replaces the text.
    painter->save();
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.text.clear();
    // CE_HeaderSection draws the background and frame alone, with no label or sort arrow that
    // could lie under the picture.
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    painter->restore();
    const QPixmap picture = FImages->Image(FImage);
    if (!picture.isNull()) {
        const QSize size = (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize();
        painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, rect),
                            picture);
    }
}

TDBGridEh::TDBGridEh(QWidget* parent) : QTableView(parent) {
    FModel = new TSWDataSetModel(nullptr, this);
    FHeader = new TGridHeader(this);
    setHorizontalHeader(FHeader);
    setModel(FModel);
    // The view does not take ownership of a delegate; the grid passed as parent does.
    setItemDelegate(new TGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setShowGrid(true);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Tab leaves the grid for the next control; Ctrl+Tab moves between cells.
    setTabKeyNavigation(false);
    // Fixed row heights: the view never asks the rows for their size.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    verticalHeader()->setMinimumSectionSize(RowHeight);
    verticalHeader()->hide();
    FHeader->setSectionResizeMode(QHeaderView::Interactive);
    FHeader->setStretchLastSection(true);
    FHeader->setFixedHeight(RowHeight + 2);
    FHeader->setSortIndicatorShown(true);
    // What the user does to the columns outlives a reload of the data: widths into the
    // column descriptions (not the stretched last one's), moves into the visual order.
    connect(FHeader, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Sizes set by ApplyColumnWidths come back through this signal and are dropped. A size of
        // 0, which hiding a section reports, is not stored either, so the column keeps its last
        // real width.
        if (FApplying || logical < 0 || logical >= FColumns.size() || size <= 0)
            return;
        // The section that is last on screen is stretched to fill the view. Storing that width
        // would fix it to the window's size of the moment.
        if (FHeader->stretchLastSection() && FHeader->visualIndex(logical) == FHeader->count() - 1)
            return;
        FColumns[logical].Width = size;
    });
    connect(FHeader, &QHeaderView::sectionMoved, this, [this] {
        if (!FApplying)
            FVisualOrder = VisualOrder();
    });
    // Starts without an arrow: section -1 stands for the dataset's own order.
    FHeader->setSortIndicator(-1, Qt::AscendingOrder);
    connect(FHeader, &QHeaderView::sectionClicked, this, &TDBGridEh::TitleClicked);
    // The model's half of keeping the current row in step; currentChanged is the other. Each side
    // acts only on a differing row, which ends the round trip. The column is kept, and with no
    // current cell yet its -1 becomes 0.
    connect(FModel, &TSWDataSetModel::CurrentRowChanged, this, [this](int row) {
        if (row >= 0 && row != currentIndex().row())
            setCurrentIndex(FModel->index(row, qMax(0, currentIndex().column())));
        PlaceDetail();
    });
    // The view's own reset handling was connected by setModel above and so runs first. The widths
    // are applied to sections that already match the new columns.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        ApplyColumnWidths();
        FDetailRow = -1;
        PlaceDetail();
        ShowSortIndicator();
    });
    // Rows that move take their heights along: the open panel's row is closed first and
    // opened again where the current row is afterwards.
    connect(FModel, &QAbstractItemModel::layoutAboutToBeChanged, this, &TDBGridEh::CollapseDetail);
    connect(FModel, &QAbstractItemModel::rowsAboutToBeInserted, this, &TDBGridEh::CollapseDetail);
    connect(FModel, &QAbstractItemModel::rowsAboutToBeMoved, this, &TDBGridEh::CollapseDetail);
    // A reset keeps the rows' heights by position: the open panel's row, left tall, would be
    // an empty band.
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, &TDBGridEh::CollapseDetail);
    connect(FModel, &QAbstractItemModel::layoutChanged, this, [this] {
        PlaceDetail();
        ShowSortIndicator();
    });
    connect(FModel, &QAbstractItemModel::rowsInserted, this, &TDBGridEh::PlaceDetail);
    connect(FModel, &QAbstractItemModel::rowsMoved, this, &TDBGridEh::PlaceDetail);
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, [this] {
        FDetailRow = -1;
        PlaceDetail();
    });
}

// The model, header, delegate and detail grid are in the grid's object tree and are deleted with
// it. Image lists are held as plain pointers and are not deleted here, so their owner must keep
// them alive as long as the grid uses them.
TDBGridEh::~TDBGridEh() = default;

QString TDBGridEh::CellTip(const QModelIndex& index, int cellWidth) const {
    if (!index.isValid() || index.column() >= FColumns.size())
        return {};
    const TGridColumn& column = FColumns.at(index.column());
    // A picture column answers with the name of its image, with 0 for a missing value as in the
    // delegate, so the tip names the picture that was drawn.
    if (column.Images != nullptr) {
        const QVariant raw = index.data(TSWDataSetModel::RawValueRole);
        return column.Images->Name(raw.isValid() ? raw.toInt() : 0);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    // The delegate's text margins on either side (the style's focus frame plus one).
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    // With a focus margin of 2 the two sides take 6 pixels: in a cell 100 wide, a text of 94 fits
    // and gives no tip, and one of 95 is returned whole.
    if (fontMetrics().horizontalAdvance(text) <= cellWidth - margin)
        return {};
    return text;
}

bool TDBGridEh::ContextMenuKey(const QKeyEvent* event) {
    // The keypad flag says where a key sits, not what is held down, so it does not count. Other
    // modifiers do: Ctrl+Menu is not a menu key.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
           (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

void TDBGridEh::keyPressEvent(QKeyEvent* event) {
    if (ContextMenuKey(event)) {
        event->accept();
        // Set before the signal goes out, so viewportEvent can drop a menu request the platform
        // sends for the same key press.
        FKeyMenu = true;
        // The menu opens at the current row, as a right click there would.
        const QModelIndex current = currentIndex();
        // visualRect gives an invalid rectangle when there is no current cell, and the menu then
        // opens 8 pixels in from the viewport's top left corner.
        const QRect cell = current.isValid() ? visualRect(current) : QRect();
        const QPoint at = cell.isValid() ? QPoint(cell.left() + 8, cell.bottom())
                                         : viewport()->rect().topLeft() + QPoint(8, 8);
        if (contextMenuPolicy() == Qt::CustomContextMenu)
            Q_EMIT customContextMenuRequested(at);
        return;
    }
    FKeyMenu = false;
    // Shift is left out of the comparison because it chooses the direction: Ctrl+Tab goes forward,
    // Ctrl+Shift+Tab back. Platforms may report the latter as Backtab or as Tab with Shift, and
    // both are taken.
    const auto mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        mods == Qt::ControlModifier) {
        const bool back =
            event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        const QModelIndex next = moveCursor(back ? MovePrevious : MoveNext, event->modifiers());
        if (next.isValid())
            setCurrentIndex(next);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool TDBGridEh::viewportEvent(QEvent* event) {
    // A platform that also turns the menu key into a menu request opens it only once.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard &&
        FKeyMenu) {
        // One key press swallows one request; a later keyboard request without a key press seen
        // here goes through.
        FKeyMenu = false;
        event->accept();
        return true;
    }
    return QTableView::viewportEvent(event);
}

void TDBGridEh::SetDataSet(TSWDataSet* dataset) {
    FModel->SetDataSet(dataset);
    ApplyColumnWidths();
}

TSWDataSet* TDBGridEh::DataSet() const {
    return FModel->DataSet();
}

void TDBGridEh::SetColumns(const QList<TGridColumn>& columns) {
    QStringList fields, titles;
    for (const TGridColumn& c : columns) {
        fields.append(c.FieldName);
        titles.append(c.Title);
    }
    // The model decides which columns exist, so it is told first and FColumns is built from its
    // answer. Position i in FColumns must describe model column i, because the delegate, CellTip
    // and the width code look columns up by that number.
    FModel->SetColumns(fields, titles);
    // Keep the descriptions in the model's column order (it skips fields the set lacks).
    FColumns.clear();
    for (int col = 0; col < FModel->columnCount(); ++col) {
        const QString field =
            FModel->headerData(col, Qt::Horizontal, TSWDataSetModel::FieldNameRole).toString();
        // A model column that no description matches gets its field name as title and the default
        // width of 100.
        TGridColumn found{field, field};
        for (const TGridColumn& c : columns) {
            if (c.FieldName.compare(field, Qt::CaseInsensitive) == 0) {
                found = c;
                break;
            }
        }
        FColumns.append(found);
    }
    // A model without columns gives nothing to match against. The descriptions are kept as given,
    // so Columns and Column still answer.
    if (FModel->columnCount() == 0)
        FColumns = columns;
    ApplyColumnWidths();
}

// The pointer leads into FColumns and holds until the list is changed, as SetColumns does. A Width
// written through it reaches the screen at the next ApplyColumnWidths.
TGridColumn* TDBGridEh::Column(int index) {
    return index >= 0 && index < FColumns.size() ? &FColumns[index] : nullptr;
}

void TDBGridEh::SetVisualOrder(const QStringList& fields) {
    FVisualOrder = fields;
    ApplyColumnWidths();
}

QStringList TDBGridEh::VisualOrder() const {
    QStringList order;
    for (int visual = 0; visual < FHeader->count(); ++visual) {
        const int logical = FHeader->logicalIndex(visual);
        if (logical >= 0 && logical < FColumns.size())
            order.append(FColumns.at(logical).FieldName);
    }
    return order;
}

// Puts the stored order and widths onto the header. It runs after a model reset as well as after
// the setters, so the user's layout returns with reloaded data.
void TDBGridEh::ApplyColumnWidths() {
    // Silences the two header handlers. Without it, the first moveSection would overwrite
    // FVisualOrder while the loop below is still walking through it.
    FApplying = true;
    int target = 0;
    // The target advances only for fields that are found. With columns A, B, C and the order C, X,
    // A, C moves to place 0, X is passed over, A takes place 1 and B is left behind them.
    for (const QString& field : std::as_const(FVisualOrder)) {
        for (int logical = 0; logical < FColumns.size() && logical < FHeader->count(); ++logical) {
            if (FColumns.at(logical).FieldName == field) {
                FHeader->moveSection(FHeader->visualIndex(logical), target++);
                break;
            }
        }
    }
    for (int i = 0; i < FColumns.size() && i < FModel->columnCount(); ++i)
        setColumnWidth(i, FColumns.at(i).Width);
    FApplying = false;
    // The tick field may now be at another column number, so the title button is set anew.
    FHeader->SetTitleButton(TickColumn(), FTickImages);
}

void TDBGridEh::SetTickField(const QString& field, const TImageList* images) {
    FTickField = field;
    FTickImages = images;
    FModel->SetTickField(field);
    FHeader->SetTitleButton(TickColumn(), images);
}

// Gives -1 when there is no tick field. An invalid index also has column -1, so callers must rule
// that out before comparing, as the mouse handlers and TitleClicked do.
int TDBGridEh::TickColumn() const {
    return FTickField.isEmpty() ? -1 : FModel->ColumnOfField(FTickField);
}

int TDBGridEh::TitleImage() const {
    return FHeader->TitleImage();
}

void TDBGridEh::SetTitleImage(int index) {
    FHeader->SetTitleImage(index);
}

void TDBGridEh::ToggleRow(int gridRow) {
    TSWDataSet* data = DataSet();
    if (data == nullptr || gridRow < 0 || gridRow >= FModel->rowCount())
        return;
    // From here on the row is a dataset row; the handler and TickToggled receive this number, not
    // the position on screen.
    const int row = FModel->DataRow(gridRow);
    if (row < 0)
        return;
    if (FTickHandler) {
        // The models tick their current row: the cursor goes there and back unseen, so a
        // tick moves neither the current row nor the detail panel.
        const int current = data->RecNo();
        // Both the handler's moves and the way back to the old row lie between DisableControls and
        // EnableControls, so keep the MoveTo inside the pair.
        data->DisableControls();
        FTickHandler(row);
        if (current >= 0 && data->RecNo() != current)
            data->MoveTo(current);
        data->EnableControls();
        // With a handler in place the grid only repaints: the title image and TickToggled belong
        // to the path below, where the grid writes the field itself.
        viewport()->update();
        return;
    }
    const int col = data->FieldIndex(FTickField);
    if (col < 0)
        return;
    // A 0 becomes 1 and anything else becomes 0. `ticked` is the new state, not the old one.
    const bool ticked = data->Int64At(row, col) == 0;
    // A refused write ends here, so the title and listeners do not hear of a tick that did not
    // happen.
    if (!data->SetValueAt(row, col, ticked ? 1 : 0))
        return;
    // Image 1 stands for all rows ticked, which no longer holds once one is unticked. Back at 0,
    // the next title click ticks all again. Ticking the last open row by hand does not set it to
    // 1.
    if (!ticked && TitleImage() == 1)
        SetTitleImage(0);
    viewport()->update();
    Q_EMIT TickToggled(row, ticked);
}

void TDBGridEh::ClickTickTitle() {
    // The title image alone decides the direction; the rows are not looked at. With image 0
    // showing, a click ticks every row, even if some are ticked already.
    const bool tickAll = TitleImage() == 0;
    SetTitleImage(tickAll ? 1 : 0);
    // A handler replaces the writing of the field, but the image has already changed and
    // TickTitleClicked follows in either case.
    if (FTitleHandler) {
        FTitleHandler(tickAll);
    } else if (TSWDataSet* data = DataSet()) {
        const int col = data->FieldIndex(FTickField);
        if (col >= 0) {
            data->DisableControls();
            const int rows = data->RecordCount();
            for (int row = 0; row < rows; ++row)
                data->SetValueAt(row, col, tickAll ? 1 : 0);
            data->EnableControls();
        }
    }
    viewport()->update();
    Q_EMIT TickTitleClicked(tickAll);
}

void TDBGridEh::mousePressEvent(QMouseEvent* event) {
    // indexAt answers for the whole height of a row, panel space included, hence the extra test on
    // y. With the row's top at 44, a press at 65 ticks and one at 66 goes to the view.
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only the row part of a cell, not the detail panel under it.
    const bool onTick = event->button() == Qt::LeftButton && index.isValid() &&
                        index.column() == TickColumn() &&
                        event->position().y() < visualRect(index).top() + RowHeight;
    // Remembered for the release, which on its own could not tell whether its press was a tick, as
    // the pointer may have moved meanwhile.
    FTickPress = onTick;
    if (!onTick) {
        QTableView::mousePressEvent(event);
        return;
    }
    // A tick changes the tick only: the current row and the panel under it stay where they
    // are, so the rows do not move under the pointer.
    event->accept();
    ToggleRow(index.row());
}

void TDBGridEh::mouseReleaseEvent(QMouseEvent* event) {
    // The view never saw the tick's press: its release is no click either.
    if (FTickPress) {
        FTickPress = false;
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void TDBGridEh::mouseDoubleClickEvent(QMouseEvent* event) {
    // Two quick ticks are two ticks, not a double click on the row.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.column() == TickColumn() &&
        event->position().y() < visualRect(index).top() + RowHeight) {
        // Qt reports the second press of a quick pair as a double click in place of a press.
        // Passing it on ticks the row again and sets FTickPress, so the release after it is
        // swallowed too.
        mousePressEvent(event);
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TDBGridEh::TitleClicked(int section) {
    if (section < 0)
        return;
    if (section == TickColumn()) {
        // The header moves its sort arrow to a clicked section before it reports the click, so the
        // arrow is put back to the column really sorted by.
        ShowSortIndicator(); // the tick title never sorts
        ClickTickTitle();
        return;
    }
    // Only a column already sorted upwards turns downwards; a third click turns it up again, and a
    // new column starts upwards.
    const Qt::SortOrder order =
        FModel->SortColumn() == section && FModel->SortOrder() == Qt::AscendingOrder
            ? Qt::DescendingOrder
            : Qt::AscendingOrder;
    SortByColumn(section, order);
}

void TDBGridEh::SortByColumn(int column, Qt::SortOrder order) {
    // Long lists take a moment: show it rather than look frozen.
    const bool busy = FModel->rowCount() > 20000 && qobject_cast<QApplication*>(qApp) != nullptr;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FModel->sort(column, order);
    // Override cursors are stacked, so each one set must be taken off once. The flag worked out
    // before the sort serves both calls and keeps them paired.
    if (busy)
        QGuiApplication::restoreOverrideCursor();
    ShowSortIndicator();
    // The current row may have been sorted far out of view.
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

int TDBGridEh::SortColumn() const {
    return FModel->SortColumn();
}

Qt::SortOrder TDBGridEh::SortOrder() const {
    return FModel->SortOrder();
}

int TDBGridEh::DataRow(int gridRow) const {
    return FModel->DataRow(gridRow);
}

int TDBGridEh::GridRow(int dataRow) const {
    return FModel->ModelRow(dataRow);
}

// The model's sort state is what counts and the header only mirrors it. The arrow is set only when
// it differs, which avoids needless change signals.
void TDBGridEh::ShowSortIndicator() {
    const int column = FModel->SortColumn();
    if (FHeader->sortIndicatorSection() != column ||
        FHeader->sortIndicatorOrder() != FModel->SortOrder())
        FHeader->setSortIndicator(column, FModel->SortOrder());
}

// Gives the tall row its normal height and forgets it, while the row number still fits the model.
// The panel itself is not hidden here; PlaceDetail settles that once the change is done.
void TDBGridEh::CollapseDetail() {
    if (FDetailRow >= 0 && FDetailRow < FModel->rowCount())
        setRowHeight(FDetailRow, RowHeight);
    FDetailRow = -1;
}

// Made at the first request, not in the constructor, because the panel is itself a TDBGridEh and
// would otherwise create panels without end. As a child of the viewport it shares the rows'
// coordinates and is clipped with them.
TDBGridEh* TDBGridEh::DetailGrid() {
    if (FDetail == nullptr) {
        FDetail = new TDBGridEh(viewport());
        FDetail->SetTitlesVisible(false);
        // Switches off the default "check" field, so a click in the panel is an ordinary one.
        FDetail->SetTickField(QString(), nullptr);
        FDetail->setFrameShape(QFrame::NoFrame);
        FDetail->hide();
    }
    return FDetail;
}

void TDBGridEh::SetDetailHeight(int height) {
    FDetailHeight = qMax(0, height);
    if (FDetailHeight > 0)
        DetailGrid();
    PlaceDetail();
}

void TDBGridEh::SetTitlesVisible(bool visible) {
    FHeader->setVisible(visible);
}

void TDBGridEh::SetRowHints(const QString& greyField, const QString& tipField) {
    FGreyField = greyField;
    FTipField = tipField;
    // Both fields are looked up by name whenever a row is painted or asked for its tip, so a
    // repaint is all a change needs.
    viewport()->update();
}

// Called from paint, so it must cope with a grid in any state: no field name, no dataset, no
// matching row, a row at or past LoadedCount, or a field the dataset lacks all mean not greyed.
bool TDBGridEh::RowGreyed(int gridRow) const {
    const TSWDataSet* ds = DataSet();
    const int row = DataRow(gridRow);
    if (FGreyField.isEmpty() || ds == nullptr || row < 0 || row >= ds->LoadedCount())
        return false;
    const int col = ds->FieldIndex(FGreyField);
    return col >= 0 && ds->Int64At(row, col) != 0;
}

QString TDBGridEh::RowToolTip(int gridRow) const {
    const TSWDataSet* ds = DataSet();
    const int row = DataRow(gridRow);
    if (FTipField.isEmpty() || ds == nullptr || row < 0 || row >= ds->LoadedCount())
        return {};
    const int col = ds->FieldIndex(FTipField);
    return col < 0 ? QString() : ds->TextAt(row, col);
}

// Works from the model's current row: closes the row that was open if it is another one or the
// height is now 0, then opens the current row and lays the panel over the added space. It can be
// called at any time and repeated without effect.
void TDBGridEh::PlaceDetail() {
    const int row = FModel->CurrentRow();
    if (FDetailRow >= 0 && FDetailRow < FModel->rowCount() &&
        (row != FDetailRow || FDetailHeight == 0))
        setRowHeight(FDetailRow, RowHeight);
    if (FDetail == nullptr || FDetailHeight == 0 || row < 0) {
        FDetailRow = -1;
        if (FDetail != nullptr)
            FDetail->hide();
        return;
    }
    FDetailRow = row;
    // Set only when it differs, since this method also runs on each scroll and resize. For a panel
    // of 100 the row becomes 122 high.
    if (rowHeight(row) != RowHeight + FDetailHeight)
        setRowHeight(row, RowHeight + FDetailHeight);
    // Read after the heights are set: closing a tall row further up moves this one.
    const int top = rowViewportPosition(row);
    // With a panel height of 100 and a viewport 600 wide, the panel starts 22 below the row's top,
    // is indented by 24, and measures 576 by 98.
    FDetail->setGeometry(24, top + RowHeight, viewport()->width() - 24, FDetailHeight - 2);
    // Shown while any part of the tall row is in view. For a panel of 100, a row top of -121 still
    // counts and -122 does not.
    FDetail->setVisible(top > -FDetailHeight - RowHeight && top < viewport()->height());
}

void TDBGridEh::scrollContentsBy(int dx, int dy) {
    // The base class moves the rows first; PlaceDetail then reads their new positions.
    QTableView::scrollContentsBy(dx, dy);
    PlaceDetail();
}

void TDBGridEh::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    PlaceDetail();
}

void TDBGridEh::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The view's half of keeping the current row in step. An invalid index, as during a reset,
    // leaves the model's row alone.
    if (current.isValid() && current.row() != FModel->CurrentRow())
        FModel->SetCurrentRow(current.row());
    PlaceDetail();
}

namespace TSWSystem {

// The result comes from Column, so it too holds only until the grid's columns are set again.
TGridColumn* GetDBGridEhColumn(TDBGridEh* sender, const QString& colName) {
    if (sender == nullptr)
        return nullptr;
    for (int i = 0; i < sender->Columns().size(); ++i) {
        if (sender->Columns().at(i).FieldName.compare(colName, Qt::CaseInsensitive) == 0)
            return sender->Column(i);
    }
    return nullptr;
}

} // namespace TSWSystem
