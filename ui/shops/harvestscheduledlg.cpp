/*
 * Lets the user edit one harvest schedule and store it in the database. The constructor loads it
 * into FLoaded and fills the controls from there; Edited goes the other way, laying the control
 * values over a copy of FLoaded. SaveClicked checks that result, saves it and makes it the new
 * FLoaded. The OK button closes the window only when SaveClicked succeeded, so a refused input
 * stays on screen for correction.
 */
#include "ui/shops/harvestscheduledlg.h"

#include "store/classstore.h"
#include "ui/uisystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

TFmHarvestSchedule::TFmHarvestSchedule(TSWUniDriver* db, QWidget* parent)
    : TWnd(parent, Caption), FDb(db) {
    resize(362, 262);
    // Without a database, or when nothing could be loaded, the form starts from a
    // default-constructed schedule.
    if (FDb)
        FLoaded = HarvestSchedule::Load(*FDb).value_or(THarvestSchedule());
    const auto label = [this](const QString& text, int y) {
        auto* l = new QLabel(text, this);
        l->setGeometry(20, y, 110, 24);
    };
    int y = TitleHeight + 16;
    chkEnabled = new QCheckBox(QStringLiteral("启用定时更新同行客户"), this);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    chkEnabled->setGeometry(20, y, 300, 24);
    chkEnabled->setChecked(FLoaded.enabled);
    y += 34;
    label(QStringLiteral("每隔天数："), y);
    edtDays = new QSpinBox(this);
    edtDays->setObjectName(QStringLiteral("edtDays"));
    // The range goes first because setValue clamps to the range in force at that moment.
    edtDays->setRange(THarvestSchedule::MinDays, THarvestSchedule::MaxDays);
    edtDays->setSuffix(QStringLiteral(" 天"));
    edtDays->setValue(FLoaded.everyDays);
    edtDays->setGeometry(130, y, 80, 24);
    y += 32;
    label(QStringLiteral("更新时间："), y);
    edtTime = new QTimeEdit(FLoaded.at, this);
    edtTime->setObjectName(QStringLiteral("edtTime"));
    edtTime->setDisplayFormat(QStringLiteral("HH:mm"));
    edtTime->setGeometry(130, y, 80, 24);
    y += 32;
    label(QStringLiteral("更新的同行："), y);
    cbPeers = new QComboBox(this);
    cbPeers->setObjectName(QStringLiteral("cbPeers"));
    // The item data -1 means every peer; the other entries carry their class id.
    cbPeers->addItem(QStringLiteral("全部同行"), -1);
    TClassList classes;
    // If the list cannot be read, the combo keeps just the entry for all peers.
    if (FDb && TClassStore::Shops(FDb).GetClassList(classes) >= 0)
        for (const TClassRec& c : classes.data)
            cbPeers->addItem(c.className, c.classId);
    // findData gives -1 when the stored class is no longer listed. The first entry is chosen then,
    // and saving the form turns the schedule into one for all peers.
    const int at = cbPeers->findData(FLoaded.peerClass);
    cbPeers->setCurrentIndex(at < 0 ? 0 : at);
    cbPeers->setGeometry(130, y, 200, 24);
    y += 32;
    label(QStringLiteral("新客户保存到："), y);
    edtInto = new QLineEdit(FLoaded.intoClass, this);
    edtInto->setObjectName(QStringLiteral("edtInto"));
    edtInto->setGeometry(130, y, 200, 24);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(width() - 172, height() - BottomHeight + 4, 76, 26);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(width() - 86, height() - BottomHeight + 4, 76, 26);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (SaveClicked())
            CloseWithResult(true);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWithResult(false); });
}

TFmHarvestSchedule::~TFmHarvestSchedule() = default;

THarvestSchedule TFmHarvestSchedule::Edited() const {
    // Starting from the loaded schedule keeps the value of any field that has no control here.
    THarvestSchedule s = FLoaded;
    s.enabled = chkEnabled->isChecked();
    s.everyDays = edtDays->value();
    // Built from hour and minute alone, so seconds the control does not show are dropped: 08:30:45
    // becomes 08:30:00.
    s.at = QTime(edtTime->time().hour(), edtTime->time().minute());
    s.peerClass = cbPeers->currentData().toInt();
    s.intoClass = edtInto->text().trimmed();
    return s;
}

bool TFmHarvestSchedule::SaveClicked() {
    const THarvestSchedule s = Edited();
    if (s.intoClass.isEmpty()) {
        TSWSystem::MessageBox(QStringLiteral("请输入客户类别名称！"), TSWSystem::MB_ICONWARNING);
        return false;
    }
    if (!FDb || !HarvestSchedule::Save(*FDb, s, QDateTime::currentDateTime())) {
        TSWSystem::MessageBox(QStringLiteral("保存定时更新设置失败！"), TSWSystem::MB_ICONSTOP);
        return false;
    }
    // Updated only after a successful save, so after a failure FLoaded still matches what was
    // loaded or last saved.
    FLoaded = s;
    return true;
}
