/*
 * Paints the window chrome in the skin's colours: banners, title and action buttons, tabs, input
 * frames, corners and the login title. Functions that return a DrawFn capture their look (glyph,
 * state, corner) by value and paint later into the rectangle they are handed, while the others
 * paint at once. Button symbols go through DrawGlyph, and banners and corner pieces share the
 * gradient helpers so that their colours meet. The painter's state is not saved or restored here,
 * so pen, brush and font stay as last set and a caller must set its own afterwards.
 */
#include "ui/cjkfont.h"
#include "ui/picturedraw.h"
#include "ui/skinpalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace PictureDraw {

namespace {

// The title area of the main window and of skinned dialogs: a calm vertical gradient.
// `span` is the banner's own height, when `r` is only a piece of it.
void DrawBannerPiece(QPainter& g, const QRectF& r, const QRectF& span) {
    // The gradient is laid over span, not r, so a piece gets the colours the full banner has at
    // that height. Parts of r outside span continue the nearest end colour.
    QLinearGradient grad(span.topLeft(), span.bottomLeft());
    grad.setColorAt(0, SkinPalette::Accent());
    grad.setColorAt(1, SkinPalette::AccentDark());
    g.fillRect(r, grad);
}

QLinearGradient BottomGradient(const QRectF& span) {
    QLinearGradient grad(span.topLeft(), span.bottomLeft());
    // Qt takes these factors as percentages: 104 multiplies the brightness by 1.04 and 103 divides
    // it by 1.03, so the strip fades from just above the page colour to just below it.
    grad.setColorAt(0, SkinPalette::Background().lighter(104));
    grad.setColorAt(1, SkinPalette::Background().darker(103));
    return grad;
}

} // namespace

void DrawGlyph(QPainter& g, const QRectF& r, Glyph glyph, const QColor& color, qreal width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    // The glyph lives in a centred square on the shorter side of r, so it is never stretched.
    // Strokes are centred on their path and reach half the pen width beyond that square.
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
        // The front window is 2 smaller and sits at the lower left; of the one behind only the top
        // and right edges are drawn. With s = 9 the front spans -4.5 to 2.5 across and -2.5 to 4.5
        // down, and the back line turns at (4.5, -4.5).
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
        // The bubble is 0.74 of s high, so its lower edge lies at -h + 1.48h = 0.48h. The tail
        // below starts and ends at that height; change both together.
        bubble.addRoundedRect(QRectF(c.x() - h, c.y() - h, s, s * 0.74), 2, 2);
        g.drawPath(bubble);
        g.drawPolyline(QList<QPointF>{c + QPointF(-h * 0.5, h * 0.48), c + QPointF(-h * 0.6, h),
                                      c + QPointF(0, h * 0.48)});
        g.drawLine(c + QPointF(-h * 0.5, -h * 0.4), c + QPointF(h * 0.5, -h * 0.4));
        g.drawLine(c + QPointF(-h * 0.5, 0), c + QPointF(h * 0.2, 0));
        break;
    }
    case Glyph::Headset:
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // this is the upper half. The ellipse is 2.2h high and its centre 0.1h below c, which lets
        // the band end inside the two ear pads.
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
        // The lens has radius 0.72h around (-0.28h, -0.28h), so its edge crosses the diagonal at
        // about 0.23h. The handle starts just outside, at 0.28h, and the round pen cap closes the
        // gap.
        g.drawEllipse(QRectF(c.x() - h, c.y() - h, s * 0.72, s * 0.72));
        g.drawLine(c + QPointF(h * 0.28, h * 0.28), c + QPointF(h, h));
        break;
    }
}

// Three looks of a title-bar button on the dark banner: plain, hovered, pressed.
DrawFn TitleButton(Glyph glyph, int state, bool danger) {
    return [=](QPainter& g, const QRectF& r) {
        // State 1 paints no background, so the banner shows through. The white veil is about 18%
        // opaque on hover and 31% when pressed; danger replaces it with a solid colour.
        if (state > 1) {
            QColor fill = danger ? (state == 2 ? SkinPalette::Danger() : SkinPalette::DangerDark())
                                 : QColor(255, 255, 255, state == 2 ? 46 : 80);
            g.fillRect(r, fill);
        }
        // The glyph grows with the button up to 9: a height of 20 gives 8.4, and from 22 upwards
        // the cap holds.
        const qreal s = qMin(9.0, r.height() * 0.42);
        DrawGlyph(g, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), glyph, Qt::white,
                  1.2);
    };
}

void DrawText(QPainter& g, const QRectF& r, const QString& text, int px, const QColor& color,
              int weight, int align) {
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
        // Pressed, both ends are the same colour as the outline, so the button looks flat; the
        // highlight further down is left out for this state too.
        top = SkinPalette::AccentDark();
        bottom = SkinPalette::AccentDark();
    }
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    // Half a unit inwards puts the 1-wide outline on whole pixels when r has whole coordinates and
    // the painter is not scaled.
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    g.setPen(QPen(SkinPalette::AccentDark(), 1));
    g.setBrush(grad);
    g.drawRoundedRect(body, radius, radius);
    if (state != 3) {
        g.setPen(QPen(QColor(255, 255, 255, 70), 1));
        // The highlight stays radius away from both ends, clear of the rounded corners.
        g.drawLine(QPointF(body.left() + radius, body.top() + 1),
                   QPointF(body.right() - radius, body.top() + 1));
    }
}

DrawFn SmallGlyph(Glyph glyph, int state, bool bannerInk) {
    return [=](QPainter& g, const QRectF& r) {
        if (state > 1) {
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(255, 255, 255, state == 2 ? 46 : 80));
            g.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
        }
        // Fixed size, unlike TitleButton: the glyph does not shrink with r.
        const qreal s = 11;
        DrawGlyph(g, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), glyph,
                  bannerInk ? QColor(Qt::white) : SkinPalette::AccentDark(), 1.3);
    };
}

DrawFn SearchButton(int state) {
    return [state](QPainter& g, const QRectF& r) {
        FillButton(g, r, state, 5);
        // The glyph takes 18 to 32 from the left edge and the label starts at 34 and ends 8 before
        // the right edge, so a button 100 wide leaves 34 to 92 for the text.
        DrawGlyph(g, QRectF(r.left() + 18, r.center().y() - 7, 14, 14), Glyph::Search, Qt::white,
                  1.8);
        DrawText(g, QRectF(r.left() + 34, r.top(), r.width() - 42, r.height()),
                 QStringLiteral("搜索"), 14, Qt::white, QFont::Bold);
    };
}

void DrawCheckBox(QPainter& g, const QRectF& r, bool checked) {
    const QRectF box = r.adjusted(2, 2, -2, -2);
    g.setPen(QPen(checked ? SkinPalette::AccentDark() : SkinPalette::Line().darker(115), 1));
    g.setBrush(checked ? SkinPalette::Accent() : QColor(Qt::white));
    g.drawRoundedRect(box, 2.5, 2.5);
    if (checked) {
        g.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick uses fixed offsets from the box corner and does not scale. It fits a box of
        // about 12, which a 16 by 16 rectangle gives after the inset of 2 on each side.
        g.drawPolyline(QList<QPointF>{box.topLeft() + QPointF(2.6, 6.0),
                                      box.topLeft() + QPointF(5.0, 8.4),
                                      box.topLeft() + QPointF(9.4, 3.4)});
    }
}

void DrawInput(QPainter& g, const QRectF& r) {
    g.setPen(QPen(SkinPalette::Line(), 1));
    g.setBrush(Qt::white);
    g.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // A faint dark line, about 5% opaque, under the top edge makes the field look sunken. It
    // starts 4 in from each side, matching the corner radius.
    g.setPen(QPen(QColor(0, 0, 0, 14), 1));
    g.drawLine(QPointF(r.left() + 4, r.top() + 1.5), QPointF(r.right() - 4, r.top() + 1.5));
}

void DrawBanner(QPainter& g, const QRectF& r) {
    DrawBannerPiece(g, r, r);
}

void DrawBottomBanner(QPainter& g, const QRectF& r) {
    g.fillRect(r, BottomGradient(r));
    // Painted after the gradient, since it covers the first row of it.
    g.fillRect(QRectF(r.left(), r.top(), r.width(), 1), SkinPalette::Line());
}

// Corner pieces: outside the 9x9 rounding transparent, the inside in the banner's colour.
DrawFn Corner(int corner) {
    return [corner](QPainter& g, const QRectF& r) {
        // Corners are numbered 0 top left, 1 top right, 2 bottom left, 3 bottom right: below 2
        // means top, even means left.
        const bool top = corner < 2, left = corner % 2 == 0;
        const QRectF circle(left ? r.left() : r.right() - 2 * 5, top ? r.top() : r.bottom() - 10,
                            10, 10);
        QPainterPath inside;
        inside.addRect(r);
        QPainterPath cut;
        cut.addRect(QRectF(left ? r.left() : r.right() - 5, top ? r.top() : r.bottom() - 5, 5, 5));
        QPainterPath round;
        round.addEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        // The outline is the rectangle without its 5 by 5 corner square, plus the quarter disc
        // that falls inside that square.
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
        // Each corner takes the quarter of the circle facing outwards: top right 0 to 90 degrees,
        // top left 90 to 180, bottom left 180 to 270, bottom right 270 to 360.
        const int start = top ? (left ? 90 : 0) : (left ? 180 : 270);
        g.drawArc(circle.adjusted(0.5, 0.5, -0.5, -0.5), start * 16, 90 * 16);
        // Straight runs of the border beyond the arc.
        if (top)
            g.drawLine(QPointF(left ? r.left() + 5 : r.left(), r.top() + 0.5),
                       QPointF(left ? r.right() + 1 : r.right() - 5, r.top() + 0.5));
        else
            g.drawLine(QPointF(left ? r.left() + 5 : r.left(), r.bottom() - 0.5),
                       QPointF(left ? r.right() + 1 : r.right() - 5, r.bottom() - 0.5));
        // The upright run keeps the arc's inset of 0.5. For a top left piece 9 high it goes from 5
        // to 10, one past the piece, and for a bottom left one from 0 to 4, where the arc begins.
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
        // The unpressed tabs are translucent white, about 78% on hover and 51% otherwise, so what
        // lies behind them tints them.
        QColor fill = state == 3   ? SkinPalette::Background()
                      : state == 2 ? QColor(255, 255, 255, 200)
                                   : QColor(255, 255, 255, 130);
        g.setPen(Qt::NoPen);
        g.setBrush(fill);
        g.drawPath(path);
        if (state == 3) {
            // Inset by 8, more than the corner radius of 5, so the strip never sticks out over the
            // rounding.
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
            // The marker bar lies over the fill, so it has to come second.
            g.fillRect(QRectF(r.left(), r.top(), 3, r.height()), SkinPalette::Accent());
        }
        // Drawn in every state and last, so the divider also shows on a hovered or pressed panel;
        // 200 wide, it runs from 6 to 194.
        g.fillRect(QRectF(r.left() + 6, r.bottom() - 1, r.width() - 12, 1), QColor(0, 0, 0, 20));
    };
}

void DrawLoginTitle(QPainter& g, const QRectF& r) {
    DrawBanner(g, r);
    // Soft rings give the banner some depth without a photograph.
    g.setPen(Qt::NoPen);
    // Each disc is only about 7% white, and where the two overlap the tint adds up. Both reach
    // beyond r, the first by 50 on the right, so the painter's clip or the edge of the surface has
    // to cut them off.
    g.setBrush(QColor(255, 255, 255, 18));
    g.drawEllipse(QPointF(r.right() - 40, r.top() + 10), 90, 90);
    g.drawEllipse(QPointF(r.right() - 10, r.bottom() + 20), 60, 60);
    DrawLogo(g, QRectF(r.left() + 28, r.center().y() - 24, 48, 48));
    // Title and tagline are stacked around the centre line, from -26 to 4 and from 4 to 26, so
    // they stay centred beside the logo at any height.
    DrawText(g, QRectF(r.left() + 92, r.center().y() - 26, 240, 30), QStringLiteral("Trovex"), 26,
             Qt::white, QFont::Bold, Qt::AlignLeft | Qt::AlignVCenter);
    DrawText(g, QRectF(r.left() + 94, r.center().y() + 4, 240, 22),
             QStringLiteral("找同行 · 找客户 · 管理客户"), 13, QColor(255, 255, 255, 220),
             QFont::Normal, Qt::AlignLeft | Qt::AlignVCenter);
}

void DrawTitleArea(QPainter& g, const QRectF& r) {
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    grad.setColorAt(0, SkinPalette::AccentLight().darker(104));
    // The middle stop makes the upper part change more slowly: in an area 127 high the plain
    // accent is reached about 70 down, and the darkening takes the remaining 57.
    grad.setColorAt(0.55, SkinPalette::Accent());
    grad.setColorAt(1, SkinPalette::AccentDark());
    g.fillRect(r, grad);
}

} // namespace PictureDraw
