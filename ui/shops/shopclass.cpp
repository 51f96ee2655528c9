/*
 * Lets the user pick a class for saved peers or add one on the spot. Each combo entry holds the
 * class id and the showIndex in two item roles, and OkClicked rebuilds FClassRec from the current
 * entry. ChooseShopClass wraps the whole exchange: it sets the creation mode, runs the dialog and
 * copies the results out.
 */
#include "ui/shops/shopclass.h"

#include "store/classstore.h"
#include "ui/classpanel.h"
#include "ui/uisystem.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {
// Each entry carries its class id and showIndex.
constexpr int kIdRole = Qt::UserRole;
// A second role is needed because one entry carries two numbers beside its text.
constexpr int kNoRole = Qt::UserRole + 1;
} // namespace

TFmShopClass::TFmShopClass(TSWUniDriver* db, QWidget* owner)
    : TWnd(owner, QStringLiteral("同行分类")), FDb(db) {
    auto* hint = new QLabel(QStringLiteral("将同行收藏到以下分类>>>"), this);
    hint->setGeometry(24, TitleHeight + 20, 300, 20);
    auto* label = new QLabel(QStringLiteral("分类："), this);
    label->setGeometry(24, TitleHeight + 60, 48, 24);
    cbbClass = new QComboBox(this);
    cbbClass->setGeometry(72, TitleHeight + 60, 170, 24);
    btnNew = new QPushButton(QStringLiteral("新建分类"), this);
    btnNew->setGeometry(252, TitleHeight + 59, 84, 26);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setGeometry(width() - 190, height() - BottomHeight + 5, 80, 25);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setGeometry(width() - 100, height() - BottomHeight + 5, 80, 25);

    // The unclassified entry is not read from the store; it gets id 0 and showIndex 0 and is the
    // initial choice, so confirming at once returns those values.
    cbbClass->addItem(QStringLiteral("未分类"));
    cbbClass->setItemData(0, 0, kIdRole);
    cbbClass->setItemData(0, 0, kNoRole);
    TClassList classes;
    TClassStore::Shops(FDb).GetClassList(classes);
    for (const TClassRec& c : classes.data) {
        cbbClass->addItem(c.className);
        cbbClass->setItemData(cbbClass->count() - 1, c.classId, kIdRole);
        cbbClass->setItemData(cbbClass->count() - 1, c.showIndex, kNoRole);
    }
    cbbClass->setCurrentIndex(0);

    connect(btnNew, &QPushButton::clicked, this, &TFmShopClass::NewClassClicked);
    connect(btnOK, &QPushButton::clicked, this, &TFmShopClass::OkClicked);
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWithResult(false); });
}

TFmShopClass::~TFmShopClass() = default;

bool TFmShopClass::ShowMoal() {
    return ShowModal();
}

// A cancelled question leaves the combo and FNewClass as they were. Otherwise the new class is
// appended and selected, so OK can follow directly.
void TFmShopClass::NewClassClicked() {
    TClassRec rec;
    if (!AskNewClass(FDb, TClassStore::TKind::Shops, QStringLiteral("新加类别"),
                     QStringLiteral("请输入类别名称>>>"), rec, FCreateLater))
        return;
    cbbClass->addItem(rec.className);
    cbbClass->setItemData(cbbClass->count() - 1, rec.classId, kIdRole);
    cbbClass->setItemData(cbbClass->count() - 1, rec.showIndex, kNoRole);
    cbbClass->setCurrentIndex(cbbClass->count() - 1);
    // True only when the class was really stored. With FCreateLater it is merely named, so the
    // caller is not told of a new class.
    FNewClass = !FCreateLater;
}

void TFmShopClass::OkClicked() {
    // When the check fails the dialog stays open and FClassRec is unchanged.
    if (!TSWSystem::ValidateValue(cbbClass, QStringLiteral("请选择分类！")))
        return;
    FClassRec.classId = cbbClass->currentData(kIdRole).toInt();
    FClassRec.className = cbbClass->currentText();
    FClassRec.showIndex = cbbClass->currentData(kNoRole).toInt();
    CloseWithResult(true);
}

bool ChooseShopClass(QWidget* owner, TSWUniDriver* db, TClassRec& chosen, bool& newClass,
                     bool createLater) {
    TFmShopClass dialog(db, owner);
    // Must come before the dialog is shown, since NewClassClicked reads the mode while it is open.
    dialog.SetCreateLater(createLater);
    const bool confirmed = dialog.ShowMoal();
    // On cancel `chosen` keeps the caller's value, but `newClass` is set either way: a class
    // stored during the dialog stays stored, and the caller may have to refresh its list.
    if (confirmed)
        chosen = dialog.ClassRec();
    newClass = dialog.NewClass();
    return confirmed;
}
