#pragma once

#include "core/records.h"
#include "store/classstore.h"
#include "ui/smimgbtn.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>

class QAction;
class QMenu;
class TSWUniDriver;

// The texts in which the peers' and the customers' panels differ.
struct TClassPanelTexts {
    QString allName;        // the button of every saved row ("全部同行", "全部买家")
    QString deleteQuestion; // %1 a line break, %2 the class name
};

// The class buttons on the left of a management page: "全部…" (-1), the user's classes in
// showIndex order, "未分类" (0); its menu adds, renames and deletes classes. The page lists
// a class when its button is clicked and says which class it lists: that button alone shows
// pressed (a press by itself changes nothing), with the count in its caption.
class TClassPanel : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int ButtonHeight = 30;
    static constexpr int PanelWidth = 150;

    TClassPanel(TSWUniDriver* db, TClassStore::TKind kind, const TClassPanelTexts& texts,
                QWidget* parent = nullptr);
    ~TClassPanel() override;

    // The buttons from the top.
    QList<TSMImgBtn*> Buttons() const;
    TSMImgBtn* Button(int32_t classId) const;
    // The class a button stands for; NothingChosen for null or a stranger.
    TClassRec ClassOf(const TSMImgBtn* button) const;
    // The button of the listed class, null when none is listed.
    TSMImgBtn* PressedButton() const { return Button(FListed); }
    int32_t Listed() const { return FListed; }

    // The class the page lists from now on (NothingChosen: none).
    void SetListed(int32_t classId);
    // A class's caption: its name, followed by "(count)" when count >= 0.
    void ShowCount(int32_t classId, int count);
    // After rows were deleted or moved: every caption that carries a count reads it again
    // from the database (a caption whose count cannot be read loses it).
    void Recount();

    QMenu* pmClass = nullptr;
    QAction* nNewClass = nullptr;
    QAction* nModClass = nullptr;
    QAction* nDelClass = nullptr;

public Q_SLOTS:
    // Reads the classes again; the listed class stays pressed.
    void Rebuild();
    // The menu at a point of the button box: renaming and deleting only over a user class (or,
    // off the buttons, with a user class listed).
    void ShowMenu(const QPoint& boxPos);
    // The menu's actions; rename and delete act on the menu's class, else the listed one.
    void NewClass();
    void ModClass();
    void DelClass();

Q_SIGNALS:
    void ClassClicked(TSMImgBtn* button);
    void ClassRenamed(int32_t classId, const QString& name);
    // The class and its rows' move to "未分类" are done.
    void ClassDeleted(int32_t classId);

private:
    class TClassButton;

    TClassButton* AddButton(const TClassRec& rec, int at = -1);
    void PlaceButtons();
    TClassButton* Find(int32_t classId) const;
    TClassButton* MenuClass() const;

    TSWUniDriver* FDb = nullptr;
    TClassStore::TKind FKind;
    TClassPanelTexts FTexts;
    QWidget* FBox = nullptr;
    QList<TClassButton*> FButtons;
    QPointer<TSMImgBtn> FMenuButton;
    int32_t FListed = ClassIds::NothingChosen;
    QHash<int32_t, int> FCounts; // the counts the captions show, by classId
};

// Asks for a new class's name and adds it after the last class; true with `added` filled in.
// An empty name or one taken (letter case ignored) is refused with a message. With
// createLater the name is only checked: `added` names the class, with classId
// ClassIds::NothingChosen, for the save that creates it in its own transaction.
bool AskNewClass(TSWUniDriver* db, TClassStore::TKind kind, const QString& caption,
                 const QString& prompt, TClassRec& added, bool createLater = false);
