#pragma once

#include "core/records.h"
#include "ui/basewin.h"

#include <QVector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The one dialog where a full set of shop criteria is edited. Mode 0 starts a marketplace
// search (a category is required), 1 filters the found shops (category kept), 2 filters the
// saved peers of a class. Set filterClass (mode 2), then option, then shopSearch.
class TFmShopSuperSearch : public TWnd {
    Q_OBJECT
public:
    explicit TFmShopSuperSearch(QWidget* owner = nullptr);
    ~TFmShopSuperSearch() override;

    void SetFilterClass(const QString& name) { FFilterClass = name; }
    const QString& FilterClass() const { return FFilterClass; }
    void SetOption(int16_t option);
    int16_t Option() const { return FOption; }
    void SetShopSearch(const TShopSearch& search);
    const TShopSearch& ShopSearch() const { return FShopSearch; }

    QLineEdit* edtKey = nullptr;
    QCheckBox* chkWare = nullptr;
    QCheckBox* chkShopName = nullptr;
    QCheckBox* chkShopKeeper = nullptr;
    QComboBox* cbbClass = nullptr;
    QLineEdit* edtArea = nullptr;
    QCheckBox* chkOnLine = nullptr;
    QCheckBox* chkRed = nullptr;
    QCheckBox* chkBlue = nullptr;
    QCheckBox* chkCap = nullptr;
    QCheckBox* chkCrown = nullptr;
    QCheckBox* chkAll = nullptr;
    QCheckBox* chkIsMall = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    // chkRed1 .. chkRed5, chkBlue1 .. chkCrown5: grade k (1..20) at k - 1.
    QVector<QCheckBox*> chkGrades;

private:
    void BuildControls();
    void LoadGradeImages(const QVector<QLabel*>& images, QLabel* mall);
    bool ValidateCriteria();
    void Confirm();

    int16_t FOption = 0;
    QString FFilterClass;
    TShopSearch FShopSearch;
};
