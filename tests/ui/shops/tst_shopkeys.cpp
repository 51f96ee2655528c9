#include "tests/ui/a11ysweep.h"
#include "tests/ui/shops/shopuitest.h"
#include "ui/shops/shopclass.h"
#include "ui/shops/shopmanage.h"
#include "ui/shops/shopresult.h"
#include "ui/shops/shopsearch.h"
#include "ui/shops/shopsupersearch.h"

#include <QTest>

class TestShopKeys : public QObject {
    Q_OBJECT
    TShopUiSession env;

private Q_SLOTS:
    void initTestCase() { QVERIFY(env.Start(TShopUiSession::DefaultOptions(10))); }

    // Every control the keyboard reaches on the peer screens and dialogs has a spoken name.
    void everyFocusableControlHasAName() {
        std::vector<std::unique_ptr<QWidget>> screens;
        screens.push_back(std::make_unique<TFamShopSearch>());
        screens.push_back(std::make_unique<TFamShop>(env.Db()));
        screens.push_back(std::make_unique<TFamShopManage>(env.Db()));
        screens.push_back(std::make_unique<TFmShopSuperSearch>());
        screens.push_back(std::make_unique<TFmShopClass>(env.Db()));
        QStringList missing;
        for (const auto& screen : screens)
            for (const QString& control : UnnamedFocusable(screen.get()))
                missing.append(QString::fromLatin1(screen->metaObject()->className()) +
                               QLatin1Char(':') + control);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
    }
};

QTEST_MAIN(TestShopKeys)
#include "tst_shopkeys.moc"
