/*
 * Implements a picture button that mouse, keyboard and assistive tools operate through the same
 * handlers. Input changes FImgBtnState through ChangeState, which emits stateChanged and repaints;
 * paintEvent then draws the picture of that state, the caption and the focus ring. Keyboard and
 * accessibility presses go through Activate, which imitates a mouse click. A press in a non-zero
 * group is passed to the siblings under the same parent, which fall back to normal.
 */
#include "ui/smimgbtn.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <QToolTip>

namespace {

// Converts device pixels to widget coordinates: a 210 x 210 pixmap with a pixel ratio of 2 counts
// as 105 x 105.
QSize LogicalSize(const QPixmap& pixmap) {
    return (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
}

// Presents the button to assistive tools. Its name comes from SpokenName, its description falls
// back from the widget's own to the tooltip and then to the name, and the press action runs
// Activate.
class TImgBtnAccessible : public QAccessibleWidget {
public:
    explicit TImgBtnAccessible(TSMImgBtn* button) : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QString text(QAccessible::Text t) const override {
        const auto* b = static_cast<const TSMImgBtn*>(widget());
        if (t == QAccessible::Name)
            return b->SpokenName();
        if (t == QAccessible::Description) {
            const QString d = QAccessibleWidget::text(t);
            return d.isEmpty() ? (b->toolTip().isEmpty() ? b->SpokenName() : b->toolTip()) : d;
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled())
            static_cast<TSMImgBtn*>(widget())->Activate();
    }
};

// Qt asks with the object's class name and then with those of its base classes, so subclasses of
// TSMImgBtn are served too. Returning null lets Qt try further factories.
QAccessibleInterface* ImgBtnFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("TSMImgBtn") || !object || !object->isWidgetType())
        return nullptr;
    return new TImgBtnAccessible(static_cast<TSMImgBtn*>(object));
}

} // namespace

// Called by every constructor; the static flag makes sure that the factory is installed once.
void InstallImgBtnAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(ImgBtnFactory);
}

TSMImgBtn::TSMImgBtn(QWidget* parent) : QWidget(parent) {
    InstallImgBtnAccessibility();
    resize(105, 105);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
}

void TSMImgBtn::SetFocusColor(const QColor& color) {
    FFocusColor = color;
    update();
}

QString TSMImgBtn::SpokenName() const {
    if (!accessibleName().isEmpty())
        return accessibleName();
    if (!FCaption.isEmpty())
        return FCaption;
    return toolTip();
}

// Sends a left press and release at the centre of the button. As the release lies inside the
// rectangle, it leads to clicked() just as a real click does, including the group handling.
void TSMImgBtn::Activate() {
    if (!isEnabled())
        return;
    // Kept because the release leaves an ungrouped button in btMouseOn even when the pointer is
    // elsewhere. A button that was btNormal is put back to btNormal at the end.
    const TButtonState before = FImgBtnState;
    // Through the (virtual) mouse handlers, so that buttons that press differently keep
    // their own rule.
    const QPointF at = QPointF(rect().center());
    const QPointF global = QPointF(mapToGlobal(rect().center()));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    mousePressEvent(&press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    mouseReleaseEvent(&release);
    // The keyboard leaves the hover look as it was.
    if (FImgBtnState == TButtonState::btMouseOn && before != TButtonState::btMouseDown &&
        before != FImgBtnState)
        ChangeState(before);
}

void TSMImgBtn::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // A held key is accepted but does not click again with each auto-repeat. The keypad
        // modifier is masked out above so that the keypad's Enter works as well.
        if (!event->isAutoRepeat())
            Activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TSMImgBtn::event(QEvent* event) {
    // Without a tooltip of its own the button shows its caption.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && !FCaption.isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), FCaption, this);
        return true;
    }
    return QWidget::event(event);
}

void TSMImgBtn::focusInEvent(QFocusEvent* event) {
    // The focus ring is drawn by paintEvent, so it appears or disappears only with a repaint.
    update();
    QWidget::focusInEvent(event);
}

void TSMImgBtn::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

TSMImgBtn::~TSMImgBtn() = default;

void TSMImgBtn::SetPicture(const QPixmap& picture) {
    FPicture = picture;
    PictureChanged();
}

void TSMImgBtn::SetMouseOnPicture(const QPixmap& picture) {
    FMouseOnPic = picture;
    PictureChanged();
}

void TSMImgBtn::SetMouseDownPicture(const QPixmap& picture) {
    FMouseDownPic = picture;
    PictureChanged();
}

void TSMImgBtn::SetCaption(const QString& caption) {
    if (caption == FCaption)
        return;
    FCaption = caption;
    PictureChanged();
}

void TSMImgBtn::SetAutoSize(bool value) {
    FAutoSize = value;
    PictureChanged();
}

void TSMImgBtn::SetStretch(bool value) {
    if (value == FStretch)
        return;
    FStretch = value;
    PictureChanged();
}

void TSMImgBtn::SetProportional(bool value) {
    if (value == FProportional)
        return;
    FProportional = value;
    PictureChanged();
}

void TSMImgBtn::SetCenter(bool value) {
    if (value == FCenter)
        return;
    FCenter = value;
    PictureChanged();
}

void TSMImgBtn::SetTransparent(bool value) {
    if (value == FTransparent)
        return;
    FTransparent = value;
    PictureChanged();
}

// Unlike ChangeState, this also sets FSelected to match the state. The signal is sent even when
// the state is unchanged.
void TSMImgBtn::SetState(TButtonState state) {
    FImgBtnState = state;
    FSelected = state == TButtonState::btMouseDown;
    Q_EMIT stateChanged(state);
    // Other states show at the next repaint; a press from code also releases the group.
    if (state == TButtonState::btMouseDown) {
        PictureChanged();
        BroadcastGroup();
    }
}

// Each state returns its own pixmap, even a null one; the normal picture does not stand in for a
// missing hover or pressed picture.
const QPixmap& TSMImgBtn::CurrentPicture() const {
    switch (FImgBtnState) {
    case TButtonState::btMouseOn:
        return FMouseOnPic;
    case TButtonState::btMouseDown:
        return FMouseDownPic;
    case TButtonState::btNormal:
        break;
    }
    return FPicture;
}

// Stretch fits the picture to the widget in either direction, while Proportional alone only
// shrinks one that is too large. With Proportional, a 200 x 100 picture in a 105 x 105 widget has
// a = 2 and becomes 105 x 52; Center then moves it down by (105 - 52) / 2 = 26.
QRect TSMImgBtn::DestRect() const {
    const QSize size = LogicalSize(CurrentPicture());
    int w = size.width(), h = size.height();
    const int cw = width(), ch = height();
    if (FStretch || (FProportional && (w > cw || h > ch))) {
        if (FProportional && w > 0 && h > 0) {
            const double a = double(w) / h;
            if (w > h) {
                w = cw;
                h = int(cw / a);
                // Fitting the longer side may still overflow the other one. The same 200 x 100
                // picture in a 105 x 40 widget first gives 105 x 52, so the height is cut to 40
                // and the width becomes 80.
                if (h > ch) {
                    h = ch;
                    w = int(ch * a);
                }
            } else {
                h = ch;
                w = int(ch * a);
                if (w > cw) {
                    w = cw;
                    h = int(cw / a);
                }
            }
        } else {
            // Fills the widget without regard to the aspect ratio. A null picture under Stretch
            // also ends here, which keeps its zero height out of the division.
            w = cw;
            h = ch;
        }
    }
    QRect rect(0, 0, w, h);
    if (FCenter)
        rect.translate((cw - w) / 2, (ch - h) / 2);
    return rect;
}

QSize TSMImgBtn::sizeHint() const {
    return FPicture.isNull() ? QSize(105, 105) : LogicalSize(FPicture);
}

// The sender is skipped so that the pressed button stays down. A sibling that was already normal
// still emits stateChanged.
void TSMImgBtn::GroupNotify(int groupIndex, TSMImgBtn* sender) {
    if (groupIndex != FGroupIndex || sender == this)
        return;
    FSelected = false;
    ChangeState(TButtonState::btNormal);
}

void TSMImgBtn::ChangeState(TButtonState state) {
    FImgBtnState = state;
    Q_EMIT stateChanged(state);
    PictureChanged();
}

// Index 0 means no group. Only direct children of the parent are searched, so equal indexes under
// different parents do not affect each other.
void TSMImgBtn::BroadcastGroup() {
    if (FGroupIndex == 0 || parentWidget() == nullptr)
        return;
    // Emitted before the siblings are released, so a slot may still find the previously pressed
    // button in btMouseDown.
    Q_EMIT groupPressed(FGroupIndex);
    const auto siblings = parentWidget()->findChildren<TSMImgBtn*>(Qt::FindDirectChildrenOnly);
    for (TSMImgBtn* sibling : siblings)
        sibling->GroupNotify(FGroupIndex, this);
}

// The common end of the picture and layout setters and of ChangeState. Automatic sizing follows
// the normal picture alone, so hovering or pressing does not resize the button.
void TSMImgBtn::PictureChanged() {
    if (FAutoSize && !FPicture.isNull()) {
        const QSize size = LogicalSize(FPicture);
        if (size != this->size())
            resize(size);
    }
    // An update requested while painting would schedule the next paint again and again.
    if (!FDrawing)
        update();
}

void TSMImgBtn::enterEvent(QEnterEvent* event) {
    // Only a normal button takes the hover look; a group button that is down keeps its pressed
    // picture.
    if (FImgBtnState == TButtonState::btNormal)
        ChangeState(TButtonState::btMouseOn);
    QWidget::enterEvent(event);
}

void TSMImgBtn::leaveEvent(QEvent* event) {
    // A pressed button normally stays down when the pointer leaves, as a radio button must.
    // DownToNormal releases it here.
    if (FImgBtnState == TButtonState::btMouseOn || FDownToNormal) {
        FSelected = false;
        ChangeState(TButtonState::btNormal);
    }
    QWidget::leaveEvent(event);
}

void TSMImgBtn::mousePressEvent(QMouseEvent* event) {
    const bool accepted =
        event->button() == Qt::LeftButton || (event->button() == Qt::RightButton && FRightSelect);
    // Pressing a button that is already down changes nothing and does not notify the group again,
    // but its release still emits clicked().
    if (accepted && FImgBtnState != TButtonState::btMouseDown) {
        FSelected = true;
        ChangeState(TButtonState::btMouseDown);
        BroadcastGroup();
    }
    QWidget::mousePressEvent(event);
}

void TSMImgBtn::mouseReleaseEvent(QMouseEvent* event) {
    // Only ungrouped buttons spring back on release. In a group the button stays down until a
    // sibling is pressed.
    if (event->button() == Qt::LeftButton && FImgBtnState == TButtonState::btMouseDown &&
        FGroupIndex == 0) {
        FSelected = false;
        ChangeState(TButtonState::btMouseOn);
    }
    QWidget::mouseReleaseEvent(event);
    // Sent last, when the state has settled. Releasing outside the button gives up the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void TSMImgBtn::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

void TSMImgBtn::paintEvent(QPaintEvent*) {
    FDrawing = true;
    QPainter g(this);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap& picture = CurrentPicture();
    if (!picture.isNull())
        g.drawPixmap(DestRect(), picture);
    if (!FCaption.isEmpty()) {
        // Works on a copy, so the bold face of a pressed caption does not alter the widget's own
        // font.
        QFont font = this->font();
        const bool pressed = FImgBtnState == TButtonState::btMouseDown;
        font.setBold(pressed);
        g.setFont(font);
        QTextOption option(Qt::AlignCenter);
        option.setWrapMode(QTextOption::WordWrap);
        const QRectF area = rect();
        if (!isEnabled()) {
            // Engraved: a white copy one pixel down-right under the grey text.
            g.setPen(Qt::white);
            g.drawText(area.translated(1, 1), FCaption, option);
            g.setPen(QColor(128, 128, 128));
            g.drawText(area, FCaption, option);
        } else {
            g.setPen(palette().color(QPalette::WindowText));
            g.drawText(pressed ? area.translated(1, 1) : area, FCaption, option);
        }
    }
    if (hasFocus()) {
        // Inside the picture, where a filled button shows it too.
        QRect ring = DestRect().intersected(rect());
        if (ring.isEmpty())
            ring = rect();
        g.setPen(QPen(FFocusColor, 1, Qt::SolidLine));
        g.setBrush(Qt::NoBrush);
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, hence 3
        // at the right and bottom against 2 at the left and top. For 105 x 105 the lines run at 2
        // and 102, two pixels inside each edge.
        g.drawRect(ring.adjusted(2, 2, -3, -3));
    }
    FDrawing = false;
}
