/*
 * Turns dataset values into typed export cells and cells into text, and recognises dates within
 * text. MakeExportCell decides by column kind whether a value becomes a number, a text or an empty
 * cell; ExportCellText then gives the written form of that cell. The other functions are helpers
 * without shared state: credit grade names, date serials for spreadsheets, column widths and line
 * breaks.
 */
#include "store/export/exporttable.h"

#include <QCalendar>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

QString CreditGradeText(int grade) {
    if (grade < 1 || grade > 20)
        return {};
    static const QString families[] = {QStringLiteral("红"), QStringLiteral("蓝"),
                                       QStringLiteral("皇冠"), QStringLiteral("金冠")};
    // Five steps per family: grade 7 gives family 6 / 5 = 1 and step 6 % 5 + 1 = 2, so "蓝2". Grade
    // 20 is "金冠5".
    return families[(grade - 1) / 5] + QString::number((grade - 1) % 5 + 1);
}

namespace {

TExportCell numberCell(double value, bool integral, bool price = false) {
    TExportCell cell;
    cell.type = TExportCell::Type::Number;
    cell.number = value;
    cell.integral = integral;
    // Exact only as far as a double is. Callers that start from a 64-bit integer set whole again,
    // as a double cannot hold every integer above 2^53.
    cell.whole = integral ? static_cast<qint64>(value) : 0;
    cell.price = price;
    return cell;
}

TExportCell textCell(QString text) {
    TExportCell cell;
    // Empty text gives the same cell as NULL, not a text cell of length 0.
    if (text.isEmpty())
        return cell;
    cell.type = TExportCell::Type::Text;
    cell.text = std::move(text);
    return cell;
}

bool isNull(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

} // namespace

TExportCell MakeExportCell(TExportKind kind, const QVariant& value) {
    switch (kind) {
    case TExportKind::Text:
        // none
        if (isNull(value))
            return {};
        // A number field in a column declared as text (such as "同行数") is still a number.
        switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short: {
            TExportCell cell = numberCell(static_cast<double>(value.toLongLong()), true);
            // Replaces the value that went through a double, so that long ids keep their last
            // digits.
            cell.whole = value.toLongLong();
            return cell;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            // An infinite or NaN value leaves the switch and is written as text.
            if (std::isfinite(value.toDouble()))
                return MakeExportCell(TExportKind::Real, value);
            break;
        default:
            break;
        }
        return textCell(value.toString());
    case TExportKind::Integer:
    case TExportKind::Vip: {
        // A missing Vip value counts as 0, while a missing Integer stays empty.
        if (isNull(value))
            return kind == TExportKind::Vip ? numberCell(0, true) : TExportCell{};
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        // A value that is not a number is kept as text instead of being lost.
        if (!ok)
            return textCell(value.toString());
        TExportCell cell = numberCell(static_cast<double>(n), true);
        cell.whole = n;
        return cell;
    }
    case TExportKind::Real:
    case TExportKind::Price: {
        if (isNull(value))
            return {};
        bool ok = false;
        double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return textCell(value.toString());
        const bool price = kind == TExportKind::Price;
        // Rounds to cents: 12.346 becomes 1235 / 100 = 12.35.
        if (price)
            v = std::round(v * 100.0) / 100.0;
        // A Real without a fraction is marked integral, so 3.0 is written as "3". The limit of
        // 1e15 keeps the cast to qint64 in numberCell within range. A price is never integral,
        // which lets 5 appear as "5.00".
        return numberCell(v, !price && v == std::trunc(v) && std::fabs(v) < 1e15, price);
    }
    case TExportKind::Grade: {
        // NULL and text that does not convert both give 0 and so an empty cell.
        const int grade = isNull(value) ? 0 : value.toInt();
        // No grade: the grid shows no picture, so the cell stays empty.
        if (grade == 0)
            return {};
        const QString name = CreditGradeText(grade);
        // Grades outside 1 to 20 have no name and appear as their number, 25 as "25".
        return name.isEmpty() ? numberCell(grade, true) : textCell(name);
    }
    case TExportKind::Online:
        // Only 1 is online; NULL and all other values read as offline, so this kind has no empty
        // cell.
        return textCell(!isNull(value) && value.toInt() == 1 ? QStringLiteral("在线")
                                                             : QStringLiteral("离线"));
    }
    return {};
}

QString ExportCellText(const TExportCell& cell) {
    switch (cell.type) {
    case TExportCell::Type::Empty:
        return {};
    case TExportCell::Type::Text:
        return cell.text;
    case TExportCell::Type::Number:
        if (cell.price)
            return QString::number(cell.number, 'f', 2);
        // Uses whole, not number, so that large integers are written with all their digits.
        if (cell.integral)
            return QString::number(cell.whole);
        // The fewest digits that read back as the same double: 0.1 stays "0.1".
        return QString::number(cell.number, 'g', QLocale::FloatingPointShortest);
    }
    return {};
}

std::optional<TExportDate> ExportDateOf(const QString& text) {
    static const struct {
        qsizetype length;
        const char* qtFormat;
        const char* sheetFormat;
    } shapes[] = {{19, "yyyy-MM-dd HH:mm:ss", "yyyy-mm-dd hh:mm:ss"},
                  {16, "yyyy-MM-dd HH:mm", "yyyy-mm-dd hh:mm"},
                  {10, "yyyy-MM-dd", "yyyy-mm-dd"}};
    // Quick refusal of the many texts that cannot be one.
    if (text.size() < 10 || text.size() > 19 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    // The lengths differ, so at most one shape is tried. Texts of other lengths, such as 12 or 17,
    // pass the quick check above and end as no date.
    for (const auto& shape : shapes) {
        if (text.size() != shape.length)
            continue;
        // Dates before March 1900 are refused because spreadsheets count a 29 February 1900 that
        // did not exist, which shifts the earlier serials.
        const QDateTime at =
            QDateTime::fromString(text, QString::fromLatin1(shape.qtFormat), QCalendar());
        // The serial of spreadsheets counts days from 1899-12-30 (right from March 1900).
        if (!at.isValid() || at.date() < QDate(1900, 3, 1))
            return std::nullopt;
        const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(at.date()));
        // The time is the fraction of the day: "2024-01-01 12:00" is 45292 days plus 43200000 /
        // 86400000, so 45292.5.
        return TExportDate{days + at.time().msecsSinceStartOfDay() / 86400000.0, shape.sheetFormat};
    }
    return std::nullopt;
}

// Gives the width of the widest line, not of the whole text: "ab", a line break and "中文字" give 6.
int ExportDisplayWidth(const QString& text) {
    int widest = 0;
    int w = 0;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            w = 0;
            continue;
        }
        // The high half of a surrogate pair already counted 2, so the low half adds nothing.
        if (c.isLowSurrogate())
            continue;
        w += c.unicode() >= 0x2E80 ? 2 : 1;
        widest = std::max(widest, w);
    }
    return widest;
}

QString WithLfLineBreaks(QString text) {
    if (!text.contains(QLatin1Char('\r')))
        return text;
    // Pairs must go first; replacing single CRs before them would turn each CRLF into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
