#include "ui/customers/custscreen.h"

#include "core/swglobal.h"
#include "store/swunidriver.h"
#include "ui/dbgrideh.h"
#include "ui/sysresobj.h"
#include "ui/uiseams.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace CustScreen {

TSWUniDriver* SessionDb() {
    return SWGlobal ? SWGlobal->Get<TSWUniDriver>(TSWGlobal::DB) : nullptr;
}

const TSystemResObj& Res() {
    if (SWGlobal) {
        if (auto* res = SWGlobal->Get<TSystemResObj>(TSWGlobal::SysRes))
            return *res;
    }
    // Freed with the application, after every screen.
    static QPointer<TSystemResObj> own;
    if (own.isNull()) {
        own = new TSystemResObj();
        own->setParent(qApp);
    }
    return *own;
}

void SetupCustomerGrid(TDBGridEh* grid, const QStringList& tradeFields) {
    const TSystemResObj& res = Res();
    grid->SetColumns(
        {{QStringLiteral("check"), QStringLiteral("选择"), 44, &res.CheckState(), Qt::AlignCenter},
         {QStringLiteral("taobaoID"), QStringLiteral("买家会员名"), 150},
         {QStringLiteral("creditGrade"), QStringLiteral("信用级别"), 100, &res.CustCredit()},
         {QStringLiteral("online"), QStringLiteral("旺旺在线"), 70, &res.WWState(),
          Qt::AlignCenter},
         {QStringLiteral("vipGrade"), QStringLiteral("成长等级"), 70, &res.VipGrad(),
          Qt::AlignCenter},
         {QStringLiteral("rateTime"), QStringLiteral("最后购买时间"), 140}});
    grid->SetTickField(QStringLiteral("check"), &res.CheckState());
    QList<TGridColumn> trade;
    const int widths[] = {320, 90, 130, 120};
    for (int i = 0; i < tradeFields.size(); ++i)
        trade.append({tradeFields.at(i), QString(), widths[qMin(i, 3)]});
    grid->DetailGrid()->SetColumns(trade);
    grid->SetDetailHeight(70);
}

void LetEventsRun() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace {
QElapsedTimer LastRepaint;
} // namespace

bool OperateDue() {
    return !LastRepaint.isValid() || LastRepaint.elapsed() >= 40;
}

void ShowOperate(QLabel* label, const QString& text, bool force) {
    label->setText(text);
    if (!force && !OperateDue())
        return;
    LastRepaint.start();
    label->repaint();
    LetEventsRun();
}

bool OpenLink(const QString& url) {
    return TSWSystem::OpenBrowsableUrl(url);
}

bool THandlerGuard::Defer(std::function<void()> action) {
    if (FDepth == 0)
        return false;
    FPending.append(std::move(action));
    return true;
}

THandlerGuard::TScope::~TScope() {
    if (--FGuard.FDepth > 0 || FGuard.FPending.isEmpty())
        return;
    // Run after the handler has returned to the event loop.
    QList<std::function<void()>> pending;
    pending.swap(FGuard.FPending);
    QPointer<QWidget> owner(FOwner);
    QTimer::singleShot(0, FOwner, [owner, pending] {
        for (const auto& action : pending) {
            if (owner.isNull())
                return;
            action();
        }
    });
}

} // namespace CustScreen
