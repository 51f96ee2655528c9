// What the window remembers per account between runs, in a configuration folder of the
// test's own.
#include "core/swglobal.h"
#include "store/swdataset.h"
#include "tests/support/uitestseams.h"
#include "ui/dbgrideh.h"
#include "ui/exportgrid.h"
#include "ui/viewmemory.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Titles are the field names in upper case, so a mix-up of the two would show.
QList<TGridColumn> Columns(const QStringList& fields) {
    QList<TGridColumn> columns;
    for (const QString& f : fields)
        columns.append({f, f.toUpper()});
    return columns;
}
// Lists field names from left to right as displayed. The header maps each visual position to a
// logical index, which is the column's place in Columns(): with c moved to the front of a, b, c,
// visual 0 is logical 2.
QStringList VisualOrder(const TDBGridEh& grid) {
    QStringList order;
    for (int v = 0; v < grid.horizontalHeader()->count(); ++v)
        order << grid.Columns().at(grid.horizontalHeader()->logicalIndex(v)).FieldName;
    return order;
}
} // namespace

// One temporary home serves all the tests, so settings written by one remain for the next;
// separate accounts or separate keys keep them apart.
class TstViewMemory : public QObject {
    Q_OBJECT
    QTemporaryDir home;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(home.isValid());
        // Before the first QSettings: the folders are read once.
        qputenv("HOME", home.path().toUtf8());
        // The settings file is looked for below this folder, as the window test confirms by its
        // path.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        // Drops any inherited value; the export test requires the documents folder to lie under
        // the temporary home.
        qunsetenv("XDG_DOCUMENTS_DIR");
    }

    void theWindowsPlaceIsTheAccountsOwn() {
        QWidget window;
        window.setGeometry(40, 50, 640, 480);
        TViewMemory(QStringLiteral("ann@example.com")).SaveWindow(window);
        QWidget again;
        // A new object for the same account finds the geometry, so it came through the stored
        // settings and not from the object that saved it.
        QVERIFY(TViewMemory(QStringLiteral("ann@example.com")).RestoreWindow(again));
        QCOMPARE(again.size(), QSize(640, 480));
        QWidget other;
        QVERIFY(!TViewMemory(QStringLiteral("bob@example.com")).RestoreWindow(other));
        // With no account there is nothing to restore, so the call reports false.
        QVERIFY(!TViewMemory(QString()).RestoreWindow(other));
        QVERIFY(QFileInfo::exists(home.filePath(QStringLiteral("config/Trovex/Trovex.conf"))));
    }

    void gridsKeepWidthsAndOrderByField() {
        const TViewMemory memory(QStringLiteral("ann@example.com"));
        TSWDataSet ds;
        // Field d exists from the start although the first grid leaves it out; the later grid can
        // then show it from the same data set.
        QVERIFY(ds.OpenFields({{QStringLiteral("a"), TSWFieldType::Text, {}},
                               {QStringLiteral("b"), TSWFieldType::Text, {}},
                               {QStringLiteral("c"), TSWFieldType::Text, {}},
                               {QStringLiteral("d"), TSWFieldType::Text, {}}}));
        {
            TDBGridEh grid;
            grid.SetDataSet(&ds);
            grid.SetColumns(
                Columns({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
            // resizeSection takes a logical index, so this widens b.
            grid.horizontalHeader()->resizeSection(1, 222);
            // moveSection takes visual positions: c goes from 2 to 0 and a, b, c becomes c, a, b.
            // Logical indexes do not change, so b is still 1.
            grid.horizontalHeader()->moveSection(2, 0);
            QCOMPARE(VisualOrder(grid),
                     (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
            memory.SaveGrid(QStringLiteral("DBGridCust"), grid);
        }
        // The next run's grid has a new column: the remembered ones come back, it follows.
        TDBGridEh grid;
        grid.SetDataSet(&ds);
        grid.SetColumns(Columns(
            {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
        QVERIFY(memory.RestoreGrid(QStringLiteral("DBGridCust"), grid));
        QCOMPARE(VisualOrder(grid), (QStringList{QStringLiteral("c"), QStringLiteral("a"),
                                                 QStringLiteral("b"), QStringLiteral("d")}));
        // Logical 1 is b in this grid too, so the width has followed its field.
        QCOMPARE(grid.horizontalHeader()->sectionSize(1), 222);
        // A reload of the data keeps them.
        grid.SetDataSet(nullptr);
        grid.SetDataSet(&ds);
        QCOMPARE(grid.horizontalHeader()->sectionSize(1), 222);
        QCOMPARE(grid.VisualOrder().first(), QStringLiteral("c"));
        TDBGridEh fresh;
        fresh.SetDataSet(&ds);
        fresh.SetColumns(Columns({QStringLiteral("a")}));
        // Layouts are kept per grid name: the same account has nothing stored under this one.
        QVERIFY(!memory.RestoreGrid(QStringLiteral("DBGridShop"), fresh));
    }

    void keywordsNewestFirstWithoutRepeats() {
        const TViewMemory memory(QStringLiteral("kw@example.com"));
        for (int i = 0; i < 25; ++i)
            memory.AddKeyword(QStringLiteral("词%1").arg(i));
        // Adding a known word moves it to the front instead of repeating it, which pushes 词24, the
        // newest until now, to second place.
        memory.AddKeyword(QStringLiteral("词10"));
        // Blank input is dropped; had it been stored, it would be first in place of 词10.
        memory.AddKeyword(QStringLiteral("  "));
        const QStringList words = memory.Keywords();
        // 25 different words went in, so the list is held at its limit and the oldest give way.
        QCOMPARE(words.size(), TViewMemory::MaxKeywords);
        QCOMPARE(words.first(), QStringLiteral("词10"));
        QCOMPARE(words.at(1), QStringLiteral("词24"));
        QCOMPARE(words.count(QStringLiteral("词10")), 1);
        QVERIFY(TViewMemory(QStringLiteral("other@example.com")).Keywords().isEmpty());
    }

    // The first export is offered in the documents folder, the next in the last one's.
    void exportsAreOfferedWhereTheLastOneWent() {
        TSWDataSet ds;
        QVERIFY(ds.OpenFields({{QStringLiteral("taobaoID"), TSWFieldType::Text, {}}}));
        // One posted row gives the export something to write.
        QVERIFY(ds.Append());
        ds.SetValue(QStringLiteral("taobaoID"), QStringLiteral("掌柜"));
        QVERIFY(ds.Post());
        TDBGridEh grid;
        grid.SetDataSet(&ds);
        grid.SetColumns({{QStringLiteral("taobaoID"), QStringLiteral("掌柜名")}});

        QTemporaryDir program;
        TSWGlobal session(program.path() + QLatin1Char('/'), nullptr);
        TUser user;
        user.id = QStringLiteral("exporter@example.com");
        session.SetLoginUser(user);
        // The export call takes no account, so the logged-in user is supplied through this global.
        // It points at a local object and is cleared once both exports are done.
        SWGlobal = &session;
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Stops here if the documents folder lies outside the temporary home, before anything is
        // created in it.
        QVERIFY(documents.startsWith(home.path()));
        QDir().mkpath(documents);

        QTemporaryDir target;
        TSaveFileAnswerer save;
        save.answer = {target.filePath(QStringLiteral("名单.csv")), 2};
        TMessageBoxRecorder boxes; // the second export asks to overwrite: yes
        boxes.answer = TSWSystem::IDYES;
        QVERIFY(TSWSystem::ExportTickedRows(&grid, QStringLiteral("t"),
                                            QStringLiteral("同行名单")) >= 0);
        // The same call with the same arguments: only the folder remembered from the first export
        // can change what is offered.
        QVERIFY(TSWSystem::ExportTickedRows(&grid, QStringLiteral("t"),
                                            QStringLiteral("同行名单")) >= 0);
        SWGlobal = nullptr;
        QCOMPARE(save.calls.size(), 2);
        QCOMPARE(save.calls.at(0).defaultName,
                 QDir(documents).filePath(QStringLiteral("同行名单")));
        QVERIFY(!save.calls.at(0).defaultName.startsWith(QDir::currentPath() + QLatin1Char('/')));
        // Only the folder is taken from the last answer. The file name offered is again the
        // caller's 同行名单, not the 名单.csv that was chosen.
        QCOMPARE(save.calls.at(1).defaultName,
                 QDir(target.path()).filePath(QStringLiteral("同行名单")));
    }
};

QTEST_MAIN(TstViewMemory)
#include "tst_viewmemory.moc"
