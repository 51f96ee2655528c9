#include "ui/picturelib.h"

#include "ui/cjkfont.h"
#include "ui/skinpalette.h"

#include <QBuffer>
#include <QHash>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>

namespace TPictureLibrary {

namespace {

using DrawFn = std::function<void(QPainter&, const QRectF&)>;

struct Entry {
    QString type;
    QSize size;
    DrawFn draw;
};

// ---------------------------------------------------------------- shapes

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

// ---------------------------------------------------------------- glyphs

enum class Glyph { Close, Max, Restore, Min, PopMin, Menu, Feedback, Headset, Back, Search };

void DrawGlyph(QPainter& g, const QRectF& r, Glyph glyph, const QColor& color, qreal width = 1.3) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    const qreal s = qMin(r.width(), r.height());
    const qreal h = s / 2;
    switch (glyph) {
    case Glyph::Close:
        g.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
        g.drawLine(c + QPointF(-h, h), c + QPointF(h, -h));
        break;
    case Glyph::Max:
        g.drawRect(QRectF(c.x() - h, c.y() - h, s, s));
        break;
    case Glyph::Restore:
        g.drawRect(QRectF(c.x() - h, c.y() - h + 2, s - 2, s - 2));
        g.drawPolyline(
            QList<QPointF>{c + QPointF(-h + 2, -h), c + QPointF(h, -h), c + QPointF(h, h - 2)});
        break;
    case Glyph::Min:
        g.drawLine(c + QPointF(-h, 0.5), c + QPointF(h, 0.5));
        break;
    case Glyph::PopMin:
        g.drawPolyline(
            QList<QPointF>{c + QPointF(-h, -h / 2), c + QPointF(0, h / 2), c + QPointF(h, -h / 2)});
        break;
    case Glyph::Menu:
        for (const qreal dy : {-h * 0.7, 0.0, h * 0.7})
            g.drawLine(c + QPointF(-h, dy), c + QPointF(h, dy));
        break;
    case Glyph::Feedback: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(c.x() - h, c.y() - h, s, s * 0.74), 2, 2);
        g.drawPath(bubble);
        g.drawPolyline(QList<QPointF>{c + QPointF(-h * 0.5, h * 0.48), c + QPointF(-h * 0.6, h),
                                      c + QPointF(0, h * 0.48)});
        g.drawLine(c + QPointF(-h * 0.5, -h * 0.4), c + QPointF(h * 0.5, -h * 0.4));
        g.drawLine(c + QPointF(-h * 0.5, 0), c + QPointF(h * 0.2, 0));
        break;
    }
    case Glyph::Headset:
        g.drawArc(QRectF(c.x() - h, c.y() - h, s, s * 1.1), 0, 180 * 16);
        g.setBrush(color);
        g.drawRoundedRect(QRectF(c.x() - h, c.y() - 0.5, s * 0.26, h * 0.95), 1, 1);
        g.drawRoundedRect(QRectF(c.x() + h - s * 0.26, c.y() - 0.5, s * 0.26, h * 0.95), 1, 1);
        break;
    case Glyph::Back:
        g.drawPolyline(QList<QPointF>{c + QPointF(-h * 0.2, -h * 0.8), c + QPointF(-h, 0),
                                      c + QPointF(-h * 0.2, h * 0.8)});
        g.drawLine(c + QPointF(-h, 0), c + QPointF(h, 0));
        break;
    case Glyph::Search:
        g.drawEllipse(QRectF(c.x() - h, c.y() - h, s * 0.72, s * 0.72));
        g.drawLine(c + QPointF(h * 0.28, h * 0.28), c + QPointF(h, h));
        break;
    }
}

// Three looks of a title-bar button on the dark banner: plain, hovered, pressed.
DrawFn TitleButton(Glyph glyph, int state, bool danger = false) {
    return [=](QPainter& g, const QRectF& r) {
        if (state > 1) {
            QColor fill = danger ? (state == 2 ? SkinPalette::Danger() : SkinPalette::DangerDark())
                                 : QColor(255, 255, 255, state == 2 ? 46 : 80);
            g.fillRect(r, fill);
        }
        const qreal s = qMin(9.0, r.height() * 0.42);
        DrawGlyph(g, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), glyph, Qt::white,
                  1.2);
    };
}

void DrawText(QPainter& g, const QRectF& r, const QString& text, int px, const QColor& color,
              int weight = QFont::Normal, int align = Qt::AlignCenter) {
    g.setFont(CjkFont::PixelFont(px, weight));
    g.setPen(color);
    g.drawText(r, align, text);
}

// A filled action button (search buttons, general buttons): state 1 plain, 2 hover, 3 down.
void FillButton(QPainter& g, const QRectF& r, int state, qreal radius) {
    QColor top = SkinPalette::AccentLight(), bottom = SkinPalette::Accent();
    if (state == 2) {
        top = top.lighter(108);
        bottom = bottom.lighter(110);
    } else if (state == 3) {
        top = SkinPalette::AccentDark();
        bottom = SkinPalette::AccentDark();
    }
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    g.setPen(QPen(SkinPalette::AccentDark(), 1));
    g.setBrush(grad);
    g.drawRoundedRect(body, radius, radius);
    if (state != 3) {
        g.setPen(QPen(QColor(255, 255, 255, 70), 1));
        g.drawLine(QPointF(body.left() + radius, body.top() + 1),
                   QPointF(body.right() - radius, body.top() + 1));
    }
}

// ---------------------------------------------------------------- emblems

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

void DrawCheckBox(QPainter& g, const QRectF& r, bool checked) {
    const QRectF box = r.adjusted(2, 2, -2, -2);
    g.setPen(QPen(checked ? SkinPalette::AccentDark() : SkinPalette::Line().darker(115), 1));
    g.setBrush(checked ? SkinPalette::Accent() : QColor(Qt::white));
    g.drawRoundedRect(box, 2.5, 2.5);
    if (checked) {
        g.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.drawPolyline(QList<QPointF>{box.topLeft() + QPointF(2.6, 6.0),
                                      box.topLeft() + QPointF(5.0, 8.4),
                                      box.topLeft() + QPointF(9.4, 3.4)});
    }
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

void DrawInput(QPainter& g, const QRectF& r) {
    g.setPen(QPen(SkinPalette::Line(), 1));
    g.setBrush(Qt::white);
    g.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    g.setPen(QPen(QColor(0, 0, 0, 14), 1));
    g.drawLine(QPointF(r.left() + 4, r.top() + 1.5), QPointF(r.right() - 4, r.top() + 1.5));
}

// The title area of the main window and of skinned dialogs: a calm vertical gradient.
// `span` is the banner's own height, when `r` is only a piece of it.
void DrawBannerPiece(QPainter& g, const QRectF& r, const QRectF& span) {
    QLinearGradient grad(span.topLeft(), span.bottomLeft());
    grad.setColorAt(0, SkinPalette::Accent());
    grad.setColorAt(1, SkinPalette::AccentDark());
    g.fillRect(r, grad);
}

void DrawBanner(QPainter& g, const QRectF& r) {
    DrawBannerPiece(g, r, r);
}

QLinearGradient BottomGradient(const QRectF& span) {
    QLinearGradient grad(span.topLeft(), span.bottomLeft());
    grad.setColorAt(0, SkinPalette::Background().lighter(104));
    grad.setColorAt(1, SkinPalette::Background().darker(103));
    return grad;
}

void DrawBottomBanner(QPainter& g, const QRectF& r) {
    g.fillRect(r, BottomGradient(r));
    g.fillRect(QRectF(r.left(), r.top(), r.width(), 1), SkinPalette::Line());
}

// Corner pieces: outside the 9x9 rounding transparent, the inside in the banner's colour.
DrawFn Corner(int corner) {
    return [corner](QPainter& g, const QRectF& r) {
        const bool top = corner < 2, left = corner % 2 == 0;
        const QRectF circle(left ? r.left() : r.right() - 2 * 5, top ? r.top() : r.bottom() - 10,
                            10, 10);
        QPainterPath inside;
        inside.addRect(r);
        QPainterPath cut;
        cut.addRect(QRectF(left ? r.left() : r.right() - 5, top ? r.top() : r.bottom() - 5, 5, 5));
        QPainterPath round;
        round.addEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        inside = inside.subtracted(cut).united(round.intersected(cut));
        if (top) {
            // The dialog's 25-pixel title banner starts under the 1-pixel top edge.
            DrawBannerPiece(g, r, QRectF(r.left(), r.top() + 1, r.width(), 25));
            g.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            g.fillPath(inside, Qt::black);
            g.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            // The dialog's 35-pixel bottom banner ends above the 1-pixel bottom edge.
            g.fillPath(inside, BottomGradient(QRectF(r.left(), r.bottom() - 36, r.width(), 35)));
        }
        g.setPen(QPen(SkinPalette::AccentDeep(), 1));
        g.setBrush(Qt::NoBrush);
        const int start = top ? (left ? 90 : 0) : (left ? 180 : 270);
        g.drawArc(circle.adjusted(0.5, 0.5, -0.5, -0.5), start * 16, 90 * 16);
        // Straight runs of the border beyond the arc.
        if (top)
            g.drawLine(QPointF(left ? r.left() + 5 : r.left(), r.top() + 0.5),
                       QPointF(left ? r.right() + 1 : r.right() - 5, r.top() + 0.5));
        else
            g.drawLine(QPointF(left ? r.left() + 5 : r.left(), r.bottom() - 0.5),
                       QPointF(left ? r.right() + 1 : r.right() - 5, r.bottom() - 0.5));
        g.drawLine(QPointF(left ? r.left() + 0.5 : r.right() - 0.5, top ? r.top() + 5 : r.top()),
                   QPointF(left ? r.left() + 0.5 : r.right() - 0.5,
                           top ? r.bottom() + 1 : r.bottom() - 5));
    };
}

// Tabs under the main window's title area; the pressed one takes the page colour.
DrawFn Tab(int state) {
    return [state](QPainter& g, const QRectF& r) {
        QPainterPath path;
        const QRectF t = r.adjusted(1, 2, -1, 1);
        path.addRoundedRect(t, 5, 5);
        QColor fill = state == 3   ? SkinPalette::Background()
                      : state == 2 ? QColor(255, 255, 255, 200)
                                   : QColor(255, 255, 255, 130);
        g.setPen(Qt::NoPen);
        g.setBrush(fill);
        g.drawPath(path);
        if (state == 3) {
            g.fillRect(QRectF(t.left() + 8, t.top(), t.width() - 16, 2.5), SkinPalette::Gold());
        }
    };
}

DrawFn ClassPanel(int state) {
    return [state](QPainter& g, const QRectF& r) {
        if (state == 2)
            g.fillRect(r, SkinPalette::Tint());
        if (state == 3) {
            g.fillRect(r, QColor(0xD2, 0xEC, 0xDC));
            g.fillRect(QRectF(r.left(), r.top(), 3, r.height()), SkinPalette::Accent());
        }
        g.fillRect(QRectF(r.left() + 6, r.bottom() - 1, r.width() - 12, 1), QColor(0, 0, 0, 20));
    };
}

// The main window's function switches: an emblem over a label, on the dark title area.
enum class Emblem { Shop, Customer, Friend };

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

DrawFn SearchButton(int state) {
    return [state](QPainter& g, const QRectF& r) {
        FillButton(g, r, state, 5);
        DrawGlyph(g, QRectF(r.left() + 18, r.center().y() - 7, 14, 14), Glyph::Search, Qt::white,
                  1.8);
        DrawText(g, QRectF(r.left() + 34, r.top(), r.width() - 42, r.height()),
                 QStringLiteral("搜索"), 14, Qt::white, QFont::Bold);
    };
}

DrawFn SmallGlyph(Glyph glyph, int state, bool bannerInk = true) {
    return [=](QPainter& g, const QRectF& r) {
        if (state > 1) {
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(255, 255, 255, state == 2 ? 46 : 80));
            g.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
        }
        const qreal s = 11;
        DrawGlyph(g, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), glyph,
                  bannerInk ? QColor(Qt::white) : SkinPalette::AccentDark(), 1.3);
    };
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

void DrawLoginTitle(QPainter& g, const QRectF& r) {
    DrawBanner(g, r);
    // Soft rings give the banner some depth without a photograph.
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, 18));
    g.drawEllipse(QPointF(r.right() - 40, r.top() + 10), 90, 90);
    g.drawEllipse(QPointF(r.right() - 10, r.bottom() + 20), 60, 60);
    DrawLogo(g, QRectF(r.left() + 28, r.center().y() - 24, 48, 48));
    DrawText(g, QRectF(r.left() + 92, r.center().y() - 26, 240, 30), QStringLiteral("Trovex"), 26,
             Qt::white, QFont::Bold, Qt::AlignLeft | Qt::AlignVCenter);
    DrawText(g, QRectF(r.left() + 94, r.center().y() + 4, 240, 22),
             QStringLiteral("找同行 · 找客户 · 管理客户"), 13, QColor(255, 255, 255, 220),
             QFont::Normal, Qt::AlignLeft | Qt::AlignVCenter);
}

// ---------------------------------------------------------------- the tables

QString Key(TPictureLib lib, const QString& name) {
    return QString::number(static_cast<int>(lib)) + QLatin1Char(':') + name.toLower();
}

struct Registry {
    QHash<QString, Entry> entries;
    QHash<int, QStringList> names;

    void Add(TPictureLib lib, const QString& name, const QString& type, QSize size, DrawFn fn) {
        entries.insert(Key(lib, name), Entry{type, size, std::move(fn)});
        names[static_cast<int>(lib)].append(name);
    }
    void AddButton(TPictureLib lib, const QString& stem, QSize size,
                   const std::function<DrawFn(int)>& make) {
        for (int state = 1; state <= 3; ++state)
            Add(lib, stem + QString::number(state), QStringLiteral("PNG"), size, make(state));
    }

    Registry() {
        const QString png = QStringLiteral("PNG");
        const auto F = TPictureLib::Frame;
        Add(F, QStringLiteral("border"), png, {1, 1},
            [](QPainter& g, const QRectF& r) { g.fillRect(r, SkinPalette::AccentDeep()); });
        const char* const corners[] = {"topleft", "topright", "bottomleft", "bottomright"};
        for (int i = 0; i < 4; ++i)
            Add(F, QString::fromLatin1(corners[i]), png, {10, 10}, Corner(i));
        Add(F, QStringLiteral("head"), png, {1600, 25}, DrawBanner);
        Add(F, QStringLiteral("bottom"), png, {1600, 35}, DrawBottomBanner);
        Add(F, QStringLiteral("logintitle"), png, {362, 110}, DrawLoginTitle);
        Add(F, QStringLiteral("aboutus01"), png, {362, 60}, [](QPainter& g, const QRectF& r) {
            DrawBanner(g, r);
            DrawText(g, r.adjusted(20, 0, 0, 0), QStringLiteral("关于 Trovex"), 18, Qt::white,
                     QFont::Bold, Qt::AlignLeft | Qt::AlignVCenter);
        });
        Add(F, QStringLiteral("aboutus02"), png, {96, 96}, DrawLogo);
        Add(F, QStringLiteral("noimage"), QStringLiteral("JPG"), {120, 120}, DrawNoImage);
        Add(F, QStringLiteral("logo"), png, {40, 40}, DrawLogo);
        Add(F, QStringLiteral("ok"), png, {16, 16},
            [](QPainter& g, const QRectF& r) { DrawIconBadge(g, r, true); });
        Add(F, QStringLiteral("att"), png, {16, 16},
            [](QPainter& g, const QRectF& r) { DrawIconBadge(g, r, false); });
        Add(F, QStringLiteral("inputsmall"), png, {300, 34}, DrawInput);
        Add(F, QStringLiteral("inputbig"), png, {420, 34}, DrawInput);
        Add(F, QStringLiteral("return"), png, {16, 16}, [](QPainter& g, const QRectF& r) {
            DrawGlyph(g, r.adjusted(3, 3, -3, -3), Glyph::Back, SkinPalette::AccentDark(), 1.6);
        });
        Add(F, QStringLiteral("uncheck"), png, {16, 16},
            [](QPainter& g, const QRectF& r) { DrawCheckBox(g, r, false); });
        Add(F, QStringLiteral("checked"), png, {16, 16},
            [](QPainter& g, const QRectF& r) { DrawCheckBox(g, r, true); });
        Add(F, QStringLiteral("msg"), QStringLiteral("ICO"), {16, 16},
            [](QPainter& g, const QRectF& r) { DrawEnvelope(g, r, true); });
        Add(F, QStringLiteral("nomsg"), QStringLiteral("ICO"), {16, 16},
            [](QPainter& g, const QRectF& r) { DrawEnvelope(g, r, false); });
        AddButton(F, QStringLiteral("close"), {47, 22},
                  [](int s) { return TitleButton(Glyph::Close, s, true); });
        AddButton(F, QStringLiteral("max"), {36, 22},
                  [](int s) { return TitleButton(Glyph::Max, s); });
        AddButton(F, QStringLiteral("restore"), {36, 22},
                  [](int s) { return TitleButton(Glyph::Restore, s); });
        AddButton(F, QStringLiteral("min"), {36, 22},
                  [](int s) { return TitleButton(Glyph::Min, s); });
        AddButton(F, QStringLiteral("popmin"), {28, 22},
                  [](int s) { return SmallGlyph(Glyph::PopMin, s); });
        AddButton(F, QStringLiteral("menu"), {28, 22},
                  [](int s) { return SmallGlyph(Glyph::Menu, s); });
        AddButton(F, QStringLiteral("feedback"), {28, 22},
                  [](int s) { return SmallGlyph(Glyph::Feedback, s); });
        AddButton(F, QStringLiteral("QQ"), {28, 22},
                  [](int s) { return SmallGlyph(Glyph::Headset, s); });
        AddButton(F, QStringLiteral("panel"), {160, 30}, ClassPanel);
        AddButton(F, QStringLiteral("button"), {96, 30}, [](int s) {
            return DrawFn([s](QPainter& g, const QRectF& r) { FillButton(g, r, s, 4); });
        });
        AddButton(F, QStringLiteral("tab"), {110, 30}, Tab);

        const auto U = TPictureLib::Fun;
        AddButton(U, QStringLiteral("shop"), {88, 80},
                  [](int s) { return FunButton(Emblem::Shop, QStringLiteral("同行店铺"), s); });
        AddButton(U, QStringLiteral("customer"), {88, 80},
                  [](int s) { return FunButton(Emblem::Customer, QStringLiteral("同行客户"), s); });
        AddButton(U, QStringLiteral("friend"), {88, 80},
                  [](int s) { return FunButton(Emblem::Friend, QStringLiteral("好友"), s); });
        AddButton(U, QStringLiteral("shopsearch"), {96, 34}, SearchButton);
        AddButton(U, QStringLiteral("custsearch"), {96, 34}, SearchButton);

        const auto T = TPictureLib::Taobao;
        for (int grade = 0; grade <= 20; ++grade) {
            for (const bool buyer : {false, true}) {
                const QString name =
                    QLatin1String(buyer ? "bcredit" : "scredit") + QString::number(grade);
                Add(T, name, png, {84, 16}, [grade](QPainter& g, const QRectF& r) {
                    if (grade > 0)
                        DrawGradeRow(g, r, GradeFamily(grade), (grade - 1) % 5 + 1);
                });
            }
        }
        for (int level = 0; level <= 6; ++level) {
            Add(T, QStringLiteral("vip") + QString::number(level), png, {16, 16},
                [level](QPainter& g, const QRectF& r) { DrawVip(g, r, level); });
        }
        Add(T, QStringLiteral("online"), png, {16, 16},
            [](QPainter& g, const QRectF& r) { DrawStatusDot(g, r, true); });
        Add(T, QStringLiteral("offline"), png, {16, 16},
            [](QPainter& g, const QRectF& r) { DrawStatusDot(g, r, false); });
    }
};

const Registry& Table() {
    static const Registry registry;
    return registry;
}

QImage Paint(QSize size, qreal dpr, const DrawFn& draw) {
    const qreal ratio = qMax<qreal>(1.0, dpr);
    QImage image(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    draw(g, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QByteArray Encode(const QImage& image, const QString& type) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (type == QLatin1String("JPG")) {
        // JPEG has no transparency: flatten onto white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter g(&flat);
        g.drawImage(QPoint(0, 0), image);
        g.end();
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(92);
        writer.write(flat);
    } else {
        QImageWriter writer(&buffer, type == QLatin1String("ICO") ? "ico" : "png");
        writer.write(image.convertToFormat(QImage::Format_ARGB32));
    }
    return bytes;
}

} // namespace

QImage Render(TPictureLib lib, const QString& name, qreal dpr) {
    const auto it = Table().entries.constFind(Key(lib, name));
    if (it == Table().entries.constEnd())
        return {};
    return Paint(it->size, dpr, it->draw);
}

bool Draw(TPictureLib lib, const QString& name, QPainter& painter) {
    const auto it = Table().entries.constFind(Key(lib, name));
    if (it == Table().entries.constEnd())
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    it->draw(painter, QRectF(QPointF(0, 0), QSizeF(it->size)));
    return true;
}

std::optional<QByteArray> GetResourceStream(TPictureLib lib, const QString& name,
                                            const QString& type, qreal dpr) {
    const auto it = Table().entries.constFind(Key(lib, name));
    if (it == Table().entries.constEnd() || it->type.compare(type, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QByteArray bytes = Encode(Paint(it->size, dpr, it->draw), it->type);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QStringList Names(TPictureLib lib) {
    return Table().names.value(static_cast<int>(lib));
}

QString TypeOf(TPictureLib lib, const QString& name) {
    return Table().entries.value(Key(lib, name)).type;
}

QSize DesignSize(TPictureLib lib, const QString& name) {
    return Table().entries.value(Key(lib, name)).size;
}

QImage RenderFile(const QString& name, qreal dpr) {
    if (name == QLatin1String("soft_bg")) {
        // The main window's 127-pixel title area; tiled sideways, so plain vertically.
        return Paint({12, 127}, dpr, [](QPainter& g, const QRectF& r) {
            QLinearGradient grad(r.topLeft(), r.bottomLeft());
            grad.setColorAt(0, SkinPalette::AccentLight().darker(104));
            grad.setColorAt(0.55, SkinPalette::Accent());
            grad.setColorAt(1, SkinPalette::AccentDark());
            g.fillRect(r, grad);
        });
    }
    if (name == QLatin1String("bottombg")) {
        return Paint({12, 24}, dpr, [](QPainter& g, const QRectF& r) { DrawBottomBanner(g, r); });
    }
    if (name == QLatin1String("mall")) {
        return Paint({16, 16}, dpr, [](QPainter& g, const QRectF& r) {
            const QRectF tag = r.adjusted(1, 2, -1, -1);
            g.setPen(Qt::NoPen);
            g.setBrush(SkinPalette::Danger());
            g.drawRoundedRect(tag, 3, 3);
            // A shopping bag.
            g.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            g.setBrush(Qt::NoBrush);
            g.drawRect(QRectF(tag.x() + 3.5, tag.y() + 5, tag.width() - 7, tag.height() - 7.5));
            g.drawArc(QRectF(tag.center().x() - 2.5, tag.y() + 2, 5, 6), 0, 180 * 16);
        });
    }
    return {};
}

QImage RenderGrade(bool buyer, const QString& family, int count, qreal dpr) {
    Q_UNUSED(buyer); // buyers and sellers share the drawings; the files differ by folder only
    if (count < 1 || count > 5)
        return {};
    return Paint({16 * count, 16}, dpr, [family, count](QPainter& g, const QRectF& r) {
        DrawGradeRow(g, r, family, count);
    });
}

} // namespace TPictureLibrary
