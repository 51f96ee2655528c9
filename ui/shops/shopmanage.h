#pragma once

#include "core/records.h"
#include "ui/listscreen.h"

#include <QList>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TClassPanel;
class TDBGridEh;
class TLinkLabel;
class TSMImgBtn;
class TShopHarvestBar;
class TShopManageObj;
class TSWUniDriver;
class TWWOnlineThread;

// The saved peers: a panel of class buttons lists a class's peers; the user filters, ticks,
// deletes, moves and exports them, opens a peer's page, views its details, hands it to the
// customer search, and adds, renames and deletes classes. The online-status refresher marks
// the sellers that are online.
class TFamShopManage : public QWidget {
    Q_OBJECT
public:
    using enum ListScreen::TBusy;

    TFamShopManage(TSWUniDriver* db, QWidget* parent = nullptr);
    // Ends the refresher and waits for it before the model it watches goes.
    ~TFamShopManage() override;

    int State() const { return FState; }
    const TClassRec& ListedClass() const { return FListed; }
    TShopManageObj* Model() const { return FShopManageObj.get(); }
    TWWOnlineThread* Refresher() const { return FWWStateThread; }
    // The class buttons from the top: "全部同行", the classes, "未分类".
    QList<TSMImgBtn*> ClassButtons() const;
    TSMImgBtn* ClassButton(int classId) const;
    // The button of the listed class.
    TSMImgBtn* SelectedClassButton() const;

    QLabel* lblOperate = nullptr;
    QLineEdit* edtKey = nullptr;
    QLabel* imgInput = nullptr;
    TSMImgBtn* imgFilter = nullptr;
    TLinkLabel* lblSuper = nullptr;
    TClassPanel* pnlClass = nullptr;
    TDBGridEh* DBGridEh = nullptr;
    QPushButton* btnMoveClass = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnCustomer = nullptr;
    QPushButton* btnExport = nullptr;
    TShopHarvestBar* HarvestBar = nullptr; // "更新同行客户" with its pause and stop
    QMenu* pmSys = nullptr;
    QAction* nNetShop = nullptr;
    QAction* nCustomer = nullptr;
    QAction* nDelete = nullptr;
    QAction* nMoveClass = nullptr;

public Q_SLOTS:
    // Peers were saved into a class elsewhere: the listing is read again when it shows that
    // class (or all peers), at once when idle, else when the page next becomes idle.
    void ClassSaved(int32_t classId);
    // A class was created elsewhere.
    void RebuildClassPanel();
    // Lists a class's peers (null: no class).
    void OnClassClick(TSMImgBtn* button);
    void QuickFilter();
    void SuperFilter();
    void DeleteTicked();
    void DeleteCurrent();
    void MoveTicked();
    void MoveCurrent();
    void ExportTicked();
    void FindCustomersClicked();
    void OpenShopPage();
    void ShowDetails();

Q_SIGNALS:
    void FindCustomers(const TShop& shop);
    // The harvest saved customers into this class (or created it).
    void CustomersSaved(int32_t classId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUIState(ListScreen::TBusy state);
    // A user action while a handler lets events run is kept for afterwards.
    bool Deferred(void (TFamShopManage::*action)());
    void TickRow(int row);
    void TickAll(bool tickAll);
    bool ChooseClass(TClassRec& chosen);
    // The class to move to, asked in the chooser; false when cancelled or unchanged.
    bool ChooseMoveTarget(TClassRec& chosen);
    int ViewRows() const;
    // After rows left or a filter: the listed class's caption counts the rows it holds now,
    // and the tick-all title is ticked only when every row shown is.
    void ShowRowFigures();
    void ShowTickFigures();
    // The ticked peers' seller ids, else every listed one's.
    QVector<int64_t> HarvestPeers() const;

    TSWUniDriver* FDb = nullptr;
    TShopSearch FShopSearch;
    TClassRec FListed{-2, QString(), 0};
    std::unique_ptr<TShopManageObj> FShopManageObj;
    TWWOnlineThread* FWWStateThread = nullptr; // owned; ended and freed before the model
    ListScreen::THandlerGuard FGuard;
    ListScreen::TBusy FState = Idle;
    bool FRefresherWasRunning = false;
    ListScreen::TReloadOnSave FReloadOnSave{this, [this] { return FState == Idle; },
                                            [this] {
                                                if (TSMImgBtn* b = ClassButton(FListed.classId))
                                                    OnClassClick(b);
                                            }};
};
