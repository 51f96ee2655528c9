/*
 * Lets the user pick one customer class from a combo box, or create one on the spot, and hands the
 * choice back as a TClassRec. Each item carries its TClassObj as item data, which OkClicked turns
 * into the result. ChooseCustClass wraps the whole run: it sets the options, shows the dialog
 * modally and reads the results before the dialog goes out of scope.
 */
#include "ui/customers/custclass.h"

#include "store/classstore.h"
#include "ui/classpanel.h"
#include "ui/customers/custscreen.h"
#include "ui/uisystem.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

// Lets a TClassObj travel inside a QVariant as the item data of the combo box.
Q_DECLARE_METATYPE(TClassObj)

TFmCustClass::TFmCustClass(QWidget* owner, TSWUniDriver* db)
    : TWnd(owner, QStringLiteral("客户分类")), FDb(db ? db : CustScreen::SessionDb()) {
    setObjectName(QStringLiteral("TFmCustClass"));
    const int top = TitleHeight + 14;
    auto* caption = new QLabel(QStringLiteral("选择分类："), this);
    caption->setGeometry(24, top + 34, 70, 24);
    lblOldClass = new QLabel(this);
    lblOldClass->setObjectName(QStringLiteral("lblOldClass"));
    lblOldClass->setGeometry(24, top + 4, 300, 24);
    cbbClass = new QComboBox(this);
    cbbClass->setObjectName(QStringLiteral("cbbClass"));
    cbbClass->setEditable(false);
    cbbClass->setGeometry(96, top + 34, 150, 24);
    btnNew = new QPushButton(QStringLiteral("新建分类"), this);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnNew->setGeometry(254, top + 33, 80, 26);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    const int bottom = DesignHeight - BottomHeight + 5;
    btnOK->setGeometry(DesignWidth - 180, bottom, 75, 26);
    btnCancel->setGeometry(DesignWidth - 96, bottom, 75, 26);

    // Added before the store is read, so index 0 exists even without a database or any user class.
    AddItem(TClassObj(UnclassifiedName, ClassIds::Unclassified, 0));
    TClassList list;
    if (FDb && TClassStore::Customers(FDb).GetClassList(list) > 0) {
        for (const TClassRec& c : list.data)
            AddItem(TClassObj(c.className, c.classId, c.showIndex));
    }
    cbbClass->setCurrentIndex(0);

    connect(btnNew, &QPushButton::clicked, this, &TFmCustClass::NewClicked);
    connect(btnOK, &QPushButton::clicked, this, &TFmCustClass::OkClicked);
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWithResult(false); });
}

TFmCustClass::~TFmCustClass() = default;

void TFmCustClass::AddItem(const TClassObj& cls) {
    cbbClass->addItem(cls.name, QVariant::fromValue(cls));
}

void TFmCustClass::SetCurClass(const TClassRec& current) {
    lblOldClass->setText(QStringLiteral("原有分类：") + current.className);
}

void TFmCustClass::NewClicked() {
    // Taken as typed; an empty name or one already there (in any letter case) is refused.
    TClassRec rec;
    // A cancelled, refused or failed entry leaves the items and the selection as they were.
    if (!AskNewClass(FDb, TClassStore::TKind::Customers, QStringLiteral("新加类别"),
                     QStringLiteral("请输入类别名称>>>"), rec, FCreateLater))
        return;
    AddItem(TClassObj(rec.className, rec.classId, rec.showIndex));
    cbbClass->setCurrentIndex(cbbClass->count() - 1);
    // True only for a class already stored, and not reset by a later cancel, so the caller learns
    // that its class lists are out of date.
    FNewClass = !FCreateLater;
}

void TFmCustClass::OkClicked() {
    if (cbbClass->currentIndex() < 0 &&
        !TSWSystem::ValidateValue(cbbClass, QStringLiteral("请选择分类！")))
        return;
    // The item data supplies the id and the order number, which the visible text does not carry.
    const TClassObj cls = cbbClass->currentData().value<TClassObj>();
    FClassRec.className = cbbClass->currentText();
    FClassRec.classId = cls.id;
    FClassRec.showIndex = cls.no;
    CloseWithResult(true);
}

bool ChooseCustClass(QWidget* owner, const TClassRec& current, TClassRec& chosen, bool& newClass,
                     TSWUniDriver* db, bool createLater) {
    TFmCustClass dialog(owner, db);
    // Must be set before the dialog runs, because NewClicked reads it when a class is added.
    dialog.SetCreateLater(createLater);
    dialog.SetCurClass(current);
    const bool ok = dialog.ShowMoal();
    // On cancel `chosen` keeps the caller's value, while `newClass` is written either way.
    if (ok)
        chosen = dialog.ClassRec();
    newClass = dialog.NewClass();
    return ok;
}
