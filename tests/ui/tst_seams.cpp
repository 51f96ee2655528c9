/*
 * Exercises the replaceable UI hooks and the placeholder hint. Recorder and answerer objects on a
 * test's stack take the place of the browser, the message box and the input prompt: a test creates
 * them first, calls the TSWSystem function, then reads what they recorded. The placeholder tests
 * instead show a real form and move focus between the field under test and a spare line edit,
 * because entering and leaving is what swaps the hint and the typed text.
 */
#include "tests/support/uitestseams.h"
#include "ui/placeholder.h"
#include "ui/uiseams.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

class TstSeams : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void OnlyWebLinksOpen_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << QStringLiteral("https://shop1.example.com/x?a=1") << true;
        QTest::newRow("http") << QStringLiteral("http://item.example.com/1.htm") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        // An accepted scheme is not enough: without a host the link is refused.
        QTest::newRow("no host") << QStringLiteral("http://") << false;
        QTest::newRow("path") << QStringLiteral("/usr/bin/xterm") << false;
    }
    void OnlyWebLinksOpen() {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        TUrlRecorder urls;
        QCOMPARE(TSWSystem::OpenBrowsableUrl(link), opens);
        // The return value alone would not show whether a refused link had still reached the
        // opener, so the recorder must stay empty too.
        QCOMPARE(urls.opened.size(), opens ? 1 : 0);
    }

    // Without a browser opener the user is told, with the address to copy.
    void FailedOpenShowsTheAddress() {
        TMessageBoxRecorder boxes;
        TUrlRecorder urls;
        QVERIFY(TSWSystem::OpenBrowsableUrl(QStringLiteral("https://shop1.example.com/a")));
        // A successful open stays silent; this also ensures that the one box counted below belongs
        // to the failed open.
        QVERIFY(boxes.calls.isEmpty());
        // From here the recorder reports failure, as if no browser could be started.
        urls.opens = false;
        QVERIFY(!TSWSystem::OpenBrowsableUrl(QStringLiteral("https://shop1.example.com/b?x=1")));
        QCOMPARE(boxes.calls.size(), 1);
        QVERIFY(boxes.Last().contains(QStringLiteral("https://shop1.example.com/b?x=1")));
        QVERIFY(boxes.Last().contains(QStringLiteral("xdg-utils")));
        QVERIFY(boxes.calls.last().flags & TSWSystem::MB_ICONWARNING);
    }

    void InputQueryAnswersThroughTheSeam() {
        TInputQueryAnswerer input;
        // Answers are used in order, one per query: the first is an accepted text, nullopt is a
        // cancel.
        input.answers = {QStringLiteral("新类别"), std::nullopt};
        QString value = QStringLiteral("旧");
        QVERIFY(TSWSystem::InputQuery(QStringLiteral("c"), QStringLiteral("p"), value));
        QCOMPARE(value, QStringLiteral("新类别"));
        QVERIFY(!TSWSystem::InputQuery(QStringLiteral("c"), QStringLiteral("p"), value));
        // Cancelling returns false and leaves the caller's string alone, so the first answer is
        // still there.
        QCOMPARE(value, QStringLiteral("新类别"));
        QCOMPARE(input.calls.size(), 2);
        // The prompt opens with the caller's current value, recorded before the answer replaces
        // it.
        QCOMPARE(input.calls.at(0).shown, QStringLiteral("旧"));
    }

    // Entering clears the hint; leaving empty brings it back grey; typed text stays black.
    void PlaceholderEnterLeave() {
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* edit = new QLineEdit(&form);
        auto* other = new QLineEdit(&form);
        layout->addWidget(edit);
        layout->addWidget(other);
        const QString hint = QStringLiteral("请输入同行店铺网址或掌柜名");
        TPlaceholder* ph = TPlaceholder::Attach(edit, hint);
        QCOMPARE(TPlaceholder::Of(edit), ph);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        other->setFocus(); // the first entry took the focus at show
        const QColor grey(128, 128, 128);
        // The hint is the edit's real text, so a plain text() returns it; colour and Tag() tell it
        // from input. Tag() is 0 while nothing is typed and 1 once something is.
        QCOMPARE(edit->text(), hint);
        QCOMPARE(edit->palette().color(QPalette::Text), grey);
        QCOMPARE(ph->Tag(), 0);

        edit->setFocus();
        QCOMPARE(edit->text(), QString());
        other->setFocus();
        QCOMPARE(edit->text(), hint);
        QCOMPARE(ph->Tag(), 0);

        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("abc"));
        other->setFocus();
        QCOMPARE(edit->text(), QStringLiteral("abc"));
        QCOMPARE(ph->Tag(), 1);
        QCOMPARE(edit->palette().color(QPalette::Text), QColor(Qt::black));
        // Entering again with a typed text keeps it.
        edit->setFocus();
        QCOMPARE(edit->text(), QStringLiteral("abc"));
        QCOMPARE(ph->Text(), QStringLiteral("abc"));

        // Typing the hint itself counts as nothing typed.
        edit->setText(hint);
        other->setFocus();
        QCOMPARE(ph->Tag(), 0);
        // Callers wanting the user's input read Text(), which yields an empty string here rather
        // than the hint.
        QCOMPARE(ph->Text(), QString());
    }

    void PlaceholderOnEditableCombo() {
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* combo = new QComboBox(&form);
        combo->setEditable(true);
        // Filling an empty combo selects its first item, so the hint has to displace that text as
        // well.
        combo->addItems({QStringLiteral("默认"), QStringLiteral("Foo")});
        auto* other = new QLineEdit(&form);
        layout->addWidget(combo);
        layout->addWidget(other);
        TPlaceholder* ph = TPlaceholder::Attach(combo, QStringLiteral("请选择类别"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        other->setFocus();
        QCOMPARE(combo->currentText(), QStringLiteral("请选择类别"));
        combo->setFocus();
        QCOMPARE(combo->currentText(), QString());
        // The keys go to the inner line edit, which holds an editable combo's text.
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("Bar"));
        other->setFocus();
        QCOMPARE(ph->Tag(), 1);
        QCOMPARE(ph->Text(), QStringLiteral("Bar"));
    }
};

QTEST_MAIN(TstSeams)
#include "tst_seams.moc"
