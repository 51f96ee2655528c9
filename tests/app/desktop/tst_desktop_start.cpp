/*
 * Checks the steps the desktop program takes before it has a session: its arguments, its name and
 * icon, the skin's colours, Qt's translations, the font warning and the user folder. Prepare works
 * on the one application object all tests share, and several tests call it again, so it has to
 * bear being repeated. The colour test builds the login dialog under a light and a dark desktop
 * palette and compares what comes out.
 */
#include "app/desktop/desktopstart.h"
#include "core/smsystem.h"
#include "tests/support/uitestseams.h"
#include "tests/ui/account/accountuitest.h"
#include "ui/account/login.h"
#include "ui/dbgrideh.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <cmath>

namespace {
// The relative luminance used for web contrast: each channel is scaled to 0..1, made linear and
// weighted, which gives 0 for black and 1 for white. The grey 0x1E comes to about 0.013.
double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
// The contrast ratio of two colours (1 to 21); 4.5 is what small text needs.
double Contrast(const QColor& a, const QColor& b) {
    // The order of the two colours does not matter, as the lighter one always goes on top. The
    // 0.05 keeps the divisor above zero: white on black is 1.05 / 0.05 = 21.
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The constructor derives a full palette from one dark grey, and the roles set afterwards make the
// grounds dark and the text light in every colour group.
QPalette DarkDesktop() {
    QPalette dark(QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    return dark;
}
} // namespace

// What the desktop program does before its session.
class TestDesktopStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void helpAndVersionEndTheRun_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QString>("says");
        QTest::newRow("help") << QStringList{QStringLiteral("trovex"), QStringLiteral("--help")}
                              << true << QStringLiteral("Usage: trovex");
        QTest::newRow("-h") << QStringList{QStringLiteral("trovex"), QStringLiteral("-h")} << true
                            << QStringLiteral("Usage: trovex");
        QTest::newRow("version") << QStringList{QStringLiteral("trovex"),
                                                QStringLiteral("--version")}
                                 << true << QStringLiteral("trovex " TROVEX_VERSION "\n");
        QTest::newRow("none") << QStringList{QStringLiteral("trovex")} << false << QString();
        // Options meant for Qt must not end the run or be refused here.
        QTest::newRow("Qt's own") << QStringList{QStringLiteral("trovex"),
                                                 QStringLiteral("-platform"),
                                                 QStringLiteral("offscreen")}
                                  << false << QString();
    }
    void helpAndVersionEndTheRun() {
        QFETCH(QStringList, args);
        QFETCH(bool, ends);
        QFETCH(QString, says);
        QString text;
        QTextStream out(&text);
        // A value is the exit code to end with; an empty result means the program goes on to
        // start.
        const std::optional<int> rc = DesktopStart::HandleArguments(args, out);
        out.flush();
        QCOMPARE(rc.has_value(), ends);
        if (ends) {
            QCOMPARE(*rc, 0);
            // The expected version text includes the line end, so a longer version with the same
            // beginning does not pass.
            QVERIFY2(text.startsWith(says), qPrintable(text));
        }
    }

    // The window, the task bar and the Wayland entry all find the program.
    void theProgramIsNamedForTheDesktop() {
        DesktopStart::Prepare(*qApp);
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("trovex"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Trovex"));
        // availableSizes lists what the icon really holds, so every size has to be supplied and
        // none may be left to scaling.
        const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
        for (const int s : {16, 22, 24, 32, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
    }

    // A dark desktop palette does not reach the skin: every named widget of the login dialog
    // has the colours it has on a light desktop, and the entries and the grid keep dark text
    // on a light ground.
    void aDarkDesktopDoesNotBleedIntoTheSkin() {
        using TColours = QMap<QString, QPair<QColor, QColor>>;
        // Builds the dialog under the given desktop palette and returns a text and ground colour
        // for each widget name, plus a picture of the user entry. The palette has to be set before
        // Prepare, as it stands for what the program finds at its start.
        const auto colours = [](const QPalette& desktop, QImage* entryShot) {
            QApplication::setPalette(desktop);
            DesktopStart::Prepare(*qApp);
            TProgramFolder folder(QStringLiteral("http://127.0.0.1:9"));
            TFmLogin login(*folder.session);
            // As a child of the dialog the grid is found by findChildren below. It is declared
            // after the dialog and so destroyed first, which takes it off its parent before the
            // parent deletes its children.
            TDBGridEh grid(&login);
            grid.setObjectName(QStringLiteral("DBGrid"));
            login.show();
            TColours seen;
            // Widgets without a name are left out because the name is the key of the map.
            for (QWidget* w : login.findChildren<QWidget*>())
                if (!w->objectName().isEmpty())
                    seen.insert(w->objectName(), {w->palette().color(w->foregroundRole()),
                                                  w->palette().color(w->backgroundRole())});
            // findChildren does not return the dialog itself, so its colours are added by hand.
            seen.insert(QStringLiteral("login"), {login.palette().color(QPalette::WindowText),
                                                  login.palette().color(QPalette::Window)});
            // Stores its verdict as green or red in the same map, so it is compared along with the
            // colours. Contrast alone is not enough: the dark palette's 0xEE text on 0x1E has a
            // ratio of about 14 and would pass, so the ground must also be brighter than 0.4.
            const auto check = [&seen](QWidget* w, QPalette::ColorRole fg, QPalette::ColorRole bg) {
                const double ratio = Contrast(w->palette().color(fg), w->palette().color(bg));
                seen.insert(w->objectName() + QStringLiteral(" contrast"),
                            {ratio >= 4.5 && Luminance(w->palette().color(bg)) > 0.4
                                 ? QColor(Qt::green)
                                 : QColor(Qt::red),
                             QColor()});
            };
            check(login.edtUser, QPalette::Text, QPalette::Base);
            check(login.edtPwd, QPalette::Text, QPalette::Base);
            check(&grid, QPalette::Text, QPalette::Base);
            *entryShot = login.edtUser->grab().toImage();
            return seen;
        };
        QImage lightShot, darkShot;
        const TColours light = colours(QPalette(QColor(0xEF, 0xEF, 0xEF)), &lightShot);
        const TColours dark = colours(DarkDesktop(), &darkShot);
        // Guards against a nearly empty map, with which the loop below would pass without checking
        // much.
        QVERIFY(light.size() > 10);
        for (auto it = light.cbegin(); it != light.cend(); ++it) {
            // A name absent from the dark run yields a pair of invalid colours, which differs from
            // the light one and fails as well.
            QVERIFY2(dark.value(it.key()) == it.value(), qPrintable(it.key()));
            if (it.key().endsWith(QStringLiteral(" contrast")))
                QVERIFY2(it.value().first == QColor(Qt::green), qPrintable(it.key()));
        }
        // Drawn as it says: the empty right part of the entry is light, as on a light desktop.
        const QColor drawn = darkShot.pixelColor(darkShot.width() - 6, darkShot.height() / 2);
        QVERIFY2(Luminance(drawn) > 0.4, qPrintable(drawn.name()));
        QCOMPARE(drawn, lightShot.pixelColor(lightShot.width() - 6, lightShot.height() / 2));
    }

    // Qt's own buttons and dialogs speak the interface's language.
    void qtsOwnTextsAreChinese() {
        // Must come before the button box is made, whose texts are looked up through the loaded
        // translation.
        QVERIFY2(DesktopStart::LoadQtTranslations(*qApp),
                 "qtbase_zh_CN.qm missing: install qt6-translations-l10n");
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
    }

    // The box must be readable on the very system that has no Chinese font.
    void theNoFontBoxNeedsNoChineseFont() {
        TMessageBoxRecorder boxes;
        DesktopStart::WarnWithoutChineseFont();
        QCOMPARE(boxes.calls.size(), 1);
        const QString text = boxes.Last();
        // The text has to name the font package, so the user learns what to install.
        QVERIFY(text.contains(QStringLiteral("fonts-wqy-microhei")));
        for (const QChar c : text)
            QVERIFY2(c.unicode() < 0x80, qPrintable(text));
        // Latin-1 and UTF-8 give the same bytes only for plain ASCII: an accented letter takes one
        // byte in the first and two in the second.
        QVERIFY(boxes.calls.last().caption.toLatin1() == boxes.calls.last().caption.toUtf8());
        // This machine has one (scripts/setup installs it).
        QVERIFY(DesktopStart::HasChineseFont());
    }

    // The desktop program resolves the same per-user folder as trovex-cli.
    void theUserFolderIsTheCommandLinesOne() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // The variable is kept so it can be put back. A null value means it was not set at all,
        // and then it stays unset.
        const QByteArray home = qgetenv("TROVEX_HOME");
        qunsetenv("TROVEX_HOME");
        qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("data")).toUtf8());
        QDir().mkpath(tmp.filePath(QStringLiteral("data/Trovex/account/bob")));
        QFile old(tmp.filePath(QStringLiteral("data/Trovex/system.ini")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[user]\nid=bob\n");
        old.close();
        DesktopStart::Prepare(*qApp);
        // Drops a path resolved earlier in this process, which would otherwise be returned in
        // place of the new one. The second reset does the same for later callers, who must not get
        // the temporary folder. Both it and the return of TROVEX_HOME stand before the checks,
        // because a failing QCOMPARE leaves the function at once.
        TSWSystem::ResetAppPath();
        const QString path = TSWSystem::GetAppPath();
        TSWSystem::ResetAppPath();
        qunsetenv("XDG_DATA_HOME");
        if (!home.isNull())
            qputenv("TROVEX_HOME", home);
        // The user folder is the inner Trovex, and bob's account has to have moved into it from
        // the outer one.
        QCOMPARE(path, tmp.filePath(QStringLiteral("data/Trovex/Trovex/")));
        QVERIFY(QFileInfo(path + QStringLiteral("account/bob")).isDir());
    }
};

QTEST_MAIN(TestDesktopStart)
#include "tst_desktop_start.moc"
