/*
 * Checks the pictures the program supplies and the ways they reach a label: the library that
 * answers by name and type, the image lists, the GIF writer, and files in the program folder.
 * Before the tests, TROVEX_HOME is pointed at a temporary folder and the application path is
 * reset, so the tests that load from the program folder work there. Encoded bytes are mostly
 * checked by decoding them with Qt's own readers and comparing sizes or single pixels. The shipped
 * files are looked up through TROVEX_SHARE, which must be set.
 */
#include "core/smsystem.h"
#include "ui/gifwriter.h"
#include "ui/picturelib.h"
#include "ui/swgraphics.h"
#include "ui/sysresobj.h"
#include "ui/uisystem.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Paints the upper left quarter in one colour and the lower right in the other, leaving the
// remaining two transparent. QSize division rounds to the nearest number, so at 37 by 21 each
// block is 19 by 11: the first ends at (18, 10), where the second starts, and the second ends at
// (36, 20).
QImage Pattern(QSize size, const QColor& a, const QColor& b) {
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; without the fill the two unpainted quarters would hold
    // leftovers.
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.fillRect(QRect(QPoint(0, 0), size / 2), a);
    g.fillRect(QRect(QPoint(size.width() / 2, size.height() / 2), size / 2), b);
    return image;
}

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    // The buffer writes straight into the array, so the bytes are there once save returns. A
    // format Qt cannot write leaves the array empty.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Qt Test runs this slot once before the others and skips them if it fails, so no test
        // goes on without the folder.
        QVERIFY(FHome.isValid());
        // The variable is set before the reset, so that the path worked out afterwards is this
        // folder. cycleDrawImageTiles depends on it when it saves a tile here and loads it by
        // name.
        qputenv("TROVEX_HOME", FHome.path().toLocal8Bit());
        TSWSystem::ResetAppPath();
    }

    void libraryAnswersEveryListedName_data() {
        QTest::addColumn<int>("lib");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        const auto add = [](TPictureLib lib, const QString& name, const char* type) {
            // The enum value goes through the table as an int and is cast back in the test body.
            // The picture name doubles as the row name, so a failure tells which picture it was.
            QTest::addRow("%s", qPrintable(name)) << int(lib) << name << QString::fromLatin1(type);
        };
        for (const char* n : {"border", "topleft", "topright", "bottomleft", "bottomright", "head",
                              "bottom", "logintitle", "aboutus01", "aboutus02", "logo", "ok", "att",
                              "inputsmall", "inputbig", "return", "uncheck", "checked"})
            add(TPictureLib::Frame, QString::fromLatin1(n), "PNG");
        add(TPictureLib::Frame, QStringLiteral("noimage"), "JPG");
        add(TPictureLib::Frame, QStringLiteral("msg"), "ICO");
        add(TPictureLib::Frame, QStringLiteral("nomsg"), "ICO");
        for (const char* stem : {"close", "max", "restore", "min", "popmin", "menu", "feedback",
                                 "QQ", "panel", "button", "tab"}) {
            // Each stem stands for three pictures: "close" gives close1, close2 and close3.
            for (int i = 1; i <= 3; ++i)
                add(TPictureLib::Frame, QString::fromLatin1(stem) + QString::number(i), "PNG");
        }
        for (const char* stem : {"shop", "customer", "friend", "shopsearch", "custsearch"}) {
            for (int i = 1; i <= 3; ++i)
                add(TPictureLib::Fun, QString::fromLatin1(stem) + QString::number(i), "PNG");
        }
        // Both ends count: grades 0 to 20 make 21 pictures for each of the two name series.
        for (int i = 0; i <= 20; ++i) {
            add(TPictureLib::Taobao, QStringLiteral("scredit%1").arg(i), "PNG");
            add(TPictureLib::Taobao, QStringLiteral("bcredit%1").arg(i), "PNG");
        }
        for (int i = 0; i <= 6; ++i)
            add(TPictureLib::Taobao, QStringLiteral("vip%1").arg(i), "PNG");
        add(TPictureLib::Taobao, QStringLiteral("online"), "PNG");
        add(TPictureLib::Taobao, QStringLiteral("offline"), "PNG");
    }
    void libraryAnswersEveryListedName() {
        QFETCH(int, lib);
        QFETCH(QString, name);
        QFETCH(QString, type);
        const auto bytes = TPictureLibrary::GetResourceStream(TPictureLib(lib), name, type);
        QVERIFY(bytes.has_value());
        QBuffer buffer;
        buffer.setData(*bytes);
        // Qt calls the decoder "jpeg" where the library's type is JPG; the other types only need
        // lower case, as in PNG to "png".
        QImageReader reader(&buffer,
                            type == QLatin1String("JPG") ? "jpeg" : type.toLower().toLatin1());
        // With detection on, the reader could fall back on the content and accept bytes of another
        // format. Off, the bytes have to be of the type that was asked for.
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), TPictureLibrary::DesignSize(TPictureLib(lib), name));
    }

    void libraryRefusesUnknownNamesAndTypes() {
        QVERIFY(!TPictureLibrary::GetFrameResourceStream(QStringLiteral("nothing"),
                                                         QStringLiteral("PNG")));
        // The grades end at 20, so this name is one past the last.
        QVERIFY(!TPictureLibrary::GetTaobaoResourceStream(QStringLiteral("scredit21"),
                                                          QStringLiteral("PNG")));
        // "head" exists, but as a PNG: the type has to match as well as the name.
        QVERIFY(!TPictureLibrary::GetFrameResourceStream(QStringLiteral("head"),
                                                         QStringLiteral("JPG")));
        // The frame library does not hold the marketplace's symbols.
        QVERIFY(!TPictureLibrary::GetFrameResourceStream(QStringLiteral("online"),
                                                         QStringLiteral("PNG")));
        // Case does not matter in the name or the type: this finds the picture listed as QQ1 and
        // PNG.
        QVERIFY(
            TPictureLibrary::GetFrameResourceStream(QStringLiteral("qq1"), QStringLiteral("png")));
        // A load that fails must leave its target as it was, here a pixmap of 3 by 3 and below a
        // label without a picture.
        QPixmap untouched(3, 3);
        QVERIFY(!TSWGraphics::LoadFrameResource(untouched, QStringLiteral("nothing"),
                                                QStringLiteral("PNG")));
        QCOMPARE(untouched.size(), QSize(3, 3));
        QLabel banner;
        QVERIFY(!TSWGraphics::LoadFrameResource(&banner, QStringLiteral("head"),
                                                QStringLiteral("ICO")));
        QVERIFY(banner.pixmap().isNull());
    }

    void picturesFollowTheDevicePixelRatio() {
        const QImage one =
            TPictureLibrary::Render(TPictureLib::Taobao, QStringLiteral("scredit3"), 1);
        const QImage two =
            TPictureLibrary::Render(TPictureLib::Taobao, QStringLiteral("scredit3"), 2);
        QCOMPARE(one.size(), QSize(84, 16));
        // Twice the pixels each way, 84 by 16 becoming 168 by 32. The ratio of 2 stored in the
        // image keeps its size on screen at 84 by 16.
        QCOMPARE(two.size(), QSize(168, 32));
        QCOMPARE(two.devicePixelRatio(), 2.0);
        // Three hearts: the fourth cell stays empty.
        QVERIFY(qAlpha(one.pixel(8, 8)) > 0);
        QVERIFY(qAlpha(one.pixel(40, 8)) > 0);
        QCOMPARE(qAlpha(one.pixel(56, 8)), 0);
        // Grade 0 draws nothing where the first symbol would be: 0 is a fully transparent pixel in
        // ARGB32.
        QCOMPARE(TPictureLibrary::Render(TPictureLib::Taobao, QStringLiteral("scredit0"), 1)
                     .convertToFormat(QImage::Format_ARGB32)
                     .pixel(8, 8),
                 0u);
    }

    void imageSetHoldsItsLists() {
        TSystemResObj res;
        QCOMPARE(res.CheckState().Count(), 2);
        // Grades 0 to 20 give 21 pictures, and the VIP levels 0 to 6 further down give 7.
        QCOMPARE(res.ShopCredit().Count(), 21);
        QCOMPARE(res.CustCredit().Count(), 21);
        QCOMPARE(res.WWState().Count(), 2);
        QCOMPARE(res.VipGrad().Count(), 7);
        QCOMPARE(res.TrayIcons().size(), 2);
        QVERIFY(!res.TrayIcons().at(0).isNull());
        const QPixmap grade = res.ShopCredit().Image(20);
        // On a scaled screen the pixmap may hold more pixels, so its size is divided by the ratio
        // first: 168 by 32 at ratio 2 is again 84 by 16.
        QCOMPARE((QSizeF(grade.size()) / grade.devicePixelRatio()).toSize(), QSize(84, 16));
        // The last index is 6; one past it gives a null picture.
        QVERIFY(res.VipGrad().Image(7).isNull());
    }

    void gifWriterRoundTrip() {
        const QImage source = Pattern({37, 21}, Qt::red, QColor(0, 0, 255));
        const QByteArray gif = GifWriter::Encode(source, Qt::white);
        QBuffer buffer;
        buffer.setData(gif);
        QImageReader reader(&buffer, "gif");
        const QImage back = reader.read().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(back.size(), source.size());
        // The three points lie in different quarters of the pattern: (2, 2) in the red one, (30,
        // 18) in the blue one and (30, 2) in the transparent upper right, which has to stay
        // transparent although white is passed to the encoder.
        QCOMPARE(back.pixelColor(2, 2), QColor(Qt::red));
        QCOMPARE(back.pixelColor(30, 18), QColor(0, 0, 255));
        QCOMPARE(qAlpha(back.pixel(30, 2)), 0);

        // Many colours: the depth is reduced, the picture still decodes close to the source.
        QImage ramp(300, 40, QImage::Format_ARGB32);
        // Red runs through 256 values and blue has its own value in each of the 40 rows, which
        // makes 256 * 40 = 10240 colours, while a GIF colour table holds at most 256. Blue peaks
        // at 39 * 6 = 234 and so stays within a byte.
        for (int y = 0; y < ramp.height(); ++y)
            for (int x = 0; x < ramp.width(); ++x)
                ramp.setPixel(x, y, qRgb(x % 256, (x * 7 + y * 3) % 256, y * 6));
        // The first reader opened the buffer, and QBuffer refuses setData while it is open.
        buffer.close();
        buffer.setData(GifWriter::Encode(ramp, Qt::white));
        QImageReader again(&buffer, "gif");
        const QImage decoded = again.read();
        QCOMPARE(decoded.size(), ramp.size());
        // The source pixel has red 200 and blue 30 * 6 = 180, so decoded values of 168 to 232 and
        // 148 to 212 pass.
        const QColor want = ramp.pixelColor(200, 30), got = decoded.pixelColor(200, 30);
        QVERIFY(qAbs(want.red() - got.red()) <= 32 && qAbs(want.blue() - got.blue()) <= 32);
    }

    void shippedFilesAreGenerated() {
        const QString share = qEnvironmentVariable("TROVEX_SHARE");
        // An unset variable fails the test instead of skipping it.
        QVERIFY(!share.isEmpty());
        const QImage red1(share + QStringLiteral("/resource/卖家信用/s_red_1.gif"));
        QCOMPARE(red1.size(), QSize(16, 16));
        const QImage crown5(share + QStringLiteral("/resource/买家信用/b_crown_5.gif"));
        // Five symbols of 16 pixels each make a width of 80.
        QCOMPARE(crown5.size(), QSize(80, 16));
        QCOMPARE(QImage(share + QStringLiteral("/resource/soft_bg.png")).height(), 127);
        QVERIFY(!QImage(share + QStringLiteral("/resource/bottombg.png")).isNull());
        QVERIFY(!QImage(share + QStringLiteral("/resource/mall.png")).isNull());
    }

    void loadPictureFromStreamUsesTheNamedDecoder() {
        const QList<QImage> frames = {Pattern({20, 20}, Qt::red, Qt::blue),
                                      Pattern({20, 20}, Qt::green, Qt::yellow)};
        QByteArray gif = GifWriter::EncodeAnimation(frames, Qt::white, 10);
        QBuffer stream(&gif);
        stream.open(QIODevice::ReadOnly);
        // Position 5 is inside the six-byte GIF signature. The GIF load below can only succeed if
        // LoadPicture goes back to the start by itself, also after the refused attempts before it.
        stream.seek(5);
        QLabel image;
        const QPixmap before(7, 7);
        image.setPixmap(before);
        QVERIFY(!TSWSystem::LoadPicture(&image, stream, QStringLiteral("JPG")));
        // A refused load keeps the label's earlier picture and starts no movie.
        QCOMPARE(image.pixmap().size(), QSize(7, 7));
        QVERIFY(image.movie() == nullptr);
        QVERIFY(!TSWSystem::LoadPicture(&image, stream, QStringLiteral("TIFF")));
        QVERIFY(!TSWSystem::LoadPicture(&image, stream, QStringLiteral("PNG")));
        QVERIFY(TSWSystem::LoadPicture(&image, stream, QStringLiteral("GIF")));
        QVERIFY(image.movie() != nullptr);
        QCOMPARE(image.movie()->state(), QMovie::Running);
        // The speed is a percentage, so 100 is the pace written in the file.
        QCOMPARE(image.movie()->speed(), 100);
        QCOMPARE(image.movie()->frameCount(), 2);

        // A JPEG asked for as JPG decodes into a still picture and ends the movie.
        QByteArray jpeg = Encoded(Pattern({12, 9}, Qt::red, Qt::blue), "JPEG");
        QBuffer jpegStream(&jpeg);
        jpegStream.open(QIODevice::ReadOnly);
        // The bytes are a JPEG, so asking for GIF fails: the name given picks the decoder, not the
        // content.
        QVERIFY(!TSWSystem::LoadPicture(&image, jpegStream, QStringLiteral("GIF")));
        QVERIFY(TSWSystem::LoadPicture(&image, jpegStream, QStringLiteral("JPG")));
        QVERIFY(image.movie() == nullptr);
        QCOMPARE(image.pixmap().size(), QSize(12, 9));

        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QVERIFY(!TSWSystem::LoadPicture(&image, empty, QStringLiteral("PNG")));
        // An empty stream is refused too, and the picture from the JPEG stays.
        QCOMPARE(image.pixmap().size(), QSize(12, 9));
    }

    void cycleDrawImageTiles() {
        // The tiles step by 30 but are 31 wide and start at -1, so neighbours share a column: they
        // begin at -1, 29, 59 and 89. The fourth reaches x = 119, past the bar's last pixel at 99.
        const QList<QRect> rects = TSWSystem::CycleTileRects(100, QSize(30, 8));
        QCOMPARE(rects.size(), 4);
        QCOMPARE(rects.first(), QRect(-1, 0, 31, 8));
        QCOMPARE(rects.last(), QRect(89, 0, 31, 8)); // cut off at the edge
        // A tile without width could not advance along the bar, so the answer is an empty list.
        QVERIFY(TSWSystem::CycleTileRects(100, QSize(0, 8)).isEmpty());

        QDir(FHome.path()).mkpath(QStringLiteral("resource"));
        QImage tile(30, 8, QImage::Format_ARGB32);
        tile.fill(QColor(10, 200, 30));
        // Saved as resource/tile.png under the program folder; CycleDrawImage is given just "tile"
        // and adds the folder and the extension.
        QVERIFY(tile.save(FHome.filePath(QStringLiteral("resource/tile.png"))));
        QLabel bar;
        bar.resize(100, 8);
        TSWSystem::CycleDrawImage(QStringLiteral("tile"), &bar);
        const QImage drawn = bar.pixmap().toImage();
        QCOMPARE(drawn.width(), 100);
        // 29 and 30 lie at the first seam and 99 is the last pixel, so a gap between tiles or at
        // the right edge would show.
        for (const int x : {0, 29, 30, 60, 99})
            QCOMPARE(drawn.pixelColor(x, 4), QColor(10, 200, 30));

        // A missing tile leaves the bar empty.
        TSWSystem::CycleDrawImage(QStringLiteral("nothing"), &bar);
        QVERIFY(bar.pixmap().isNull());
    }

    void loadPngResourceReadsTheProgramFolder() {
        QLabel image;
        TSWSystem::LoadPngResource(&image, QStringLiteral("mall")); // seeded from the share folder
        QCOMPARE(image.pixmap().size(), QSize(16, 16));
        QLabel grade;
        TSWSystem::LoadPicture(&grade, TSWSystem::GetAppPath() +
                                           QStringLiteral("resource/买家信用/b_blue_3.gif"));
        // Three symbols of 16 pixels each make 48.
        QCOMPARE(grade.pixmap().size(), QSize(48, 16));
        QLabel none;
        // A missing file raises no error here; the label just has no picture.
        TSWSystem::LoadPicture(&none, TSWSystem::GetAppPath() + QStringLiteral("missing.gif"));
        QVERIFY(none.pixmap().isNull());
    }

private:
    // Created with the test object, so it exists before initTestCase runs, and removed with its
    // contents when the object is destroyed.
    QTemporaryDir FHome;
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
