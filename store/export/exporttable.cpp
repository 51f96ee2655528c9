#include "store/export/exporttable.h"

#include <QLocale>
#include <cmath>

QString CreditGradeText(int grade) {
    if (grade < 1 || grade > 20)
        return {};
    static const QString families[] = {QStringLiteral("红"), QStringLiteral("蓝"),
                                       QStringLiteral("皇冠"), QStringLiteral("金冠")};
    return families[(grade - 1) / 5] + QString::number((grade - 1) % 5 + 1);
}

namespace {

TExportCell numberCell(double value, bool integral, bool price = false) {
    TExportCell cell;
    cell.type = TExportCell::Type::Number;
    cell.number = value;
    cell.integral = integral;
    cell.whole = integral ? static_cast<qint64>(value) : 0;
    cell.price = price;
    return cell;
}

TExportCell textCell(QString text) {
    TExportCell cell;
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
        return isNull(value) ? TExportCell{} : textCell(value.toString());
    case TExportKind::Integer:
    case TExportKind::Vip: {
        if (isNull(value))
            return kind == TExportKind::Vip ? numberCell(0, true) : TExportCell{};
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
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
        if (price)
            v = std::round(v * 100.0) / 100.0;
        return numberCell(v, !price && v == std::trunc(v) && std::fabs(v) < 1e15, price);
    }
    case TExportKind::Grade: {
        const int grade = isNull(value) ? 0 : value.toInt();
        const QString name = CreditGradeText(grade);
        return name.isEmpty() ? numberCell(grade, true) : textCell(name);
    }
    case TExportKind::Online:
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
        if (cell.integral)
            return QString::number(cell.whole);
        return QString::number(cell.number, 'g', QLocale::FloatingPointShortest);
    }
    return {};
}

QString WithLfLineBreaks(QString text) {
    if (!text.contains(QLatin1Char('\r')))
        return text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
