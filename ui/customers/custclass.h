#pragma once

#include "core/records.h"
#include "ui/basewin.h"

class QComboBox;
class QLabel;
class QPushButton;
class TSWUniDriver;

// The class chooser: the user picks the class to save or move customers into, and may create
// a new one on the spot. "未分类" (id 0) is always the first item.
class TFmCustClass : public TWnd {
    Q_OBJECT
public:
    // db: the account database; the session's when null.
    explicit TFmCustClass(QWidget* owner = nullptr, TSWUniDriver* db = nullptr);
    ~TFmCustClass() override;

    // The class the customers are in now (shown as "原有分类：<name>").
    void SetCurClass(const TClassRec& current);
    const TClassRec& ClassRec() const { return FClassRec; }
    bool NewClass() const { return FNewClass; }
    // A class new in the chooser is not stored here: ClassRec() names it, with classId
    // ClassIds::NothingChosen, for the save that creates it in its own transaction.
    void SetCreateLater(bool later) { FCreateLater = later; }
    // True when the user confirmed a class.
    bool ShowMoal() { return ShowModal(); }

    QComboBox* cbbClass = nullptr;
    QLabel* lblOldClass = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void NewClicked();
    void OkClicked();
    void AddItem(const TClassObj& cls);

    TSWUniDriver* FDb = nullptr;
    TClassRec FClassRec;
    bool FNewClass = false;
    bool FCreateLater = false;
};

// Runs the chooser: true with `chosen` when the user confirmed a class. `newClass` tells
// whether a class was created, also when the user then cancelled. With createLater a new class
// is only named (see TFmCustClass::SetCreateLater).
bool ChooseCustClass(QWidget* owner, const TClassRec& current, TClassRec& chosen, bool& newClass,
                     TSWUniDriver* db = nullptr, bool createLater = false);
