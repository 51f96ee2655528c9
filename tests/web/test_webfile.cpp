/*
 * Checks how a file extension is taken from an address and how a download fills the caller's
 * QBuffer and adds that extension to the caller's name. The stream tells the outcomes apart: null
 * for an empty address, empty after a failed request, filled after a successful one.
 */
#include "tools/sim/simserver.h"
#include "web/webfile.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(WebFileExtension, TakesShortExtensionsOfThePathOnly) {
    struct Case {
        const char* url;
        const char* ext;
    } cases[] = {
        {"http://logo.taobao.com/shop-logo/1.jpg", ".jpg"},
        {"http://logo.taobao.com/a/b.jpeg", ".jpeg"},
        {"http://img.taobao.com/logo", ""}, // the dot of the host, too long
        {"http://img.taobao.cn/a", ""},     // short, but a path is no extension
        {"http://a.b/x.png?size=80", ""},   // query after the extension
        {"http://a/b", ""},                 // stops at the scheme's colon
        {"C:\\pics\\a.gif", ".gif"},
        {"", ""},
    };
    // Counted from the last dot, ".com/logo" has 9 characters, but ".cn/a" has 5, as many as the
    // accepted ".jpeg". Length alone cannot decide, so the slash has to rule it out.
    for (const Case& c : cases)
        EXPECT_EQ(TSWSystem::WebFileExtension(QString::fromUtf8(c.url)), QString::fromUtf8(c.ext))
            << c.url;
}

TEST(DownloadWebFileToStream, EmptyAddressGivesNoStream) {
    QString name = QStringLiteral("nick");
    // Starts with a buffer in place, so that the null afterwards shows the call dropped it.
    std::unique_ptr<QBuffer> stream = std::make_unique<QBuffer>();
    EXPECT_FALSE(TSWSystem::DownloadWebFileToStream(QString(), name, stream));
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(name, QStringLiteral("nick"));
}

TEST(DownloadWebFileToStream, UnreachableGivesAnEmptyOwnedStream) {
    QString name = QStringLiteral("nick");
    std::unique_ptr<QBuffer> stream;
    TWebSettings s;
    s.connectTimeoutSec = 2;
    EXPECT_FALSE(TSWSystem::DownloadWebFileToStream(QStringLiteral("http://127.0.0.1:1/a.png"),
                                                    name, stream, s));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->size(), 0);
    // The extension comes from the address, not from the answer, so the name is completed even
    // though the request failed.
    EXPECT_EQ(name, QStringLiteral("nick.png"));
}

TEST(DownloadWebFileToStream, LoadsTheSimulatorsLogosThroughTheProxy) {
    Sim::TServerOptions o;
    o.data.shops = 30;
    Sim::TSimServer server(o);
    ASSERT_TRUE(server.start());
    TWebSettings s;
    s.proxy = server.proxy();
    int decoded = 0, broken = 0;
    for (const Sim::TShop& shop : server.market().Shops()) {
        QString name = shop.nick;
        std::unique_ptr<QBuffer> stream;
        ASSERT_TRUE(TSWSystem::DownloadWebFileToStream(shop.LogoUrl(), name, stream, s));
        ASSERT_NE(stream, nullptr);
        // A caller that reads from the stream must go back to its start first; data() below
        // ignores the position.
        EXPECT_EQ(stream->pos(), stream->size()); // left at its end
        EXPECT_TRUE(name.startsWith(shop.nick + QLatin1Char('.')));
        QImage img;
        if (img.loadFromData(stream->data()))
            ++decoded;
        else
            ++broken;
        // A broken logo still downloads successfully and fails only when it is decoded.
        EXPECT_EQ(shop.logo == Sim::TLogoKind::Broken, img.isNull())
            << shop.LogoUrl().toStdString();
    }
    // Both kinds must occur among the 30 shops, or the comparison above would have tested one side
    // only.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(broken, 0);
}

} // namespace
