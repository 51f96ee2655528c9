#include "ui/linklabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Spoken as a link named by its text (a picture link by its accessible name or tooltip).
class TLinkAccessible : public QAccessibleWidget {
public:
    explicit TLinkAccessible(TLinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QString text(QAccessible::Text t) const override {
        const auto* l = static_cast<const TLinkLabel*>(widget());
        const QString own = QAccessibleWidget::text(t);
        if (!own.isEmpty())
            return own;
        if (t == QAccessible::Name)
            return l->text().isEmpty() ? l->toolTip() : l->text();
        if (t == QAccessible::Description)
            return l->toolTip().isEmpty() ? text(QAccessible::Name) : l->toolTip();
        return own;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled())
            Q_EMIT static_cast<TLinkLabel*>(widget())->clicked();
    }
};

QAccessibleInterface* LinkFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("TLinkLabel") || !object || !object->isWidgetType())
        return nullptr;
    return new TLinkAccessible(static_cast<TLinkLabel*>(object));
}

} // namespace

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent, bool underlined)
    : QLabel(text, parent) {
    static const bool installed = [] {
        QAccessible::installFactory(LinkFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QPalette p = palette();
    if (underlined) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        p.setColor(QPalette::WindowText, QColor(0, 70, 200));
    }
    // Setting a colour sets it for every state: a disabled link would stay blue.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    setPalette(p);
}

void TLinkLabel::SetFocusColor(const QColor& color) {
    FFocusColor = color;
    update();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled() &&
        rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (isEnabled() && !event->isAutoRepeat())
            Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TLinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter g(this);
    g.setPen(QPen(FFocusColor, 1, Qt::DotLine));
    g.drawRect(rect().adjusted(0, 0, -1, -1));
}
