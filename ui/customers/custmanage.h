#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "ui/listscreen.h"
#include "web/endpoints.h"

#include <QFrame>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;
class TClassPanel;
class TCustomerManageObj;
class TDBGridEh;
class TLinkLabel;
class TSMImgBtn;
class TSWUniDriver;
class TWWOnlineThread;

// The management page of the customer function: the classes as buttons on the left, the
// saved customers of the class chosen with their trades, quick and advanced filters, ticks,
// move, delete, export and the links.
class TFamCustomerManage : public QFrame {
    Q_OBJECT
public:
    using enum ListScreen::TBusy;
    static inline const QString Hint = QStringLiteral("请输入同行店铺掌柜名");

    explicit TFamCustomerManage(QWidget* parent = nullptr, TSWUniDriver* db = nullptr,
                                const TWebSettings& web = CurrentWebSettings());
    ~TFamCustomerManage() override;

    int UIState() const { return FState; }
    const TClassRec& CurrentClass() const { return FCurClass; }
    TCustomerManageObj* Model() const { return FCustManageObj.get(); }
    TWWOnlineThread* Refresher() const { return FWWStateThread.get(); }
    // The class buttons in panel order.
    QList<TSMImgBtn*> ClassButtons() const;
    TSMImgBtn* ClassButton(int32_t classId) const;

    QFrame* pnlTop = nullptr;
    TDBGridEh* DBGridCust = nullptr;
    TDBGridEh* DBGridTrade = nullptr;
    QLabel* imgInput = nullptr;
    QPushButton* btnTalkWith = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnMoveClass = nullptr;
    QPushButton* btnStats = nullptr; // "统计": the statistics of the customers shown
    QPushButton* btnNext = nullptr;  // "联系下一个"
    QLineEdit* edtKey = nullptr;
    TSMImgBtn* imgFilter = nullptr;
    TLinkLabel* lblSuper = nullptr;
    QLabel* lblOperate = nullptr;
    TClassPanel* pnlClass = nullptr;
    QLabel* Label1 = nullptr;
    QMenu* pmSys = nullptr;
    QAction* nLinkCust = nullptr;
    QAction* nTalk = nullptr;
    QAction* nFlag = nullptr;         // "勿扰" of the current buyer (checked when set)
    QAction* nFlagTicked = nullptr;   // "已选客户设为勿扰"
    QAction* nUnflagTicked = nullptr; // "已选客户取消勿扰"
    QAction* nNote = nullptr;         // "编辑备注"
    QMenu* pmDetail = nullptr;
    QAction* nNetWare = nullptr;

public Q_SLOTS:
    // Customers were saved into or moved out of a class elsewhere: the class shown is read
    // again when it is that class (or all), once the saver's handler and any own action of
    // this page are over.
    void ClassSaved(int32_t classId);
    // A class was created elsewhere.
    void RebuildClassPanel();
    // Loads a class button's customers; null loads the empty view.
    void LoadClass(TSMImgBtn* button);
    void QuickFilter(); // imgFilter, or Enter in the entry
    void SuperFilter(); // lblSuper
    void TalkClicked();
    void LinkCustClicked();
    void NetWareClicked();
    void DeleteClicked();
    void MoveClicked();
    void ExportClicked();
    void StatsClicked();
    // Opens the chat with the next ticked buyer in the grid's order that is neither flagged
    // nor contacted today, and makes it the current row.
    void ContactNextClicked();
    void FlagClicked(bool on);
    void FlagTicked(bool on);
    void NoteClicked();
    void ToggleRow(int row);
    void TickTitleClicked(bool tickAll);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUIState(ListScreen::TBusy state);
    bool Empty() const;
    void RunFilter(bool byKey);
    // After a delete or a move: the class captions and the tick-all title follow the rows.
    void ShowRowFigures();
    bool Deferred(void (TFamCustomerManage::*action)());

    TSWUniDriver* FDb = nullptr;
    TWebSettings FWeb;
    std::unique_ptr<TCustomerManageObj> FCustManageObj;
    std::unique_ptr<TWWOnlineThread> FWWStateThread;
    TCustSearch FCustFilter;
    TClassRec FCurClass{ClassIds::NothingChosen, QString(), 0};
    ListScreen::TBusy FState = Idle;
    bool FBuffed = false;
    // Inside a handler that lets events run, the load waits for it (LoadClass defers).
    ListScreen::TReloadOnSave FReloadOnSave{this, [this] { return FState == Idle; },
                                            [this] {
                                                if (TSMImgBtn* b = ClassButton(FCurClass.classId))
                                                    LoadClass(b);
                                            }};
    ListScreen::THandlerGuard FGuard;
};
