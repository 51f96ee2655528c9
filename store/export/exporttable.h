#pragma once

#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

// A format-neutral table of what a grid shows: the visible columns with their titles and
// kinds, and the rows as raw field values. Every file writer reads this.

// How a column's values are written. The picture columns of the grids (grade, online,
// VIP) are written as their meaning.
enum class TExportKind { Text, Integer, Real, Price, Grade, Online, Vip };

struct TExportColumn {
    QString field;
    QString title;
    TExportKind kind = TExportKind::Text;
};

struct TExportTable {
    QVector<TExportColumn> columns;
    QVector<QVector<QVariant>> rows; // one value per column
};

// Rows handed to a writer one at a time, one value per column, so that a writer that needs
// no second look at them holds none.
class TExportRowSource {
public:
    virtual ~TExportRowSource() = default;
    // The next row into `row`; false after the last one, or when the rows cannot be read.
    virtual bool Next(QVector<QVariant>& row) = 0;
    // Why the rows ended early, empty when they did not: the file is not kept then.
    virtual QString Failure() const { return {}; }
};

// The rows of a table, in order.
class TExportTableRows : public TExportRowSource {
public:
    explicit TExportTableRows(const TExportTable& table) : FTable(table) {}
    bool Next(QVector<QVariant>& row) override {
        if (FNext >= FTable.rows.size())
            return false;
        row = FTable.rows[FNext++];
        return true;
    }

private:
    const TExportTable& FTable;
    qsizetype FNext = 0;
};

// One cell as the writers see it: nothing, a text, or a number.
struct TExportCell {
    enum class Type { Empty, Text, Number };
    Type type = Type::Empty;
    QString text;          // Type::Text
    double number = 0;     // Type::Number
    qint64 whole = 0;      // the exact value when integral (ids beyond 2^53 stay exact in text)
    bool integral = false; // the number is a whole number (written without decimals)
    bool price = false;    // written with two decimals

    bool isNumber() const { return type == Type::Number; }
    bool isText() const { return type == Type::Text; }
    bool isEmpty() const { return type == Type::Empty; }
};

// The cell of a raw value in a column of this kind.
TExportCell MakeExportCell(TExportKind kind, const QVariant& value);

// The text of a cell in the plain-text formats: numbers in C locale ("." as the decimal
// separator), prices with two decimals.
QString ExportCellText(const TExportCell& cell);

// A text that the grid shows as a date or a time ("2012-05-03 14:20:33", "2012-05-03 14:20",
// "2012-05-03"): the spreadsheet's serial of it (days since 1899-12-30, the time as a
// fraction) and the spreadsheet number format that shows it as the grid does.
struct TExportDate {
    double serial = 0;
    const char* format = nullptr;
};
std::optional<TExportDate> ExportDateOf(const QString& text);

// The width of a text in character units (CJK counts double, a line its longest), for the
// column widths of spreadsheets.
int ExportDisplayWidth(const QString& text);

// CR LF and a lone CR as LF: the line break of spreadsheet cells and of HTML text.
QString WithLfLineBreaks(QString text);

// The name of a credit grade as buyers know it ("红3", "蓝1", "皇冠5", "金冠2"); empty for
// grade 0 and anything outside 1..20.
QString CreditGradeText(int grade);
