#pragma once

#include "core/records.h"
#include "ui/basewin.h"

#include <QList>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The advanced customer filter: edits a TCustSearch (seller, credit grades, VIP levels, item
// word, purchase dates, amount range, online). userId and shopId pass through unchanged.
class TFmCustSuperSearch : public TWnd {
    Q_OBJECT
public:
    explicit TFmCustSuperSearch(QWidget* owner = nullptr);
    ~TFmCustSuperSearch() override;

    const TCustSearch& custSearch() const { return FCustSearch; }
    void setCustSearch(const TCustSearch& search);
    // Whether the seller entry can be edited (not in the results screen: the seller is the
    // crawled peer).
    void setEnableShop(bool enable);
    // Whether the lower bound on the number of peers and the contact criteria are offered
    // (saved customers only: the collected ones all come from the one crawled peer and were
    // never worked). Hidden, they pass through.
    void setShowPeers(bool show);

    QLineEdit* edtKey = nullptr;
    QCheckBox* chkAll = nullptr;
    QCheckBox* chkRow[4] = {}; // chkRed, chkBlue, chkCap, chkCrown
    QCheckBox* chkGrade[TRank::Count] = {};
    QLabel* imgGrade[TRank::Count] = {};
    QCheckBox* chkVip = nullptr;
    QCheckBox* chkVipLevel[TVipGrade::Count] = {};
    QLabel* imgVip[TVipGrade::Count] = {};
    QLineEdit* edtWare = nullptr;
    QDateEdit* dtpFromDate = nullptr;
    QDateEdit* dtpEndDate = nullptr;
    QLineEdit* edtCashFrom = nullptr;
    QLineEdit* edtCashEnd = nullptr;
    QCheckBox* chkOnline = nullptr;
    QSpinBox* spnPeers = nullptr;           // "至少从%d个同行购买", 0: no bound
    QCheckBox* chkNeverContacted = nullptr; // "从未联系"
    QCheckBox* chkNotContacted = nullptr;   // "超过%d天未联系", the days in spnDays
    QSpinBox* spnDays = nullptr;
    QCheckBox* chkExcludeFlagged = nullptr;  // "排除勿扰"
    QCheckBox* chkExcludeNegative = nullptr; // "排除给过差评的买家"
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Confirm();
    void SetRow(int row, bool on);

    QList<QWidget*> FPeerRow;
    TCustSearch FCustSearch;
};
