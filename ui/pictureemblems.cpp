#include "ui/picturedraw.h"
#include "ui/skinpalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace PictureDraw {

namespace {

void DrawEmblem(QPainter& g, const QRectF& r, Emblem emblem) {
    g.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::NoBrush);
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    switch (emblem) {
    case Emblem::Shop: {
        // A storefront with an awning.
        g.drawRect(QRectF(x + w * 0.16, y + h * 0.40, w * 0.68, h * 0.50));
        QPainterPath awning;
        awning.moveTo(x + w * 0.08, y + h * 0.40);
        awning.lineTo(x + w * 0.20, y + h * 0.12);
        awning.lineTo(x + w * 0.80, y + h * 0.12);
        awning.lineTo(x + w * 0.92, y + h * 0.40);
        awning.closeSubpath();
        g.setBrush(QColor(255, 255, 255, 60));
        g.drawPath(awning);
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRectF(x + w * 0.40, y + h * 0.60, w * 0.20, h * 0.30));
        break;
    }
    case Emblem::Customer:
        g.drawEllipse(QPointF(x + w * 0.40, y + h * 0.30), w * 0.16, w * 0.16);
        g.drawArc(QRectF(x + w * 0.12, y + h * 0.54, w * 0.56, h * 0.70), 0, 180 * 16);
        g.setPen(QPen(QColor(255, 255, 255, 170), 2.0, Qt::SolidLine, Qt::RoundCap));
        g.drawEllipse(QPointF(x + w * 0.70, y + h * 0.34), w * 0.12, w * 0.12);
        g.drawArc(QRectF(x + w * 0.58, y + h * 0.56, w * 0.36, h * 0.56), 0, 120 * 16);
        break;
    case Emblem::Friend:
        g.drawEllipse(QPointF(x + w * 0.34, y + h * 0.34), w * 0.13, w * 0.13);
        g.drawEllipse(QPointF(x + w * 0.66, y + h * 0.34), w * 0.13, w * 0.13);
        g.drawArc(QRectF(x + w * 0.10, y + h * 0.58, w * 0.46, h * 0.60), 0, 180 * 16);
        g.drawArc(QRectF(x + w * 0.44, y + h * 0.58, w * 0.46, h * 0.60), 0, 180 * 16);
        break;
    }
}

} // namespace

void DrawLogo(QPainter& g, const QRectF& r) {
    const QRectF box = r.adjusted(1, 1, -1, -1);
    QLinearGradient grad(box.topLeft(), box.bottomRight());
    grad.setColorAt(0, SkinPalette::AccentLight());
    grad.setColorAt(1, SkinPalette::AccentDark());
    g.setPen(QPen(QColor(255, 255, 255, 200), qMax(1.0, box.width() / 30)));
    g.setBrush(grad);
    g.drawRoundedRect(box, box.width() * 0.24, box.width() * 0.24);
    const qreal u = box.width() / 10;
    // Two peers, and the lens that finds them.
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, 235));
    g.drawEllipse(QPointF(box.x() + 3.4 * u, box.y() + 3.3 * u), 1.3 * u, 1.3 * u);
    g.drawChord(QRectF(box.x() + 1.5 * u, box.y() + 4.9 * u, 3.8 * u, 3.6 * u), 0, 180 * 16);
    g.setBrush(QColor(255, 255, 255, 150));
    g.drawEllipse(QPointF(box.x() + 6.2 * u, box.y() + 3.0 * u), 1.0 * u, 1.0 * u);
    g.setPen(QPen(Qt::white, 1.1 * u, Qt::SolidLine, Qt::RoundCap));
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(QPointF(box.x() + 6.4 * u, box.y() + 6.3 * u), 1.6 * u, 1.6 * u);
    g.drawLine(QPointF(box.x() + 7.6 * u, box.y() + 7.5 * u),
               QPointF(box.x() + 8.7 * u, box.y() + 8.6 * u));
}

DrawFn FunButton(Emblem emblem, const QString& label, int state) {
    return [=](QPainter& g, const QRectF& r) {
        if (state > 1) {
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(255, 255, 255, state == 2 ? 34 : 58));
            g.drawRoundedRect(r.adjusted(2, 2, -2, -2), 8, 8);
        }
        if (state == 3)
            g.fillRect(QRectF(r.center().x() - 14, r.bottom() - 5, 28, 3), SkinPalette::Gold());
        DrawEmblem(g, QRectF(r.center().x() - 17, r.top() + 10, 34, 34), emblem);
        DrawText(g, QRectF(r.left(), r.top() + 50, r.width(), 22), label, 13, Qt::white,
                 state == 3 ? QFont::Bold : QFont::Normal);
    };
}

void DrawStatusDot(QPainter& g, const QRectF& r, bool online) {
    const QRectF c = r.adjusted(1, 1, -1, -1);
    const QColor base = online ? SkinPalette::Online() : SkinPalette::Offline();
    QRadialGradient grad(c.center() - QPointF(2, 2), c.width() * 0.7);
    grad.setColorAt(0, base.lighter(125));
    grad.setColorAt(1, base);
    g.setPen(QPen(base.darker(125), 0.8));
    g.setBrush(grad);
    g.drawEllipse(c);
    // A small chat bubble: the buyer can be messaged.
    const qreal u = c.width() / 14;
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(c.x() + 3.2 * u, c.y() + 3.6 * u, 7.6 * u, 5.4 * u), 1.6 * u,
                          1.6 * u);
    bubble.moveTo(c.x() + 5 * u, c.y() + 8.8 * u);
    bubble.lineTo(c.x() + 4.6 * u, c.y() + 10.8 * u);
    bubble.lineTo(c.x() + 7 * u, c.y() + 8.8 * u);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, online ? 245 : 200));
    g.drawPath(bubble.simplified());
}

void DrawEnvelope(QPainter& g, const QRectF& r, bool unread) {
    const QRectF e = r.adjusted(1, 3, -1, -2);
    g.setPen(QPen(SkinPalette::AccentDeep(), 1));
    g.setBrush(unread ? QColor(0xFF, 0xF4, 0xD6) : QColor(Qt::white));
    g.drawRoundedRect(e, 1.5, 1.5);
    g.drawPolyline(QList<QPointF>{e.topLeft() + QPointF(0.5, 0.5), e.center() + QPointF(0, 1),
                                  e.topRight() + QPointF(-0.5, 0.5)});
    if (unread) {
        g.setPen(QPen(Qt::white, 0.8));
        g.setBrush(SkinPalette::Danger());
        g.drawEllipse(QPointF(r.right() - 3.5, r.top() + 3.5), 3.2, 3.2);
    }
}

void DrawIconBadge(QPainter& g, const QRectF& r, bool good) {
    const QRectF c = r.adjusted(1, 1, -1, -1);
    g.setPen(Qt::NoPen);
    g.setBrush(good ? SkinPalette::Online() : QColor(0xF0, 0xA0, 0x20));
    if (good)
        g.drawEllipse(c);
    else {
        QPainterPath tri;
        tri.moveTo(c.center().x(), c.top());
        tri.lineTo(c.right(), c.bottom());
        tri.lineTo(c.left(), c.bottom());
        tri.closeSubpath();
        g.drawPath(tri);
    }
    g.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (good) {
        g.drawPolyline(QList<QPointF>{c.topLeft() + QPointF(3.5, 7.2),
                                      c.topLeft() + QPointF(6.0, 9.6),
                                      c.topLeft() + QPointF(10.6, 4.4)});
    } else {
        g.drawLine(QPointF(c.center().x(), c.top() + 4.5), QPointF(c.center().x(), c.top() + 8.8));
        g.drawPoint(QPointF(c.center().x(), c.bottom() - 2.2));
    }
}

void DrawBoxIcon(QPainter& g, const QRectF& r, BoxIcon icon) {
    const QRectF c = r.adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal x = c.x(), y = c.y(), w = c.width(), h = c.height();
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    if (icon == BoxIcon::Warning) {
        QPainterPath tri;
        tri.moveTo(x + w * 0.5, y + h * 0.04);
        tri.lineTo(x + w, y + h * 0.94);
        tri.lineTo(x, y + h * 0.94);
        tri.closeSubpath();
        g.setBrush(SkinPalette::Gold());
        g.setPen(QPen(SkinPalette::Gold(), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.drawPath(tri);
    } else {
        const QColor fill = icon == BoxIcon::Stop       ? SkinPalette::Danger()
                            : icon == BoxIcon::Question ? SkinPalette::Diamond()
                                                        : SkinPalette::Accent();
        g.setBrush(fill);
        g.drawEllipse(c);
    }
    const qreal stroke = w * 0.11;
    g.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::NoBrush);
    switch (icon) {
    case BoxIcon::Stop:
        g.drawLine(QPointF(x + w * 0.33, y + h * 0.33), QPointF(x + w * 0.67, y + h * 0.67));
        g.drawLine(QPointF(x + w * 0.67, y + h * 0.33), QPointF(x + w * 0.33, y + h * 0.67));
        break;
    case BoxIcon::Question: {
        QPainterPath hook;
        hook.moveTo(x + w * 0.36, y + h * 0.38);
        hook.cubicTo(x + w * 0.36, y + h * 0.18, x + w * 0.66, y + h * 0.18, x + w * 0.64,
                     y + h * 0.38);
        hook.cubicTo(x + w * 0.62, y + h * 0.50, x + w * 0.50, y + h * 0.48, x + w * 0.50,
                     y + h * 0.60);
        g.drawPath(hook);
        g.drawPoint(QPointF(x + w * 0.50, y + h * 0.76));
        break;
    }
    case BoxIcon::Warning:
        g.drawLine(QPointF(x + w * 0.5, y + h * 0.36), QPointF(x + w * 0.5, y + h * 0.62));
        g.drawPoint(QPointF(x + w * 0.5, y + h * 0.78));
        break;
    case BoxIcon::Information:
        g.drawPoint(QPointF(x + w * 0.5, y + h * 0.27));
        g.drawLine(QPointF(x + w * 0.5, y + h * 0.44), QPointF(x + w * 0.5, y + h * 0.74));
        break;
    }
}

void DrawNoImage(QPainter& g, const QRectF& r) {
    g.fillRect(r, SkinPalette::Surface());
    g.setPen(QPen(SkinPalette::Line(), 1, Qt::DashLine));
    g.setBrush(Qt::NoBrush);
    g.drawRoundedRect(r.adjusted(4.5, 4.5, -4.5, -4.5), 6, 6);
    const QRectF pic(r.center().x() - 22, r.top() + r.height() * 0.22, 44, 34);
    g.setPen(QPen(SkinPalette::MutedText(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawRoundedRect(pic, 4, 4);
    g.drawPolyline(QList<QPointF>{pic.bottomLeft() + QPointF(5, -6), pic.center() + QPointF(-4, 2),
                                  pic.center() + QPointF(4, 8), pic.center() + QPointF(10, 2),
                                  pic.bottomRight() + QPointF(-5, -6)});
    g.drawEllipse(QPointF(pic.right() - 10, pic.top() + 9), 3, 3);
    DrawText(g, QRectF(r.left(), pic.bottom() + 8, r.width(), 22), QStringLiteral("暂无图片"), 13,
             SkinPalette::MutedText());
}

void DrawMall(QPainter& g, const QRectF& r) {
    const QRectF tag = r.adjusted(1, 2, -1, -1);
    g.setPen(Qt::NoPen);
    g.setBrush(SkinPalette::Danger());
    g.drawRoundedRect(tag, 3, 3);
    // A shopping bag.
    g.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::NoBrush);
    g.drawRect(QRectF(tag.x() + 3.5, tag.y() + 5, tag.width() - 7, tag.height() - 7.5));
    g.drawArc(QRectF(tag.center().x() - 2.5, tag.y() + 2, 5, 6), 0, 180 * 16);
}

} // namespace PictureDraw
