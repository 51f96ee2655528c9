/*
 * Builds a modal dialog for detailed search or filter criteria and copies them between a
 * TShopSearch and the controls. A caller picks the mode with SetOption, fills the controls with
 * SetShopSearch and then shows the dialog; Confirm validates the input and writes it back to
 * FShopSearch, and cancelling skips that step. The credit grades are one flat list of twenty
 * boxes, four families of five, and the layout, the pictures and the rank flags all rely on its
 * order.
 */
#include "ui/shops/shopsupersearch.h"

#include "ui/shops/shopscreens.h"
#include "ui/sysresobj.h"
#include "ui/uisystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The position here is the family number f. It has to agree with the groups array in BuildControls
// and with the numbering behind CreditFamilyName and CreditName; the words also become part of
// object names and picture file names.
const char* const kFamilies[] = {"red", "blue", "cap", "crown"};

} // namespace

TFmShopSuperSearch::TFmShopSuperSearch(QWidget* owner)
    : TWnd(owner, QStringLiteral("同行高级查找")) {
    // The size is set first because BuildControls places the body and the buttons from width() and
    // height(). SetOption follows because it writes to btnOK and cbbClass, which do not exist
    // earlier.
    resize(520, 430);
    BuildControls();
    SetOption(0);
}

TFmShopSuperSearch::~TFmShopSuperSearch() = default;

void TFmShopSuperSearch::BuildControls() {
    auto* body = new QWidget(this);
    body->setGeometry(16, TitleHeight + 10, width() - 32,
                      height() - TitleHeight - BottomHeight - 14);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(8);

    const auto caption = [body, grid](const QString& text, int row) {
        auto* label = new QLabel(text, body);
        grid->addWidget(label, row, 0);
        return label;
    };
    QLabel* keyLabel = caption(QStringLiteral("关 键 字："), 0);
    edtKey = new QLineEdit(body);
    keyLabel->setBuddy(edtKey);
    grid->addWidget(edtKey, 0, 1, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("查找范围："), body), 1, 0);
    auto* scope = new QHBoxLayout;
    chkWare = new QCheckBox(QStringLiteral("主营宝贝"), body);
    chkShopName = new QCheckBox(QStringLiteral("店铺名"), body);
    chkShopKeeper = new QCheckBox(QStringLiteral("掌柜名"), body);
    scope->addWidget(chkWare);
    scope->addWidget(chkShopName);
    scope->addWidget(chkShopKeeper);
    scope->addStretch();
    grid->addLayout(scope, 1, 1, 1, 3);

    QLabel* classLabel = caption(QStringLiteral("店铺类别："), 2);
    cbbClass = new QComboBox(body);
    classLabel->setBuddy(cbbClass);
    cbbClass->setEditable(true);
    cbbClass->setInsertPolicy(QComboBox::NoInsert);
    cbbClass->setMaxVisibleItems(20);
    grid->addWidget(cbbClass, 2, 1, 1, 3);

    QLabel* areaLabel = caption(QStringLiteral("所 在 地："), 3);
    edtArea = new QLineEdit(body);
    areaLabel->setBuddy(edtArea);
    grid->addWidget(edtArea, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("如深圳"), body), 3, 2);

    grid->addWidget(new QLabel(QStringLiteral("旺旺在线："), body), 4, 0);
    chkOnLine = new QCheckBox(QStringLiteral("在 线"), body);
    grid->addWidget(chkOnLine, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("(不选表示包含在线和不在线)"), body), 4, 2, 1, 2);

    chkAll = new QCheckBox(QStringLiteral("同行信用级别"), body);
    grid->addWidget(chkAll, 5, 0);
    grid->addWidget(new QLabel(QStringLiteral("(全部留空表示全选)"), body), 5, 1, 1, 3);

    QVector<QLabel*> images;
    // Holds the addresses of the member pointers, so the loop can store each family's box in its
    // own field and the handler of chkAll can reach it later.
    QCheckBox** groups[] = {&chkRed, &chkBlue, &chkCap, &chkCrown};
    for (int f = 0; f < 4; ++f) {
        auto* row = new QHBoxLayout;
        QCheckBox* group = new QCheckBox(body);
        group->setObjectName(QStringLiteral("chk") + QString::fromLatin1(kFamilies[f]));
        group->setAccessibleName(QStringLiteral("全部") + TSystemResObj::CreditFamilyName(f));
        *groups[f] = group;
        row->addWidget(group);
        for (int i = 1; i <= 5; ++i) {
            auto* box = new QCheckBox(body);
            box->setObjectName(
                QStringLiteral("chk%1%2").arg(QString::fromLatin1(kFamilies[f])).arg(i));
            // Grade numbers start at 1 and run on through the families, while chkGrades counts
            // from 0: for blue (f = 1) and i = 3 the grade is 1 * 5 + 3 = 8 and its box sits at
            // index 7.
            const QString grade = TSystemResObj::CreditName(f * 5 + i);
            box->setAccessibleName(grade);
            auto* image = new QLabel(body);
            // Leaves 16 pixels for each step of the grade plus 4 spare, so grade 5 of a family
            // gets 84.
            image->setFixedSize(i * 16 + 4, 16);
            image->setToolTip(grade);
            image->setAccessibleName(grade);
            image->setAccessibleDescription(QStringLiteral("同行信用") + grade);
            row->addWidget(box);
            row->addWidget(image);
            chkGrades.append(box);
            images.append(image);
        }
        row->addStretch();
        grid->addLayout(row, 6 + f, 0, 1, 4);
        // Qt emits clicked for a user's click but not for setChecked, so SetShopSearch can tick
        // single grades without this handler overwriting the rest of the family.
        connect(group, &QCheckBox::clicked, this, [this, f](bool on) {
            for (int i = 0; i < 5; ++i)
                chkGrades[f * 5 + i]->setChecked(on);
        });
    }
    // The array is captured by value, since the local one is gone when the handler runs; the
    // fields it points to live as long as the dialog.
    connect(chkAll, &QCheckBox::clicked, this, [this, groups](bool on) {
        for (QCheckBox** g : groups) {
            (*g)->setChecked(on);
            // setChecked alone would change only the family box. Emitting clicked by hand runs the
            // family's handler, which passes the state on to its five grades.
            Q_EMIT(*g)->clicked(on);
        }
    });

    auto* mallRow = new QHBoxLayout;
    chkIsMall = new QCheckBox(QStringLiteral("是否商城"), body);
    auto* imgMall = new QLabel(body);
    mallRow->addWidget(chkIsMall);
    mallRow->addWidget(imgMall);
    mallRow->addStretch();
    grid->addLayout(mallRow, 10, 0, 1, 4);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnOK->setGeometry(width() - 190, height() - BottomHeight + 5, 80, 25);
    btnCancel->setGeometry(width() - 100, height() - BottomHeight + 5, 80, 25);
    connect(btnOK, &QPushButton::clicked, this, &TFmShopSuperSearch::Confirm);
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWithResult(false); });

    LoadGradeImages(images, imgMall);
    ShopScreens::LoadCategoryCombo(cbbClass, true);
}

void TFmShopSuperSearch::LoadGradeImages(const QVector<QLabel*>& images, QLabel* mall) {
    const QString folder = ShopScreens::ProgramFolder() + QStringLiteral("resource/卖家信用/");
    for (int f = 0; f < 4; ++f)
        for (int i = 1; i <= 5; ++i)
            TSWSystem::LoadPicture(
                images[f * 5 + i - 1],
                folder +
                    QStringLiteral("s_%1_%2.gif").arg(QString::fromLatin1(kFamilies[f])).arg(i));
    TSWSystem::LoadPngResource(mall, QStringLiteral("mall"));
}

// Sets the title, the OK text and whether the category can be changed. Option 1 locks the
// category, option 2 adds the filter class to the title, and other values get the search title;
// only 0 also labels the button as a search and makes Confirm insist on a category.
void TFmShopSuperSearch::SetOption(int16_t option) {
    FOption = option;
    QString caption;
    switch (option) {
    case 1:
        caption = QStringLiteral("筛选同行");
        break;
    case 2:
        caption = QStringLiteral("高级筛选");
        // Read at the time of the call, so a filter class set afterwards does not show until
        // SetOption runs again.
        if (!FFilterClass.isEmpty())
            caption += QStringLiteral("【") + FFilterClass + QStringLiteral("】");
        break;
    default:
        caption = QStringLiteral("同行高级查找");
        break;
    }
    btnOK->setText(option == 0 ? QStringLiteral("确定查找") : QStringLiteral("确定"));
    cbbClass->setEnabled(option != 1);
    SetCaption(caption);
}

void TFmShopSuperSearch::SetShopSearch(const TShopSearch& search) {
    FShopSearch = search;
    edtKey->setText(search.keyWord);
    edtArea->setText(search.area);
    chkWare->setChecked(search.byWare);
    chkShopName->setChecked(search.byShop);
    chkShopKeeper->setChecked(search.byOwner);
    chkOnLine->setChecked(search.online);
    // Flag k belongs to box k, here and in Confirm, so TRank::Count must not exceed the twenty
    // boxes built.
    for (int k = 0; k < TRank::Count; ++k)
        chkGrades[k]->setChecked(search.rank.flag(k));
    chkIsMall->setChecked(search.isMall);
    // Depends on the combo having been filled by BuildControls; a class name it does not list
    // leaves the category blank.
    ShopScreens::SelectEntry(cbbClass, search.className);
}

bool TFmShopSuperSearch::ValidateCriteria() {
    using namespace TSWSystem;
    // A keyword of nothing but spaces counts as none, so it needs no search scope.
    if (!edtKey->text().trimmed().isEmpty() && !chkWare->isChecked() && !chkShopName->isChecked() &&
        !chkShopKeeper->isChecked()) {
        MessageBox(QStringLiteral("输入了关键字，必须至少指定一种查找范围！"), MB_ICONINFORMATION);
        return false;
    }
    const int entry = ShopScreens::SelectedEntry(cbbClass);
    // Blank text passes this check, which rejects only text that equals no entry. Whether blank is
    // acceptable depends on the mode and is decided next.
    if (!cbbClass->currentText().isEmpty() && entry < 0) {
        MessageBox(QStringLiteral("您所输入的类别不在有效范围之内！"), MB_ICONINFORMATION);
        cbbClass->setFocus();
        return false;
    }
    if (FOption == 0 && entry < 0) {
        MessageBox(QStringLiteral("请选择店铺类别！"), MB_ICONINFORMATION);
        cbbClass->setFocus();
        return false;
    }
    return true;
}

void TFmShopSuperSearch::Confirm() {
    if (!ValidateCriteria())
        return;
    FShopSearch.keyWord = edtKey->text();
    FShopSearch.area = edtArea->text();
    FShopSearch.byWare = chkWare->isChecked();
    FShopSearch.byShop = chkShopName->isChecked();
    FShopSearch.byOwner = chkShopKeeper->isChecked();
    // Stays -1 when no category is entered, which differs from 0, the id of the "不限" entry.
    FShopSearch.classId = -1;
    const int entry = ShopScreens::SelectedEntry(cbbClass);
    if (entry >= 0) {
        FShopSearch.className = cbbClass->currentText();
        FShopSearch.classId = cbbClass->itemData(entry).toInt();
    }
    FShopSearch.online = chkOnLine->isChecked();
    for (int k = 0; k < TRank::Count; ++k)
        FShopSearch.rank.flag(k) = chkGrades[k]->isChecked();
    FShopSearch.isMall = chkIsMall->isChecked();
    // Reached only after validation; a failed check returns earlier and keeps the dialog open with
    // the input intact.
    CloseWithResult(true);
}
