#include "ui/picturelib.h"

#include "ui/picturedraw.h"
#include "ui/skinpalette.h"

#include <QBuffer>
#include <QHash>
#include <QImageWriter>
#include <QPainter>
#include <functional>

namespace TPictureLibrary {

using namespace PictureDraw;

namespace {

struct Entry {
    QString type;
    QSize size;
    DrawFn draw;
};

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
        const struct {
            const char* name;
            BoxIcon icon;
        } boxIcons[] = {{"boxstop", BoxIcon::Stop},
                        {"boxquestion", BoxIcon::Question},
                        {"boxwarning", BoxIcon::Warning},
                        {"boxinfo", BoxIcon::Information}};
        for (const auto& b : boxIcons)
            Add(F, QString::fromLatin1(b.name), png, {32, 32},
                [icon = b.icon](QPainter& g, const QRectF& r) { DrawBoxIcon(g, r, icon); });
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
        return Paint({12, 127}, dpr, DrawTitleArea);
    }
    if (name == QLatin1String("bottombg")) {
        return Paint({12, 24}, dpr, [](QPainter& g, const QRectF& r) { DrawBottomBanner(g, r); });
    }
    if (name == QLatin1String("mall")) {
        return Paint({16, 16}, dpr, DrawMall);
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
