/*
 * Shows one record of a message dataset at a time in read-only fields. No index is kept here: the
 * position is the dataset's own cursor, so other readers of the same dataset see it move. Showing
 * the dialog goes to the last record, the two step buttons move from there, and each step
 * refreshes the fields and then the button states. A null, inactive or empty dataset gives blank
 * fields and disabled step buttons.
 */
#include "ui/account/viewmsg.h"

#include "store/swdataset.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TFmViewMsg::TFmViewMsg(TSWDataSet* messages, QWidget* parent)
    : TWnd(parent, QStringLiteral("查看消息")), FData(messages) {
    resize(362, 282);
    auto label = [this](const QString& text, int y) {
        auto* l = new QLabel(text, this);
        l->setGeometry(12, y, 60, 24);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    label(QStringLiteral("发送人："), 36);
    edtAuthor = new QLineEdit(this);
    edtAuthor->setObjectName(QStringLiteral("edtAuthor"));
    edtAuthor->setGeometry(76, 36, 270, 24);
    edtAuthor->setReadOnly(true);
    label(QStringLiteral("内  容："), 68);
    mmoContent = new QPlainTextEdit(this);
    mmoContent->setObjectName(QStringLiteral("mmoContent"));
    mmoContent->setGeometry(76, 68, 270, 132);
    mmoContent->setReadOnly(true);
    label(QStringLiteral("时  间："), 208);
    edtTime = new QLineEdit(this);
    edtTime->setObjectName(QStringLiteral("edtTime"));
    edtTime->setGeometry(76, 208, 270, 24);
    edtTime->setReadOnly(true);

    // At height 282 the buttons start at 251 and end at 277, inside the bottom banner, which runs
    // from 246 to 281.
    const int y = height() - BottomHeight + 4;
    btnPrior = new QPushButton(QStringLiteral("<上一条"), this);
    btnPrior->setObjectName(QStringLiteral("btnPrior"));
    btnPrior->setGeometry(106, y, 76, 26);
    // With autoDefault left on, a focused step button would become the dialog's default and take
    // Enter; off, Enter stays with btnOK.
    btnPrior->setAutoDefault(false);
    btnNext = new QPushButton(QStringLiteral("下一条>"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setGeometry(190, y, 76, 26);
    btnNext->setAutoDefault(false);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(274, y, 76, 26);
    btnOK->setDefault(true);
    connect(btnPrior, &QPushButton::clicked, this, &TFmViewMsg::btnPriorClick);
    connect(btnNext, &QPushButton::clicked, this, &TFmViewMsg::btnNextClick);
    connect(btnOK, &QPushButton::clicked, this, [this] { CloseWithResult(true); });
    // Fills the fields from wherever the cursor stands now; showEvent moves it to the newest
    // message later.
    ShowCurrent();
}

TFmViewMsg::~TFmViewMsg() = default;

void TFmViewMsg::showEvent(QShowEvent* event) {
    TWnd::showEvent(event);
    // Messages arrive at the end: the newest, the one the user has not read yet, shows first.
    if (FData != nullptr && FData->Active() && !FData->IsEmpty())
        FData->Last();
    // Runs without data too, which blanks the fields and disables both step buttons.
    ShowCurrent();
    UpdateButtons();
    btnOK->setFocus();
}

void TFmViewMsg::UpdateButtons() {
    const bool has = FData != nullptr && FData->Active() && !FData->IsEmpty();
    // Rows count from 0. With three records, row 0 disables "previous" and row 2 disables "next",
    // as 2 is not below 3 - 1; a single record disables both.
    const int row = has ? FData->RecNo() : -1;
    btnPrior->setEnabled(has && row > 0);
    btnNext->setEnabled(has && row >= 0 && row < FData->RecordCount() - 1);
}

void TFmViewMsg::ShowCurrent() {
    const bool has = FData != nullptr && FData->Active() && !FData->IsEmpty();
    edtAuthor->setText(has ? FData->AsText(QStringLiteral("author")) : QString());
    mmoContent->setPlainText(has ? FData->AsText(QStringLiteral("content")) : QString());
    edtTime->setText(has ? FData->AsText(QStringLiteral("msgTime")) : QString());
    // setText leaves the cursor at the end, which would scroll a long text to its tail; position 0
    // shows its beginning.
    edtAuthor->setCursorPosition(0);
    edtTime->setCursorPosition(0);
}

void TFmViewMsg::btnPriorClick() {
    if (FData == nullptr)
        return;
    // The position is tested again because the dataset can change after the button was enabled.
    // The button states are refreshed even when no step was made.
    if (FData->RecNo() > 0) {
        FData->Prior();
        ShowCurrent();
    }
    UpdateButtons();
}

void TFmViewMsg::btnNextClick() {
    if (FData == nullptr)
        return;
    // The upper bound keeps the cursor on the last record: with three records, a step is made from
    // row 0 or 1 but not from row 2.
    if (FData->RecNo() >= 0 && FData->RecNo() < FData->RecordCount() - 1) {
        FData->Next();
        ShowCurrent();
    }
    UpdateButtons();
}
