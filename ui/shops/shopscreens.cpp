#include "ui/shops/shopscreens.h"

#include "core/smsystem.h"
#include "core/swglobal.h"
#include "shops/category.h"
#include "ui/dbgrideh.h"
#include "ui/sysresobj.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>

namespace ShopScreens {

const TSystemResObj& Res() {
    if (SWGlobal != nullptr)
        if (auto* res = SWGlobal->Get<TSystemResObj>(TSWGlobal::SysRes))
            return *res;
    // Freed with the application, before the picture system goes.
    static QPointer<TSystemResObj> own;
    if (own == nullptr) {
        own = new TSystemResObj;
        own->setParent(QCoreApplication::instance());
    }
    return *own;
}

QString ProgramFolder() {
    QString folder = SWGlobal != nullptr ? SWGlobal->AppPath() : TSWSystem::GetAppPath();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void SetupShopGrid(TDBGridEh* grid) {
    const TSystemResObj& res = Res();
    grid->SetColumns({
        {QStringLiteral("check"), QStringLiteral("选择"), 40, &res.CheckState(), Qt::AlignCenter},
        {QStringLiteral("taobaoID"), QStringLiteral("掌柜名"), 120},
        {QStringLiteral("creditGrade"), QStringLiteral("信用"), 90, &res.ShopCredit(),
         Qt::AlignCenter},
        {QStringLiteral("area"), QStringLiteral("所在区域"), 100},
        {QStringLiteral("online"), QStringLiteral("旺旺在线"), 64, &res.WWState(), Qt::AlignCenter},
        {QStringLiteral("goodsAmount"), QStringLiteral("宝贝总数"), 70, nullptr,
         Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("shopName"), QStringLiteral("店铺名称"), 180},
        {QStringLiteral("goodsList"), QStringLiteral("主营宝贝"), 240},
    });
    grid->SetTickField(QStringLiteral("check"), &res.CheckState());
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
    const qint64 num = static_cast<qint64>(current) * 100;
    qint64 q = num / total;
    const qint64 twice = (num % total) * 2;
    if (twice > total || (twice == total && (q % 2) != 0))
        ++q;
    return QString::number(q) + QLatin1Char('%');
}

void LetEventsRun() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ShowOperate(QLabel* label, const QString& text) {
    label->setText(text);
    LetEventsRun();
}

void LetEventsRunSoon() {
    static QElapsedTimer last;
    if (!last.isValid() || last.elapsed() >= 40) {
        LetEventsRun();
        last.restart();
    }
}

void ShowProgress(QLabel* label, const QString& text) {
    label->setText(text);
    LetEventsRunSoon();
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
