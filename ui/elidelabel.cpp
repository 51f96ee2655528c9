/*
 * Shortens a label's text at paint time and offers the whole text as a tooltip. ShownText works
 * from the current size and font, and both painting and tooltips depend on Cut, which compares its
 * result with text(). Nothing is cached, so a resize needs no extra handling.
 */
#include "ui/elidelabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

TElideLabel::TElideLabel(QWidget* parent) : QLabel(parent) {}

TElideLabel::TElideLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

namespace {

// Whether the text, wrapped at words, fits the rectangle's height.
bool Fits(const QFontMetrics& fm, const QRect& area, const QString& text) {
    // The very tall rectangle leaves room for wrapping, so the measured height is the text's own.
    return fm.boundingRect(QRect(0, 0, area.width(), 1 << 20), Qt::TextWordWrap, text).height() <=
           area.height();
}

} // namespace

QString TElideLabel::ShownText() const {
    const QString whole = text();
    // Rich text stays whole, since a cut could fall inside a tag.
    if (textFormat() == Qt::RichText || whole.isEmpty())
        return whole;
    const QRect area = contentsRect();
    const QFontMetrics fm = fontMetrics();
    if (!wordWrap())
        return fm.elidedText(whole, Qt::ElideRight, area.width());
    if (Fits(fm, area, whole))
        return whole;
    // The longest start that fits with "…" after it, never half of a surrogate pair.
    const QString ellipsis(QChar(0x2026));
    qsizetype lo = 0, hi = whole.size();
    while (lo < hi) {
        // Rounding up keeps the search moving: with lo 6 and hi 7, mid is 7, while rounding down
        // would give 6 and repeat forever. If no character fits, lo ends at 0 and only the
        // ellipsis is shown.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (Fits(fm, area, whole.left(mid) + ellipsis))
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo > 0 && whole.at(lo - 1).isHighSurrogate())
        --lo;
    return whole.left(lo) + ellipsis;
}

QSize TElideLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    return {qMin(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("……"))),
            hint.height()};
}

bool TElideLabel::event(QEvent* event) {
    // A tooltip set on the label itself takes precedence and is left to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (Cut())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void TElideLabel::paintEvent(QPaintEvent* event) {
    if (!Cut()) {
        QLabel::paintEvent(event);
        return;
    }
    // QLabel would paint the whole text, so the frame and the shortened text are drawn here.
    QPainter painter(this);
    drawFrame(&painter);
    int flags = QStyle::visualAlignment(layoutDirection(), alignment());
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), ShownText(),
                          foregroundRole());
}
