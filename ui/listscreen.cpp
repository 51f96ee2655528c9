#include "ui/listscreen.h"

#include "core/swglobal.h"
#include "store/swdataset.h"
#include "ui/classpanel.h"
#include "ui/dbgrideh.h"
#include "ui/sysresobj.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

namespace ListScreen {

const TSystemResObj& Res() {
    if (SWGlobal != nullptr)
        if (auto* res = SWGlobal->Get<TSystemResObj>(TSWGlobal::SysRes))
            return *res;
    // Freed with the application, after every screen and before the picture system goes.
    static QPointer<TSystemResObj> own;
    // The pointer clears itself when the application object deletes the set, so a later call
    // builds a new one.
    if (own.isNull()) {
        own = new TSystemResObj;
        own->setParent(QCoreApplication::instance());
    }
    return *own;
}

namespace {

// The column keeps the addresses of image lists inside res, so the image set must outlive the
// grid.
TGridColumn GridColumn(const TListColumn& c, const TSystemResObj& res) {
    TGridColumn g{c.field, c.title, c.width};
    g.Kind = c.kind;
    switch (c.kind) {
    case TColumnKind::Tick:
        g.Images = &res.CheckState();
        g.Alignment = Qt::AlignCenter;
        break;
    case TColumnKind::Count:
        g.Alignment = Qt::AlignRight | Qt::AlignVCenter;
        break;
    case TColumnKind::ShopGrade:
        g.Images = &res.ShopCredit();
        g.Alignment = Qt::AlignCenter;
        break;
    case TColumnKind::BuyerGrade:
        g.Images = &res.CustCredit();
        break;
    case TColumnKind::Online:
        g.Images = &res.WWState();
        g.Alignment = Qt::AlignCenter;
        break;
    case TColumnKind::Vip:
        g.Images = &res.VipGrad();
        g.Alignment = Qt::AlignCenter;
        break;
    case TColumnKind::Text:
        break;
    }
    return g;
}

QList<TGridColumn> GridColumns(const TListColumns& columns) {
    const TSystemResObj& res = Res();
    QList<TGridColumn> grid;
    for (const TListColumn& c : columns)
        grid.append(GridColumn(c, res));
    return grid;
}

QElapsedTimer LastRepaint;

void Repainted() {
    // The clock restarts before events run: a handler started from there that asks RepaintDue is
    // told no until the interval has passed again.
    LastRepaint.start();
    LetEventsRun();
}

} // namespace

void SetupGrid(TDBGridEh* grid, const TListColumns& columns) {
    grid->SetColumns(GridColumns(columns));
    for (const TListColumn& c : columns)
        if (c.kind == TColumnKind::Tick)
            grid->SetTickField(c.field, &Res().CheckState());
}

void SetupDetail(TDBGridEh* grid, const TListColumns& columns, int height) {
    grid->DetailGrid()->SetColumns(GridColumns(columns));
    grid->SetDetailHeight(height);
}

void LetEventsRun() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool RepaintDue() {
    // The first call finds no valid time and answers yes; after that 39 ms is too soon and 40 ms
    // is enough.
    return !LastRepaint.isValid() || LastRepaint.elapsed() >= RepaintIntervalMs;
}

void ShowOperate(QLabel* label, const QString& text) {
    label->setText(text);
    label->repaint();
    Repainted();
}

void ShowProgress(QLabel* label, const QString& text) {
    label->setText(text);
    if (!RepaintDue())
        return;
    // The events paint the label with the grids, after their pending layouts: a repaint of
    // the label first would paint the grids twice.
    Repainted();
}

void LetEventsRunSoon() {
    if (RepaintDue())
        Repainted();
}

TKeepCurrentRow::TKeepCurrentRow(TSWDataSet* data) : FData(data), FRow(data->RecNo()) {}

TKeepCurrentRow::~TKeepCurrentRow() {
    // A negative row counts as 0: starting from -1, three appended rows leave row 0 current. A row
    // past the end is not restored.
    const int row = qMax(0, FRow);
    if (FData->Active() && FData->RecNo() != row && row < FData->RecordCount())
        FData->MoveTo(row);
}

bool THandlerGuard::Defer(std::function<void()> action) {
    if (FDepth == 0)
        return false;
    FPending.append(std::move(action));
    return true;
}

THandlerGuard::TScope::~TScope() {
    // Scopes may nest; only the one that brings the depth back to 0 hands the kept actions over.
    if (--FGuard.FDepth > 0 || FGuard.FPending.isEmpty())
        return;
    // Run after the handler has returned to the event loop.
    QList<std::function<void()>> pending;
    pending.swap(FGuard.FPending);
    QPointer<QWidget> owner(FOwner);
    QTimer::singleShot(0, FOwner, [owner, pending] {
        for (const auto& action : pending) {
            // An action may delete the page, so the owner is tested before each one.
            if (owner.isNull())
                return;
            action();
        }
    });
}

TReloadOnSave::TReloadOnSave(QObject* page, std::function<bool()> idle,
                             std::function<void()> reload)
    : FPage(page), FIdle(std::move(idle)), FReload(std::move(reload)) {}

void TReloadOnSave::Saved(int32_t shown, int32_t changed) {
    // With class 5 shown, a save into 7 is ignored. FDue folds several reports into one reload.
    if (shown == ClassIds::NothingChosen || (shown != ClassIds::All && shown != changed) || FDue)
        return;
    FDue = true;
    QMetaObject::invokeMethod(
        FPage, [this] { RunIfDue(); }, Qt::QueuedConnection);
}

void TReloadOnSave::PageIdle() {
    if (FDue)
        QMetaObject::invokeMethod(
            FPage, [this] { RunIfDue(); }, Qt::QueuedConnection);
}

void TReloadOnSave::RunIfDue() {
    if (!FDue || !FIdle())
        return; // PageIdle asks again
    // Cleared before the reload, so that a save reported while it runs asks for another.
    FDue = false;
    FReload();
}

void InstallKeys(QWidget* page, const TListKeys& keys) {
    const auto add = [page](const char* name, const QKeySequence& key,
                            const std::function<void()>& action) {
        if (!action)
            return;
        auto* shortcut = new QShortcut(key, page);
        shortcut->setObjectName(QString::fromLatin1(name));
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, page, action);
    };
    add("keyFilter", QKeySequence(Qt::CTRL | Qt::Key_F), keys.filter);
    add("keyTickAll", QKeySequence(Qt::CTRL | Qt::Key_A), keys.tickAll);
    add("keyDelete", QKeySequence(Qt::Key_Delete), keys.deleteTicked);
    add("keyReload", QKeySequence(Qt::Key_F5), keys.reload);
    add("keyStop", QKeySequence(Qt::Key_Escape), keys.stop);
}

void TickAllRows(TDBGridEh* grid) {
    if (grid == nullptr || !grid->horizontalHeader()->sectionsClickable())
        return;
    grid->SetTitleImage(0);
    grid->ClickTickTitle();
}

QString WithKey(const QString& text, const QString& key) {
    return QStringLiteral("%1 (%2)").arg(text, key);
}

void ShowTickTitle(TDBGridEh* grid, int ticked, int shown) {
    grid->SetTitleImage(ticked > 0 && ticked == shown ? 1 : 0);
}

void ShowRowFigures(TClassPanel* panel, int classRows, TDBGridEh* grid, int ticked, int shown) {
    panel->Recount();
    panel->ShowCount(panel->Listed(), classRows);
    ShowTickTitle(grid, ticked, shown);
}

} // namespace ListScreen
