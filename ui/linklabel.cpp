/*
 * Draws a text as a link, blue and underlined if asked, and tells its owner when the user clicks
 * it.
 */
#include "ui/linklabel.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent, bool underlined)
    : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    if (underlined) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, QColor(0, 70, 200));
        setPalette(p);
    }
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A press dragged off the label still ends here, so the position is tested too.
    if (event->button() == Qt::LeftButton && isEnabled() &&
        rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
