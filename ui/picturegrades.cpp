#include "ui/picturedraw.h"
#include "ui/skinpalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace PictureDraw {

namespace {

QPainterPath HeartPath(const QRectF& r) {
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    QPainterPath p;
    p.moveTo(x + w * 0.5, y + h * 0.92);
    p.cubicTo(x + w * 0.12, y + h * 0.66, x - w * 0.02, y + h * 0.38, x + w * 0.16, y + h * 0.16);
    p.cubicTo(x + w * 0.30, y - w * 0.02, x + w * 0.46, y + h * 0.08, x + w * 0.5, y + h * 0.26);
    p.cubicTo(x + w * 0.54, y + h * 0.08, x + w * 0.70, y - w * 0.02, x + w * 0.84, y + h * 0.16);
    p.cubicTo(x + w * 1.02, y + h * 0.38, x + w * 0.88, y + h * 0.66, x + w * 0.5, y + h * 0.92);
    p.closeSubpath();
    return p;
}

QPainterPath DiamondPath(const QRectF& r) {
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    QPainterPath p;
    p.moveTo(x + w * 0.26, y + h * 0.14);
    p.lineTo(x + w * 0.74, y + h * 0.14);
    p.lineTo(x + w * 0.98, y + h * 0.40);
    p.lineTo(x + w * 0.5, y + h * 0.94);
    p.lineTo(x + w * 0.02, y + h * 0.40);
    p.closeSubpath();
    return p;
}

QPainterPath CrownPath(const QRectF& r) {
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    QPainterPath p;
    p.moveTo(x + w * 0.10, y + h * 0.80);
    p.lineTo(x + w * 0.04, y + h * 0.28);
    p.lineTo(x + w * 0.31, y + h * 0.50);
    p.lineTo(x + w * 0.5, y + h * 0.14);
    p.lineTo(x + w * 0.69, y + h * 0.50);
    p.lineTo(x + w * 0.96, y + h * 0.28);
    p.lineTo(x + w * 0.90, y + h * 0.80);
    p.closeSubpath();
    return p;
}

void FillShape(QPainter& g, const QPainterPath& path, const QColor& base) {
    const QRectF b = path.boundingRect();
    QLinearGradient grad(b.topLeft(), b.bottomLeft());
    grad.setColorAt(0, base.lighter(125));
    grad.setColorAt(1, base.darker(112));
    g.setPen(QPen(base.darker(135), 0.8));
    g.setBrush(grad);
    g.drawPath(path);
}

void DrawHeart(QPainter& g, const QRectF& r) {
    FillShape(g, HeartPath(r), SkinPalette::Heart());
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, 150));
    g.drawEllipse(QRectF(r.x() + r.width() * 0.22, r.y() + r.height() * 0.22, r.width() * 0.2,
                         r.height() * 0.16));
}

void DrawDiamond(QPainter& g, const QRectF& r) {
    FillShape(g, DiamondPath(r), SkinPalette::Diamond());
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    g.setPen(QPen(QColor(255, 255, 255, 170), 0.7));
    g.drawLine(QPointF(x + w * 0.04, y + h * 0.40), QPointF(x + w * 0.96, y + h * 0.40));
    g.drawLine(QPointF(x + w * 0.36, y + h * 0.16), QPointF(x + w * 0.30, y + h * 0.40));
    g.drawLine(QPointF(x + w * 0.64, y + h * 0.16), QPointF(x + w * 0.70, y + h * 0.40));
    g.drawLine(QPointF(x + w * 0.30, y + h * 0.40), QPointF(x + w * 0.5, y + h * 0.90));
    g.drawLine(QPointF(x + w * 0.70, y + h * 0.40), QPointF(x + w * 0.5, y + h * 0.90));
}

void DrawCrown(QPainter& g, const QRectF& r, const QColor& base) {
    FillShape(g, CrownPath(r), base);
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    g.setPen(Qt::NoPen);
    g.setBrush(base.darker(125));
    g.drawRoundedRect(QRectF(x + w * 0.10, y + h * 0.76, w * 0.80, h * 0.14), 0.8, 0.8);
    g.setBrush(QColor(255, 255, 255, 210));
    for (const qreal px : {0.04, 0.5, 0.96})
        g.drawEllipse(QPointF(x + w * px, y + h * (px == 0.5 ? 0.14 : 0.28)), w * 0.07, w * 0.07);
}

} // namespace

// Grade pictures: the marketplace's families, the count within the family, left aligned.
void DrawGradeRow(QPainter& g, const QRectF& area, const QString& family, int count) {
    const qreal cell = area.height();
    for (int i = 0; i < count; ++i) {
        const QRectF r(area.x() + i * cell + 1, area.y() + 1, cell - 2, cell - 2);
        if (family == QLatin1String("red"))
            DrawHeart(g, r);
        else if (family == QLatin1String("blue"))
            DrawDiamond(g, r);
        else if (family == QLatin1String("cap"))
            DrawCrown(g, r, SkinPalette::Cap());
        else
            DrawCrown(g, r, SkinPalette::Gold());
    }
}

QString GradeFamily(int grade) {
    static const char* const families[] = {"red", "blue", "cap", "crown"};
    return QString::fromLatin1(families[(grade - 1) / 5]);
}

void DrawVip(QPainter& g, const QRectF& r, int level) {
    static const QColor colors[] = {SkinPalette::Offline(),   QColor(0xE8, 0x9A, 0x5C),
                                    QColor(0xD9, 0x7B, 0x2E), QColor(0xF2, 0xB1, 0x24),
                                    QColor(0xE8, 0x6A, 0x2C), QColor(0xE0, 0x4B, 0x6B),
                                    QColor(0x9B, 0x4D, 0xE0)};
    const QColor base = colors[qBound(0, level, 6)];
    const QRectF s = r.adjusted(1, 1, -1, -1);
    QPainterPath shield;
    shield.moveTo(s.center().x(), s.top());
    shield.lineTo(s.right(), s.top() + s.height() * 0.22);
    shield.cubicTo(s.right(), s.top() + s.height() * 0.7, s.center().x() + 1, s.bottom(),
                   s.center().x(), s.bottom());
    shield.cubicTo(s.center().x() - 1, s.bottom(), s.left(), s.top() + s.height() * 0.7, s.left(),
                   s.top() + s.height() * 0.22);
    shield.closeSubpath();
    FillShape(g, shield, base);
    DrawText(g, s.adjusted(0, 0, 0, -1), QString::number(level), qRound(s.height() * 0.62),
             Qt::white, QFont::Bold);
}

} // namespace PictureDraw
