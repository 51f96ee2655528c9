#include "app/desktop/desktopstart.h"
#include "core/smsystem.h"
#include "tests/support/uitestseams.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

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
        const std::optional<int> rc = DesktopStart::HandleArguments(args, out);
        out.flush();
        QCOMPARE(rc.has_value(), ends);
        if (ends) {
            QCOMPARE(*rc, 0);
            QVERIFY2(text.startsWith(says), qPrintable(text));
        }
    }

    // The window, the task bar and the Wayland entry all find the program.
    void theProgramIsNamedForTheDesktop() {
        DesktopStart::Prepare(*qApp);
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("trovex"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Trovex"));
        const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
        for (const int s : {16, 22, 24, 32, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
    }

    // Qt's own buttons and dialogs speak the interface's language.
    void qtsOwnTextsAreChinese() {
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
        QVERIFY(text.contains(QStringLiteral("fonts-wqy-microhei")));
        for (const QChar c : text)
            QVERIFY2(c.unicode() < 0x80, qPrintable(text));
        QVERIFY(boxes.calls.last().caption.toLatin1() == boxes.calls.last().caption.toUtf8());
        // This machine has one (scripts/setup installs it).
        QVERIFY(DesktopStart::HasChineseFont());
    }

    // The desktop program resolves the same per-user folder as trovex-cli.
    void theUserFolderIsTheCommandLinesOne() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QByteArray home = qgetenv("TROVEX_HOME");
        qunsetenv("TROVEX_HOME");
        qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("data")).toUtf8());
        QDir().mkpath(tmp.filePath(QStringLiteral("data/Trovex/account/bob")));
        QFile old(tmp.filePath(QStringLiteral("data/Trovex/system.ini")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[user]\nid=bob\n");
        old.close();
        DesktopStart::Prepare(*qApp);
        TSWSystem::ResetAppPath();
        const QString path = TSWSystem::GetAppPath();
        TSWSystem::ResetAppPath();
        qunsetenv("XDG_DATA_HOME");
        if (!home.isNull())
            qputenv("TROVEX_HOME", home);
        QCOMPARE(path, tmp.filePath(QStringLiteral("data/Trovex/Trovex/")));
        QVERIFY(QFileInfo(path + QStringLiteral("account/bob")).isDir());
    }
};

QTEST_MAIN(TestDesktopStart)
#include "tst_desktop_start.moc"
