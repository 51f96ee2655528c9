#include "ui/uisystem.h"

#include "ui/cjkfont.h"
#include "ui/messagebox.h"
#include "ui/uiseams.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace TSWSystem {

namespace {

TMessageBoxHandler& Handler() {
    static TMessageBoxHandler handler;
    return handler;
}

int RealMessageBox(const QString& text, int flags, const QString& caption) {
    TFmMessageBox box(text, flags, caption, QApplication::activeWindow());
    return box.Run();
}

} // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
    TMessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

int MessageBox(const QString& text, int flags, const QString& caption) {
    // The title is settled before the handler is asked, so a handler sees the same caption the
    // real box would show.
    const QString title = caption.isEmpty() ? QStringLiteral("Trovex") : caption;
    if (Handler())
        return Handler()(text, flags, title);
    return RealMessageBox(text, flags, title);
}

TInputQueryHandler& InputQueryHandlerRef(); // uiseams.cpp

// In the dialog path Value is written only after OK; on cancel or close it keeps the caller's
// text.
bool InputQuery(const QString& ACaption, const QString& APrompt, QString& Value) {
    if (InputQueryHandlerRef())
        return InputQueryHandlerRef()(ACaption, APrompt, Value);
    QDialog form(QApplication::activeWindow());
    form.setObjectName(QStringLiteral("InputQuery"));
    form.setWindowTitle(ACaption);
    form.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);
    form.setFont(CjkFont::DialogFont(9));

    // Dialog units: the average width of the 52 letters and their height.
    const QFontMetrics fm(form.font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double cx = fm.horizontalAdvance(letters) / 52.0;
    const int cy = fm.height();
    // Four horizontal units make one average letter width and eight vertical units one text
    // height. With cx = 6, dx(164) is 164 * 6 / 4 = 246 pixels; with cy = 16, dy(14) is 28.
    const auto dx = [cx](int h) { return qRound(h * cx / 4.0); };
    const auto dy = [cy](int v) { return qRound(v * cy / 8.0); };

    auto* prompt = new QLabel(APrompt, &form);
    prompt->setObjectName(QStringLiteral("lblPrompt"));
    prompt->setWordWrap(true);
    const int promptWidth = dx(164);
    // The prompt wraps, so its height depends on the width. It gets at least one line, and
    // everything below is placed from this height.
    const int promptHeight = qMax(cy, prompt->heightForWidth(promptWidth));
    prompt->setGeometry(dx(8), dy(8), promptWidth, promptHeight);

    auto* edit = new QLineEdit(&form);
    edit->setObjectName(QStringLiteral("edtValue"));
    // Set before the text, so a longer starting value is cut to 255 characters as well.
    edit->setMaxLength(255);
    edit->setText(Value);
    edit->selectAll();
    const int editTop = prompt->y() + promptHeight + 5;
    edit->setGeometry(dx(8), editTop, dx(164), edit->sizeHint().height());

    const int buttonTop = editTop + edit->height() + 15;
    auto* ok = new QPushButton(QStringLiteral("确定"), &form);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    // The buttons span units 38 to 88 and 92 to 142, which leaves 38 on either side of the 180
    // unit form. The size hint keeps a style with taller buttons from clipping the caption.
    ok->setGeometry(dx(38), buttonTop, dx(50), qMax(dy(14), ok->sizeHint().height()));
    auto* cancel = new QPushButton(QStringLiteral("取消"), &form);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(dx(92), buttonTop, dx(50), ok->height());
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);

    // The vertical gaps of 5, 15 and 13 are plain pixels and do not grow with the font.
    form.setFixedSize(dx(180), buttonTop + ok->height() + 13);
    edit->setFocus();
    if (form.exec() != QDialog::Accepted)
        return false;
    Value = edit->text();
    return true;
}

// A null sender or a widget of another kind counts as valid. The text is not trimmed, so a single
// space passes.
bool ValidateValue(QWidget* Sender, const QString& tips) {
    if (Sender == nullptr)
        return true;
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(Sender))
        text = edit->text();
    else if (auto* combo = qobject_cast<QComboBox*>(Sender))
        text = combo->currentText();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(Sender))
        text = memo->toPlainText();
    else if (auto* rich = qobject_cast<QTextEdit*>(Sender))
        text = rich->toPlainText();
    else
        return true;
    if (!text.isEmpty())
        return true;
    // The box is modal, so the focus is set only after it has closed and stays on the empty field.
    MessageBox(tips, MB_ICONWARNING);
    Sender->setFocus(Qt::OtherFocusReason);
    return false;
}

namespace {

// Knows exactly these four names, in any case. "JPEG" or "ICO" gives null, although the file
// version of LoadPicture accepts both as suffixes.
const char* DecoderOf(const QString& type) {
    static const struct {
        const char* type;
        const char* format;
    } decoders[] = {{"BMP", "bmp"}, {"PNG", "png"}, {"JPG", "jpeg"}, {"GIF", "gif"}};
    for (const auto& d : decoders) {
        if (type.compare(QLatin1String(d.type), Qt::CaseInsensitive) == 0)
            return d.format;
    }
    return nullptr;
}

// Replaces whatever the control showed (a still picture or a running movie).
void ShowStill(QLabel* image, const QPixmap& picture) {
    // A movie found on the label is treated as owned by it, whoever set it. It is detached first
    // and then deleted from the event loop, so code of the movie still running can finish.
    if (QMovie* old = image->movie()) {
        image->setMovie(nullptr);
        old->deleteLater();
    }
    image->setPixmap(picture);
}

bool ShowBytes(QLabel* image, const QByteArray& bytes, const char* format) {
    if (qstrcmp(format, "gif") == 0) {
        auto movie = std::make_unique<QMovie>();
        // As a child of the movie the buffer lives as long as it does; a running movie keeps
        // reading frames from it.
        auto* buffer = new QBuffer(movie.get());
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        movie->setDevice(buffer);
        movie->setFormat("gif");
        movie->setSpeed(100);
        // Getting the first frame now shows that the data decodes, before the old picture is given
        // up.
        if (!movie->isValid() || !movie->jumpToFrame(0))
            return false;
        // QMovie reports 0 frames when the format cannot tell the count, so 0 is played as an
        // animation. With exactly one frame its pixmap is kept and the movie is freed on return.
        if (movie->frameCount() > 1 || movie->frameCount() == 0) {
            ShowStill(image, QPixmap());
            // The label becomes the parent before release gives up the pointer, so the movie has
            // an owner at each step.
            movie->setParent(image);
            image->setMovie(movie.get());
            movie.release()->start();
            return true;
        }
        ShowStill(image, movie->currentPixmap());
        return true;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return false;
    ShowStill(image, QPixmap::fromImage(decoded));
    return true;
}

} // namespace

void LoadPngResource(QLabel* image, const QString& fileName) {
    // No separator is put after GetAppPath, so its result has to end with one. The name comes
    // without a suffix: "logo" becomes "resource/logo.png" under that path.
    const QString path =
        GetAppPath() + QStringLiteral("resource/") + fileName + QStringLiteral(".png");
    if (QFile::exists(path))
        LoadPicture(image, path);
}

void LoadPicture(QLabel* image, const QString& fileName) {
    if (image == nullptr || !QFile::exists(fileName))
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // The suffix decides, not the content. Any suffix outside this list, or none, is read as PNG,
    // and a file that does not match leaves the label unchanged.
    const char* format = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "jpeg"
                         : suffix == QLatin1String("gif")                                  ? "gif"
                         : suffix == QLatin1String("bmp")                                  ? "bmp"
                         : suffix == QLatin1String("ico")                                  ? "ico"
                                                                                           : "png";
    ShowBytes(image, file.readAll(), format);
}

bool LoadPicture(QLabel* image, QIODevice& stream, const QString& imgType) {
    if (image == nullptr)
        return false;
    // Reads from the start wherever the caller left the position. A sequential stream cannot be
    // rewound: it is read from where it stands, and a second attempt finds those bytes gone.
    if (stream.size() > 0 && !stream.isSequential())
        stream.seek(0);
    const char* format = DecoderOf(imgType);
    if (format == nullptr)
        return false;
    const QByteArray bytes = stream.readAll();
    // The next decoder the caller tries reads from the start again.
    if (!stream.isSequential())
        stream.seek(0);
    if (bytes.isEmpty())
        return false;
    return ShowBytes(image, bytes, format);
}

// Gives one tile more than fits whole, so the right edge is covered. For width 100 and a tile 30
// wide, n is 130 / 30 = 4. Both corners are inclusive, so the tiles run from -1 to 29, 29 to 59,
// 59 to 89 and 89 to 119: each is 31 wide and shares one column with its neighbour.
QList<QRect> CycleTileRects(int controlWidth, QSize tile) {
    QList<QRect> rects;
    const int w = tile.width();
    if (w <= 0 || tile.height() <= 0 || controlWidth <= 0)
        return rects;
    const int n = (controlWidth + w) / w;
    for (int i = 1; i <= n; ++i)
        rects.append(QRect(QPoint((i - 1) * w - 1, 0), QPoint(i * w - 1, tile.height() - 1)));
    return rects;
}

void CycleDrawImage(const QString& imageFile, QLabel* image) {
    if (image == nullptr)
        return;
    image->clear();
    // A label that is never shown serves only to run the file loader and hand back its pixmap,
    // which is null when the file is missing or does not decode. The target is already cleared by
    // then and stays empty.
    QLabel tileControl;
    LoadPngResource(&tileControl, imageFile);
    const QPixmap tile = tileControl.pixmap();
    if (tile.isNull())
        return;
    const qreal dpr = qMax<qreal>(1.0, image->devicePixelRatioF());
    // The tile is measured in label units, as the rectangles are; the canvas ratio turns both into
    // device pixels. A label 200 wide at ratio 1.5 is painted on 300 pixels, still with
    // coordinates up to 200.
    const QSize tileSize = (QSizeF(tile.size()) / tile.devicePixelRatio()).toSize();
    QPixmap canvas(image->size() * dpr);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    QPainter g(&canvas);
    const QList<QRect> rects = CycleTileRects(image->width(), tileSize);
    for (const QRect& r : rects)
        g.drawPixmap(r, tile);
    g.end();
    image->setPixmap(canvas);
}

} // namespace TSWSystem
