#pragma once

#include "core/records.h"
#include "ui/basewin.h"

class QComboBox;
class QPushButton;
class TSWUniDriver;

// The class chooser: "未分类" and the saved peers' classes; a new class can be created here.
class TFmShopClass : public TWnd {
    Q_OBJECT
public:
    TFmShopClass(TSWUniDriver* db, QWidget* owner = nullptr);
    ~TFmShopClass() override;

    // Shows the dialog modally; whether the user confirmed a class.
    bool ShowMoal();
    const TClassRec& ClassRec() const { return FClassRec; }
    bool NewClass() const { return FNewClass; }
    // A class new in the chooser is not stored here: ClassRec() names it, with classId
    // ClassIds::NothingChosen, for the save that creates it in its own transaction.
    void SetCreateLater(bool later) { FCreateLater = later; }

    QComboBox* cbbClass = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void NewClassClicked();
    void OkClicked();

    TClassRec FClassRec;
    TSWUniDriver* FDb = nullptr;
    bool FNewClass = false;
    bool FCreateLater = false;
};

// Runs the chooser owned by `owner`: true with `chosen` set when the user confirmed a class;
// `newClass` tells whether a class was created in it (also when cancelled afterwards). With
// createLater a new class is only named (see TFmShopClass::SetCreateLater).
bool ChooseShopClass(QWidget* owner, TSWUniDriver* db, TClassRec& chosen, bool& newClass,
                     bool createLater = false);
