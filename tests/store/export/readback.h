/*
 * Reads an exported file back through a Python script and checks it against the table it was
 * written from. A test first calls REQUIRE_PYTHON, writes FixtureTable to a file, passes it to
 * ReadBack and hands the rows from the JSON to CompareTyped. Expected values are made with
 * MakeExportCell from the same table.
 */
#pragma once

// Runs the reader script (readback.py) over an exported file and compares what it read with
// the table that was written.
#include "store/export/exporttable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace ExportReadBack {

// A python3 that has the readers, searched once.
inline QString Python() {
    // The lambda runs on the first call only, as starting an interpreter is slow. An empty string
    // means that no candidate worked, and this is remembered too.
    static const QString found = [] {
        for (const QString& candidate :
             {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            // Importing both modules makes a python3 without them count as not found.
            p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import xlrd, openpyxl")});
            if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit &&
                p.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

// Runs the reader script; the parsed JSON, or an empty object with the failure in *why.
inline QJsonObject ReadBack(const QStringList& args, QString* why) {
    // Python() must not be empty here, so REQUIRE_PYTHON has to come first. Failure is told by
    // *why.
    QProcess p;
    p.start(Python(),
            QStringList{QStringLiteral(TROVEX_SOURCE_DIR "/tests/store/export/readback.py")} +
                args);
    // False both when the script could not start and when it takes longer than two minutes.
    if (!p.waitForFinished(120000)) {
        *why = QStringLiteral("reader did not finish");
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitCode() != 0) {
        *why = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(out, &err);
    if (err.error != QJsonParseError::NoError) {
        *why = err.errorString();
        return {};
    }
    return doc.object();
}

// Texts that break naive writers.
inline const QStringList TrickyNames{
    QStringLiteral("逗号,昵称"),
    QStringLiteral("引号\"双\"引号"),
    QStringLiteral("单引号'它'"),
    QStringLiteral("换行\n第二行"),
    QStringLiteral("回车换行\r\n第二行"),
    QStringLiteral("制表\t符"),
    QStringLiteral("中文会员名"),
    QStringLiteral("plain_ascii"),
    QStringLiteral("<b>&amp;</b>"),
    QStringLiteral("{花括号}\\反斜杠"),
    QStringLiteral("=1+2"),
    QStringLiteral("-小花"),
    QStringLiteral("表情😀符号"),
    QStringLiteral("Ünïcödé"),
    QStringLiteral("12345"),
};

// The order has to agree with the values FixtureTable puts in each row, because cells are matched
// to columns by index.
inline QVector<TExportColumn> FixtureColumns() {
    return {
        {QStringLiteral("taobaoID"), QStringLiteral("买家会员名"), TExportKind::Text},
        {QStringLiteral("creditGrade"), QStringLiteral("信用级别"), TExportKind::Grade},
        {QStringLiteral("online"), QStringLiteral("旺旺在线"), TExportKind::Online},
        {QStringLiteral("vipGrade"), QStringLiteral("成长等级"), TExportKind::Vip},
        {QStringLiteral("rateCash"), QStringLiteral("价格"), TExportKind::Price},
        {QStringLiteral("goodsAmount"), QStringLiteral("宝贝总数"), TExportKind::Integer},
        {QStringLiteral("ratio"), QStringLiteral("比例"), TExportKind::Real},
    };
}

inline TExportTable FixtureTable() {
    TExportTable t;
    t.columns = FixtureColumns();
    const int grades[] = {0, 1, 5, 6, 11, 15, 16, 20, 3};
    // The values cycle with different lengths, so that rows differ. Row 14 has the text "12345",
    // grade 15, online 0, vip 0, price 12.64 and amount 14000.
    for (int i = 0; i < TrickyNames.size(); ++i) {
        t.rows.append({TrickyNames[i], grades[i % 9], i % 2, i % 7, 12.5 + i * 0.01,
                       qint64(i) * 1000, 0.1 * i});
    }
    // An empty text and NULL numbers.
    t.rows.append(
        {QString(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    return t;
}

// What a typed reader (xlrd, openpyxl) gives for a cell: a number or a text, null for empty.
inline QJsonValue TypedExpectation(const TExportCell& cell, bool lfOnly) {
    if (cell.isNumber())
        return cell.number;
    // With `lfOnly`, "\r\n" in a text is expected back as "\n", for formats whose reader gives
    // line breaks that way.
    if (cell.isText())
        return lfOnly ? WithLfLineBreaks(cell.text) : cell.text;
    return QJsonValue::Null;
}

inline void CompareTyped(const TExportTable& table, const QJsonArray& rows, qsizetype first,
                         qsizetype count, const QString& where, bool lfOnly = false) {
    // `rows` starts with the title row, hence the `+ 1`. `first` and `count` pick a part of the
    // table, so a table split over several sheets can be checked piece by piece.
    ASSERT_EQ(rows.size(), count + 1) << where.toStdString();
    const QJsonArray titles = rows.at(0).toArray();
    for (qsizetype c = 0; c < table.columns.size(); ++c)
        EXPECT_EQ(titles.at(c).toString(), table.columns[c].title) << where.toStdString();
    for (qsizetype r = 0; r < count; ++r) {
        const QJsonArray got = rows.at(r + 1).toArray();
        for (qsizetype c = 0; c < table.columns.size(); ++c) {
            const TExportCell cell =
                MakeExportCell(table.columns[c].kind, table.rows[first + r][c]);
            const QJsonValue want = TypedExpectation(cell, lfOnly);
            // A reader may leave out empty cells at the end of a row; these count as null.
            const QJsonValue have = c < got.size() ? got.at(c) : QJsonValue(QJsonValue::Null);
            if (want.isDouble()) {
                ASSERT_TRUE(have.isDouble()) << where.toStdString() << " row " << r << " col " << c;
                EXPECT_DOUBLE_EQ(have.toDouble(), want.toDouble())
                    << where.toStdString() << " row " << r << " col " << c;
            } else {
                // Compares type as well as value, so the text "12345" must not come back as a
                // number.
                EXPECT_EQ(have, want) << where.toStdString() << " row " << r << " col " << c
                                      << " got " << have.toString().toStdString();
            }
        }
    }
}

} // namespace ExportReadBack

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself. The closing static_assert takes the semicolon written after the use.
#define REQUIRE_PYTHON()                                                                           \
    if (ExportReadBack::Python().isEmpty()) {                                                      \
        GTEST_SKIP() << "python3 with xlrd and openpyxl is not installed";                         \
    }                                                                                              \
    static_assert(true)
