// The advanced shop search dialog in its three modes, the class chooser and the details dialog.
#include "shopuitest.h"
#include "store/classstore.h"
#include "store/swdataset.h"
#include "tests/support/uitestseams.h"
#include "ui/shops/shopclass.h"
#include "ui/shops/shopscreens.h"
#include "ui/shops/shopsupersearch.h"
#include "ui/shops/viewshop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Drives the shop dialogs as a person would, by typing and clicking, and checks the texts shown
// and the values handed back. Slots with a _data partner run once per row of that table. Each test
// builds its own dialog, while the account and the simulated market in env are started once and
// shared. Shop classes added by one test therefore stay for the next, and the chooser test, which
// counts them, has to run before the one that adds another.
class TstShopDialogs : public QObject {
    Q_OBJECT
    TShopUiSession env;

private Q_SLOTS:
    void initTestCase() { QVERIFY(env.Start()); }

    // Two rows sit exactly on a half: 1/8 is 12.5 and goes down to 12, 3/8 is 37.5 and goes up to
    // 38, each time to the even neighbour. 2/3 is 66.67 and rounds as usual to 67.
    void PercentRoundsHalvesToEven_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("1/4") << 1 << 4 << "25%";
        QTest::newRow("1/8") << 1 << 8 << "12%";
        QTest::newRow("3/8") << 3 << 8 << "38%";
        QTest::newRow("2/3") << 2 << 3 << "67%";
        QTest::newRow("3/3") << 3 << 3 << "100%";
    }
    void PercentRoundsHalvesToEven() {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(ShopScreens::PercentText(current, total), text);
    }

    void CaptionsPerMode_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("filterClass");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<bool>("comboEnabled");
        QTest::newRow("search") << 0 << ""
                                << "同行高级查找"
                                << "确定查找" << true;
        // Mode 1 narrows what was already found, so its category box is disabled.
        QTest::newRow("filter found") << 1 << ""
                                      << "筛选同行"
                                      << "确定" << false;
        QTest::newRow("filter class") << 2 << "女装"
                                      << "高级筛选【女装】"
                                      << "确定" << true;
        // With an empty class name the caption drops the brackets too, instead of showing an empty
        // pair.
        QTest::newRow("filter, no class") << 2 << ""
                                          << "高级筛选"
                                          << "确定" << true;
    }
    void CaptionsPerMode() {
        QFETCH(int, option);
        QFETCH(QString, filterClass);
        QFETCH(QString, caption);
        QFETCH(QString, ok);
        QFETCH(bool, comboEnabled);
        TFmShopSuperSearch dialog;
        dialog.SetFilterClass(filterClass);
        dialog.SetOption(static_cast<int16_t>(option));
        QCOMPARE(dialog.lblTitle->text(), caption);
        QCOMPARE(dialog.btnOK->text(), ok);
        QCOMPARE(dialog.cbbClass->isEnabled(), comboEnabled);
        // The entry for no restriction comes first in every mode, also where the box is disabled.
        QCOMPARE(dialog.cbbClass->itemText(0), QStringLiteral("不限"));
    }

    // What OK does with the input, in every mode: the refusal shown, or the criteria given back.
    void Validation_data() {
        // An empty refusal means that OK must accept. In rows with a refusal the classId is a
        // filler, because the test returns before comparing it.
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("byShop");
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("classId");
        const QString noScope = QStringLiteral("输入了关键字，必须至少指定一种查找范围！");
        const QString outside = QStringLiteral("您所输入的类别不在有效范围之内！");
        const QString choose = QStringLiteral("请选择店铺类别！");
        for (int mode : {0, 2}) {
            // The category is a valid one here, so the missing scope is the only reason to refuse.
            QTest::addRow("mode %d: keyword without scope", mode)
                << mode << "abc" << false << "男装" << noScope << 0;
            QTest::addRow("mode %d: unknown category", mode)
                << mode << "" << false << "没有" << outside << 0;
            // Typed in lower case, the name is still found and gives id 28.
            QTest::addRow("mode %d: case ignored", mode)
                << mode << "abc" << true << "zippo/瑞士军刀/眼镜"
                << "" << 28;
            QTest::addRow("mode %d: 不限", mode) << mode << "" << false << "不限"
                                                 << "" << 0;
        }
        // Mode 1 gets only the keyword check, since nothing can be typed into its disabled
        // category box.
        QTest::newRow("mode 1: keyword without scope") << 1 << "abc" << false << "" << noScope << 0;
        // The same empty category is refused in mode 0 but accepted in mode 2, where it gives -1.
        QTest::newRow("mode 0: empty category") << 0 << "" << false << "" << choose << 0;
        QTest::newRow("mode 2: empty category") << 2 << "" << false << ""
                                                << "" << -1;
    }
    void Validation() {
        QFETCH(int, option);
        QFETCH(QString, key);
        QFETCH(bool, byShop);
        QFETCH(QString, combo);
        QFETCH(QString, refusal);
        QFETCH(int, classId);
        TMessageBoxRecorder boxes;
        TFmShopSuperSearch dialog;
        dialog.SetOption(static_cast<int16_t>(option));
        TShopSearch start;
        // A category from before, which shows later whether OK replaced the name or left it alone.
        start.className = QStringLiteral("旧类别");
        dialog.SetShopSearch(start);
        dialog.edtKey->setText(key);
        dialog.chkShopName->setChecked(byShop);
        // Sets the text as if typed, without picking an entry, so names outside the list can reach
        // the check.
        dialog.cbbClass->setEditText(combo);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        // A refusal shows exactly one message, keeps the dialog open and leaves the typed keyword
        // in place.
        if (!refusal.isEmpty()) {
            QCOMPARE(boxes.Texts(), QStringList({refusal}));
            QCOMPARE(accepted.count(), 0);
            QCOMPARE(dialog.edtKey->text(), key);
            return;
        }
        QVERIFY(boxes.calls.isEmpty());
        QCOMPARE(accepted.count(), 1);
        const TShopSearch& s = dialog.ShopSearch();
        QCOMPARE(s.classId, classId);
        // With -1 the earlier name stays; otherwise the name is the text as typed, so the
        // lower-case row keeps its lower case although the id was found.
        QCOMPARE(s.className, classId < 0 ? QStringLiteral("旧类别") : combo);
        QCOMPARE(s.keyWord, key);
        QCOMPARE(s.byShop, byShop);
        QVERIFY(!s.byWare && !s.byOwner);
    }

    // The disabled combo of mode 1 still gives the category of the criteria it was shown.
    void FilterModeKeepsTheSearchCategory() {
        // A listed name gives its id, 30, and an unlisted one gives -1, where the other modes
        // refuse an unknown name.
        for (const auto& [name, id] :
             {std::pair{QStringLiteral("男装"), 30}, std::pair{QStringLiteral("不在列表"), -1}}) {
            TFmShopSuperSearch dialog;
            dialog.SetOption(1);
            TShopSearch s;
            s.className = name;
            dialog.SetShopSearch(s);
            QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
            QCOMPARE(dialog.ShopSearch().classId, id);
        }
    }

    void GradeBoxesFollowTheirGroups() {
        TFmShopSuperSearch dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.chkAll, Qt::LeftButton);
        for (QCheckBox* box : dialog.chkGrades)
            QVERIFY(box->isChecked());
        // The first click ticked this group as well, so clicking it now clears it: boxes 5 to 9 go
        // off, while 0 to 4 and 10 to 19 stay ticked.
        QTest::mouseClick(dialog.chkBlue, Qt::LeftButton);
        for (int k = 0; k < 20; ++k)
            QCOMPARE(dialog.chkGrades[k]->isChecked(), k < 5 || k >= 10);
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QVERIFY(dialog.ShopSearch().rank.red5 && !dialog.ShopSearch().rank.blue1 &&
                dialog.ShopSearch().rank.crown5);
    }

    void ChooserCreatesAndRefusesClasses() {
        TClassStore classes(env.Db(), TClassStore::TKind::Shops);
        TClassRec existing{0, QStringLiteral("Bags"), 1};
        QVERIFY(classes.AddClass(existing));
        TMessageBoxRecorder boxes;
        TInputQueryAnswerer input;
        // One answer per click on the button: a duplicate of "Bags" apart from case, a name of
        // spaces only, and a name that is accepted.
        input.answers = {QStringLiteral("bags"), QStringLiteral("   "), QStringLiteral("女装")};
        TFmShopClass dialog(env.Db());
        QCOMPARE(dialog.cbbClass->itemText(0), QStringLiteral("未分类"));
        QCOMPARE(dialog.cbbClass->itemText(1), QStringLiteral("Bags"));
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(dialog.btnNew, Qt::LeftButton);
        QCOMPARE(input.calls.at(0).caption, QStringLiteral("新加类别"));
        QCOMPARE(input.calls.at(0).prompt, QStringLiteral("请输入类别名称>>>"));
        // Only the first two answers bring a message, in this order; the third creates its class
        // silently.
        QCOMPARE(boxes.Texts(),
                 QStringList({QStringLiteral("此类别已经存在，请添加一个新类别名称！"),
                              QStringLiteral("请输入新建的类别名称！")}));
        // Tells that a class was created and does not create another: the list below holds just
        // two.
        QVERIFY(dialog.NewClass());
        QCOMPARE(dialog.cbbClass->currentText(), QStringLiteral("女装"));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(dialog.ClassRec().className, QStringLiteral("女装"));
        // The next id in sequence, so the two refused names did not use one up.
        QCOMPARE(dialog.ClassRec().classId, existing.classId + 1);
        TClassList list;
        QCOMPARE(classes.GetClassList(list), 2);
        QCOMPARE(list.data.at(1).showIndex, 2);
    }

    void ChooseShopClassReportsANewClassAlsoWhenCancelled() {
        TInputQueryAnswerer input;
        input.answers = {QStringLiteral("临时")};
        // Set up before the call below, which does not return until its modal dialog is closed by
        // these clicks.
        OnModal([](QWidget* w) {
            auto* d = qobject_cast<TFmShopClass*>(w);
            QTest::mouseClick(d->btnNew, Qt::LeftButton);
            QTest::mouseClick(d->btnCancel, Qt::LeftButton);
        });
        // The id -5 is a marker: it must come back untouched, as a cancelled choice may not change
        // the caller's record.
        TClassRec chosen{-5, QString(), 0};
        bool created = false;
        QVERIFY(!ChooseShopClass(nullptr, env.Db(), chosen, created));
        // The class stays in the account although the choice was cancelled, so the caller has to
        // be told about it separately from the result.
        QVERIFY(created);
        QCOMPARE(chosen.classId, -5);
    }

    // The dialog shows at once; the logo arrives: a picture, "noimage", or nothing.
    void DetailsLogo_data() {
        QTest::addColumn<int>("kind"); // Sim::TLogoKind, or -1 for an address that fails
        QTest::addColumn<int>("outcome");
        QTest::newRow("jpeg") << int(Sim::TLogoKind::Jpeg) << int(TFmViewShop::TLogo::Picture);
        QTest::newRow("gif") << int(Sim::TLogoKind::Gif) << int(TFmViewShop::TLogo::Picture);
        QTest::newRow("undecodable")
            << int(Sim::TLogoKind::Broken) << int(TFmViewShop::TLogo::NoImage);
        QTest::newRow("failing") << -1 << int(TFmViewShop::TLogo::Empty);
    }
    void DetailsLogo() {
        QFETCH(int, kind);
        QFETCH(int, outcome);
        const Sim::TShop* shop = nullptr;
        // Uses the first shop in the market with the wanted kind of logo. For -1 none matches,
        // shop stays null and an address without a logo is used further down.
        for (const Sim::TShop& s : env.sim->market().Shops())
            if (kind >= 0 && int(s.logo) == kind) {
                shop = &s;
                break;
            }
        QVERIFY(kind < 0 || shop != nullptr);
        TSWDataSet data;
        QVERIFY(data.OpenFields({{QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                                 {QStringLiteral("shopName"), TSWFieldType::Text, {}},
                                 {QStringLiteral("shopUrl"), TSWFieldType::Text, {}},
                                 {QStringLiteral("goodsList"), TSWFieldType::Text, {}},
                                 {QStringLiteral("area"), TSWFieldType::Text, {}},
                                 {QStringLiteral("goodsAmount"), TSWFieldType::Integer, {}},
                                 {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}},
                                 {QStringLiteral("online"), TSWFieldType::Integer, {}},
                                 {QStringLiteral("logoUrl"), TSWFieldType::Text, {}}}));
        QVERIFY(data.Append());
        data.SetValue(QStringLiteral("taobaoID"), QStringLiteral("小店1"));
        data.SetValue(QStringLiteral("shopName"), QStringLiteral("深圳连衣裙店"));
        data.SetValue(QStringLiteral("shopUrl"), QStringLiteral("http://shop1.taobao.com"));
        data.SetValue(QStringLiteral("area"), QStringLiteral("广东 深圳"));
        data.SetValue(QStringLiteral("goodsAmount"), 321);
        data.SetValue(QStringLiteral("creditGrade"), 7);
        data.SetValue(QStringLiteral("online"), 1);
        data.SetValue(QStringLiteral("logoUrl"),
                      shop ? shop->LogoUrl()
                           : QStringLiteral("http://logo.taobao.com/shop-logo/no-such-logo"));
        // The row must be posted before the dialog is given the data set.
        QVERIFY(data.Post());

        TFmViewShop dialog;
        // The spy is connected before SetData starts the download, so the signal cannot be missed.
        QSignalSpy done(&dialog, &TFmViewShop::LogoDone);
        dialog.SetData(&data);
        QCOMPARE(dialog.lblNum->text(), QStringLiteral("宝贝总数:321"));
        QCOMPARE(dialog.lblShopName->toolTip(), QStringLiteral("http://shop1.taobao.com"));
        QVERIFY(dialog.imgCredit->pixmap().isNull() == false);
        // No events have been handled since SetData, so the logo has to be still pending while the
        // texts are already there.
        QCOMPARE(dialog.LogoState(), TFmViewShop::TLogo::Pending);
        QVERIFY(done.wait(15000));
        QCOMPARE(int(dialog.LogoState()), outcome);
        // The label is empty exactly when the outcome is Empty. A picture may be a pixmap or, for
        // an animated one, a movie, so both are looked at; the "noimage" case must show something
        // too.
        QCOMPARE(dialog.imgLogo->pixmap().isNull() && dialog.imgLogo->movie() == nullptr,
                 outcome == int(TFmViewShop::TLogo::Empty));
    }

    // Closing the dialog does not wait for a logo that is slow to come.
    void ClosingDoesNotWaitForTheLogo() {
        Sim::TServerOptions options;
        // Longer than the 1000 ms allowed below, so a dialog that waited for its logo would fail
        // the check.
        options.slowMs = 1500;
        options.faults[int(Sim::TFault::Slow)] = {1, 0};
        Sim::TSimServer slow(options);
        // Port 0 lets the system choose a free one, which is read back for the address below.
        QVERIFY(slow.start(0));
        TSWDataSet data;
        QVERIFY(data.OpenFields({{QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                                 {QStringLiteral("logoUrl"), TSWFieldType::Text, {}}}));
        QVERIFY(data.Append());
        data.SetValue(QStringLiteral("logoUrl"),
                      QStringLiteral("http://127.0.0.1:%1/shop-logo/1.jpg").arg(slow.port()));
        QVERIFY(data.Post());
        QElapsedTimer t;
        t.start();
        {
            // The inner block destroys the dialog while the logo is pending, and the time measured
            // after it includes that destruction.
            TFmViewShop dialog;
            dialog.SetData(&data);
            QTest::qWait(100);
            QCOMPARE(dialog.LogoState(), TFmViewShop::TLogo::Pending);
        }
        QVERIFY(t.elapsed() < 1000);
        // Together with the earlier 100 ms this passes the 1500 ms delay, so a late answer arrives
        // while the test still runs and would show if it reached for the destroyed dialog. The
        // server and the data set live on until then.
        QTest::qWait(2500); // the download ends on its own; nothing is delivered
    }
};

// Supplies main with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TstShopDialogs)
#include "tst_shopdialogs.moc"
