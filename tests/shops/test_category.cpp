/*
 * Checks how a rowset XML file becomes the list of categories, from memory through Parse and from
 * disk through Load, and how Find looks a row up by id. A fault yields the rows read before it
 * together with a reason, so a caller has to look at the error text as well as the list.
 */
#include "shops/category.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Leaves the root and rs:data open; a test appends its rows and both closing tags.
const char* kHead = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
                    " xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
                    " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
                    "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>\n"
                    "<s:AttributeType name='id'/><s:AttributeType name='name'/>\n"
                    "</s:ElementType></s:Schema>\n<rs:data>\n";

} // namespace

TEST(CategoryFile, RowsInFileOrderMissingAttributesEmpty) {
    const QByteArray xml =
        QByteArray(kHead) +
        "<z:row id='16' name='女装/女士精品'/>\n"
        "<z:row name='无编号'/>\n<z:row id='x7'/>\n<z:row id='30' name='男装'/>\n"
        "</rs:data></xml>";
    QString error;
    const auto rows = CategoryFile::Parse(xml, &error);
    EXPECT_TRUE(error.isEmpty());
    // A row without an id, or with one that is not a number such as x7, stays in the list with id
    // 0 instead of being dropped.
    const QVector<TCategory> expected{
        {16, U("女装/女士精品")}, {0, U("无编号")}, {0, QString()}, {30, U("男装")}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(CategoryFile::Find(rows, 30)->name, U("男装"));
    EXPECT_FALSE(CategoryFile::Find(rows, 31));
}

TEST(CategoryFile, MalformedGivesRowsBeforeTheFault) {
    // The name in row 3 has no closing quote and runs into a less-than sign, which XML forbids in
    // an attribute value. Rows 1 and 2 stand; row 4 is lost.
    const QByteArray xml = QByteArray(kHead) +
                           "<z:row id='1' name='a'/>\n<z:row id='2' name='b'/>\n"
                           "<z:row id='3' name='c\n<z:row id='4' name='d'/></rs:data></xml>";
    QString error;
    const auto rows = CategoryFile::Parse(xml, &error);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).name, U("b"));
    EXPECT_FALSE(error.isEmpty());
    // Truncated anywhere: never more rows than the whole file, never a crash.
    const QByteArray whole = QByteArray(kHead) + "<z:row id='1' name='a'/></rs:data></xml>";
    for (qsizetype cut = 0; cut <= whole.size(); ++cut)
        EXPECT_LE(CategoryFile::Parse(whole.left(cut)).size(), 1);
    EXPECT_TRUE(CategoryFile::Parse("not xml at all").isEmpty());
}

TEST(CategoryFile, MissingFileIsEmptyShippedFileHasTheCategories) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(CategoryFile::Load(CategoryFile::PathIn(dir.path())).isEmpty());

    const QString shipped = QStringLiteral(TROVEX_SOURCE_DIR "/share/xml/goodlist.xml");
    if (!QFile::exists(shipped))
        GTEST_SKIP() << "no shipped category file";
    QString error;
    const auto rows = CategoryFile::Load(shipped, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // A lower bound, so adding categories to the shipped file does not fail the test.
    EXPECT_GE(rows.size(), 30);
    const auto women = CategoryFile::Find(rows, 16);
    ASSERT_TRUE(women);
    EXPECT_EQ(women->name, U("女装/女士精品"));
}
