#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <functional>

class QColor;
class QPainter;

// The drawings the picture library's tables are made of, for ui/picture*.cpp only: each
// draws into the rectangle it is given.
namespace PictureDraw {

using DrawFn = std::function<void(QPainter&, const QRectF&)>;

// ---- credit grades (picturegrades.cpp)

// `count` pictures of a grade family ("red", "blue", "cap", "crown") left aligned in `area`.
void DrawGradeRow(QPainter& g, const QRectF& area, const QString& family, int count);
// The family of a marketplace grade 1-20.
QString GradeFamily(int grade);
// The buyer's VIP shield, levels 0-6.
void DrawVip(QPainter& g, const QRectF& r, int level);

// ---- window chrome (picturechrome.cpp)

enum class Glyph { Close, Max, Restore, Min, PopMin, Menu, Feedback, Headset, Back, Search };

void DrawGlyph(QPainter& g, const QRectF& r, Glyph glyph, const QColor& color, qreal width = 1.3);
void DrawText(QPainter& g, const QRectF& r, const QString& text, int px, const QColor& color,
              int weight = QFont::Normal, int align = Qt::AlignCenter);
// Buttons in three states: 1 plain, 2 hovered, 3 pressed.
DrawFn TitleButton(Glyph glyph, int state, bool danger = false);
DrawFn SmallGlyph(Glyph glyph, int state, bool bannerInk = true);
void FillButton(QPainter& g, const QRectF& r, int state, qreal radius);
DrawFn SearchButton(int state);
DrawFn Tab(int state);
DrawFn ClassPanel(int state);
void DrawCheckBox(QPainter& g, const QRectF& r, bool checked);
void DrawInput(QPainter& g, const QRectF& r);
void DrawBanner(QPainter& g, const QRectF& r);
void DrawBottomBanner(QPainter& g, const QRectF& r);
// The main window's title area behind its controls.
void DrawTitleArea(QPainter& g, const QRectF& r);
// corner: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
DrawFn Corner(int corner);
void DrawLoginTitle(QPainter& g, const QRectF& r);

// ---- emblems and marks (pictureemblems.cpp)

enum class Emblem { Shop, Customer, Friend };

void DrawLogo(QPainter& g, const QRectF& r);
// The main window's function switches: an emblem over a label, on the dark title area.
DrawFn FunButton(Emblem emblem, const QString& label, int state);
void DrawStatusDot(QPainter& g, const QRectF& r, bool online);
void DrawEnvelope(QPainter& g, const QRectF& r, bool unread);
void DrawIconBadge(QPainter& g, const QRectF& r, bool good);
// The message box's kinds: error, question, warning, information.
enum class BoxIcon { Stop, Question, Warning, Information };
void DrawBoxIcon(QPainter& g, const QRectF& r, BoxIcon icon);
void DrawNoImage(QPainter& g, const QRectF& r);
void DrawMall(QPainter& g, const QRectF& r);

} // namespace PictureDraw
