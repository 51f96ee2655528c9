#pragma once

#include "core/records.h"
#include "ui/basewin.h"

#include <QList>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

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
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Confirm();
    void SetRow(int row, bool on);

    TCustSearch FCustSearch;
};
