/*
 * Fills category combos, finds their entries again by text, turns progress into a percentage and
 * styles a label. The functions keep no state of their own. An entry's text leads to its index and
 * the index to the id stored with it, so a combo has to be filled before it is searched.
 */
#include "ui/shops/shopscreens.h"

#include "core/smsystem.h"
#include "core/swglobal.h"
#include "shops/category.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>

namespace ShopScreens {

QString ProgramFolder() {
    QString folder = SWGlobal != nullptr ? SWGlobal->AppPath() : TSWSystem::GetAppPath();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void LoadCategoryCombo(QComboBox* combo, bool anyFirst) {
    const QString path = CategoryFile::PathIn(ProgramFolder());
    if (!QFile::exists(path))
        return;
    combo->clear();
    if (anyFirst)
        combo->addItem(QStringLiteral("不限"), 0);
    for (const TCategory& c : CategoryFile::Load(path))
        combo->addItem(c.name, c.id);
    // The first item added to an empty combo becomes current by itself; -1 undoes that, so no
    // category looks chosen.
    combo->setCurrentIndex(anyFirst ? 0 : -1);
}

int FindEntry(const QComboBox* combo, const QString& text) {
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int SelectedEntry(const QComboBox* combo) {
    return FindEntry(combo, combo->currentText());
}

void SelectEntry(QComboBox* combo, const QString& text) {
    const int index = FindEntry(combo, text);
    combo->setCurrentIndex(index);
    if (index < 0 && combo->isEditable())
        combo->setEditText(QString());
}

QString PercentText(int current, int total) {
    if (total <= 0)
        return QStringLiteral("0%");
    // In 64 bits, since an int would overflow once current passes about 21 million.
    const qint64 num = static_cast<qint64>(current) * 100;
    qint64 q = num / total;
    // The doubled remainder is compared with total to avoid fractions: 1 of 8 gives 12 remainder
    // 4, a tie that stays at 12; 3 of 8 gives 37 remainder 4 and goes up to 38.
    const qint64 twice = (num % total) * 2;
    if (twice > total || (twice == total && (q % 2) != 0))
        ++q;
    return QString::number(q) + QLatin1Char('%');
}

void StyleOperateLabel(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label->setPalette(palette);
}

} // namespace ShopScreens
