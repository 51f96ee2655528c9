#pragma once

#include "customers/harvestschedule.h"
#include "ui/basewin.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class TSWUniDriver;

// "定时更新同行客户": the account's harvest schedule (on or off, every N days at HH:MM, a
// peer class or all peers, into a customer class), read from and saved to its database.
class TFmHarvestSchedule : public TWnd {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("定时更新同行客户");

    explicit TFmHarvestSchedule(TSWUniDriver* db, QWidget* parent = nullptr);
    ~TFmHarvestSchedule() override;

    // What the controls say now.
    THarvestSchedule Edited() const;
    // Saves and closes; false (a box says why) when the input or the database refused.
    bool SaveClicked();

    QCheckBox* chkEnabled = nullptr;
    QSpinBox* edtDays = nullptr;
    QTimeEdit* edtTime = nullptr;
    QComboBox* cbPeers = nullptr; // "全部同行", then the peer classes
    QLineEdit* edtInto = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TSWUniDriver* FDb = nullptr;
    THarvestSchedule FLoaded;
};
