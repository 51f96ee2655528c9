/*
 * Supplies the callbacks through which the main window creates its two areas and opens its
 * dialogs. The area functions wire window and frame in both directions: tab requests go in, while
 * page changes, finished work and customer searches come out. The areas don't know each other, so
 * what one wants from the other passes through the window's signals. Callbacks that need the
 * session hold a guarded pointer and do nothing once it has gone.
 */
#include "ui/main/mainparts.h"

#include "core/swglobal.h"
#include "store/swunidriver.h"
#include "ui/account/about.h"
#include "ui/account/altpass.h"
#include "ui/account/feedback.h"
#include "ui/account/restorebackup.h"
#include "ui/customers/custindex.h"
#include "ui/desknotify.h"
#include "ui/shops/harvestscheduledlg.h"
#include "ui/shops/harvestscheduler.h"
#include "ui/shops/shopharvest.h"
#include "ui/shops/shopindex.h"
#include "ui/shops/shopmanage.h"
#include "ui/uisystem.h"

#include <QPointer>

namespace {

TMainArea PeersArea(TSWGlobal& session, TFmMain* window, QWidget* parent) {
    auto* frame = new TFamShopIndex(session.Get<TSWUniDriver>(TSWGlobal::DB), parent);
    QObject::connect(window, &TFmMain::ShopTab, frame, &TFamShopIndex::ShowTab);
    // This goes to the window and not straight to the customers area, which may not exist yet:
    // TFmMain::FindCustomers creates it on demand.
    QObject::connect(frame, &TFamShopIndex::FindCustomers, window, &TFmMain::FindCustomers);
    QObject::connect(frame, &TFamShopIndex::CustomersSaved, window, &TFmMain::CustomersSaved);
    QObject::connect(frame, &TFamShopIndex::TabIndexChanged, window, &TFmMain::AreaPageChanged);
    // The scheduled harvest runs on the saved-peer page while the program runs; a time missed
    // while it was closed runs once the main window has opened.
    auto* scheduler = new THarvestScheduler(
        session.Get<TSWUniDriver>(TSWGlobal::DB),
        [frame] { return frame->EnsureManage()->HarvestBar; }, {}, frame);
    // The window asks for the daily backup by itself only at its first showing. A due harvest asks
    // again, which covers a program left open for days.
    QObject::connect(scheduler, &THarvestScheduler::RunDue, window, &TFmMain::StartDailyBackup);
    // The window creates this area while it is being built and emits Opened later from the event
    // loop, so the connection is in place in time.
    QObject::connect(window, &TFmMain::Opened, scheduler, &THarvestScheduler::Check);
    scheduler->Start();
    QObject::connect(frame->EnsureManage()->HarvestBar, &TShopHarvestBar::RunEnded, window,
                     [window](const THarvestSummary& s) {
                         window->Notifier()->Notify(
                             TDeskNotifier::HarvestDone,
                             (s.stopped ? QStringLiteral("更新同行客户已停止：新客户%1个")
                                        : QStringLiteral("更新同行客户完成：新客户%1个"))
                                 .arg(s.newBuyers));
                     });
    QObject::connect(frame, &TFamShopIndex::SearchEnded, window, [window](int found) {
        window->Notifier()->Notify(TDeskNotifier::PeerSearchDone,
                                   QStringLiteral("查找同行完成：共找到%1个同行").arg(found));
    });
    // The function holds the bare frame pointer, so it may be called only while the frame lives.
    return {frame, [frame] { return frame->TabIndex(); }};
}

TMainArea CustomersArea(TSWGlobal& session, TFmMain* window, QWidget* parent) {
    auto* frame =
        new TFamCustomerIndex(parent, session.Get<TSWUniDriver>(TSWGlobal::DB), session.Web());
    QObject::connect(window, &TFmMain::CustTab, frame, &TFamCustomerIndex::ShowTab);
    // When this area is created for such a search, the connection is made here before the window
    // emits the signal, so the first search is not lost.
    QObject::connect(window, &TFmMain::FindCustomersInArea, frame,
                     [frame](const TShop& shop) { frame->FindCustomers(shop, true); });
    QObject::connect(frame, &TFamCustomerIndex::TabIndexChanged, window, &TFmMain::AreaPageChanged);
    QObject::connect(window, &TFmMain::CustomersSaved, frame, &TFamCustomerIndex::CustomersSaved);
    QObject::connect(frame, &TFamCustomerIndex::CrawlEnded, window,
                     [window](const TShop& shop, int found) {
                         window->Notifier()->Notify(
                             TDeskNotifier::CustomerCrawlDone,
                             QStringLiteral("同行\"%1\"的客户搜索完毕，共找到%2个同行客户")
                                 .arg(shop.taobaoID)
                                 .arg(found));
                     });
    return {frame, [frame] { return frame->TabIndex(); }};
}

} // namespace

TMainParts ProgramMainParts(TSWGlobal& session) {
    TMainParts parts;
    // The callbacks are stored in the window and may be called after the session has been
    // destroyed; the pointer is null by then.
    QPointer<TSWGlobal> owner = &session;
    parts.createArea = [owner](int area, TFmMain* window, QWidget* parent) -> TMainArea {
        if (owner == nullptr)
            return {};
        // Area 0 is the peers area and any other number gives the customers area; the window
        // passes only 0 and 1.
        return area == 0 ? PeersArea(*owner, window, parent)
                         : CustomersArea(*owner, window, parent);
    };
    parts.changePassword = [owner](QWidget* parent) {
        // The result goes on to TSessionWatch::Resume through TFmMain::ChangePassword; without a
        // session it is false.
        if (owner == nullptr)
            return false;
        TFmAltPass dialog(*owner, parent);
        return dialog.ShowModal();
    };
    parts.showAbout = [](QWidget* parent) {
        TFmAbout dialog(parent);
        dialog.ShowModal();
    };
    parts.showFeedback = [owner](QWidget* parent) {
        if (owner == nullptr)
            return;
        TFmFeedBack dialog(*owner, parent);
        dialog.ShowModal();
    };
    parts.editSchedule = [owner](QWidget* parent) {
        if (owner == nullptr)
            return;
        TFmHarvestSchedule dialog(owner->Get<TSWUniDriver>(TSWGlobal::DB), parent);
        dialog.ShowModal();
    };
    parts.restoreBackup = [owner](QWidget* parent) {
        if (owner == nullptr)
            return;
        // The harvest writes through the connection the restore closes.
        const auto* window = qobject_cast<TFmMain*>(parent);
        // The cast gives null when the parent is not the main window. Then, or when there is no
        // manage page, there is no harvest bar to ask and the dialog opens directly.
        const auto* peers =
            window != nullptr ? qobject_cast<TFamShopIndex*>(window->AreaFrame(0)) : nullptr;
        if (peers != nullptr && peers->ManageFrame() != nullptr &&
            peers->ManageFrame()->HarvestBar->Running()) {
            TSWSystem::MessageBox(QStringLiteral("正在更新同行客户，请先停止后再恢复备份。"),
                                  TSWSystem::MB_ICONWARNING);
            // Returning before the dialog exists leaves the connection open for the running
            // harvest.
            return;
        }
        TFmRestoreBackup dialog(*owner, parent);
        dialog.ShowModal();
    };
    return parts;
}
