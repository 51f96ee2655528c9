/*
 * Drives a THarvestObj from three buttons and shows its progress on the page's status line. A run
 * begins in StartClicked, which asks questions, or in StartScheduled, which asks none; both either
 * resume an unfinished run or go through StartNew. The harvest's signals then feed the status line
 * until Finished reaches Ended, which restores the buttons, writes the summary and may launch a
 * queued scheduled run. FQuiet, set at each start, decides whether Ended opens a box, and
 * FRunClass is the class named in CustomersSaved.
 */
#include "ui/shops/shopharvest.h"

#include "store/classstore.h"
#include "store/swunidriver.h"
#include "ui/listscreen.h"
#include "ui/uisystem.h"
#include "web/endpoints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <utility>

namespace {
const QString kResume = QStringLiteral("上次更新同行客户未完成（已完成%1/%2个同行），是否继续？");
const QString kNoPeers = QStringLiteral("请先选择要更新客户的同行！");
const QString kAskClass = QStringLiteral("新客户保存到客户类别：");
} // namespace

TShopHarvestBar::TShopHarvestBar(TSWUniDriver* db, QLabel* status, QWidget* parent)
    : QWidget(parent), FDb(db), FStatus(status), FIntoClass(QStringLiteral("新客户")) {
    setObjectName(QStringLiteral("TShopHarvestBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    btnHarvest = new QPushButton(QStringLiteral("更新同行客户"), this);
    btnHarvest->setObjectName(QStringLiteral("btnHarvest"));
    btnHarvest->setToolTip(QStringLiteral("找出已选同行（未选时为当前分类的全部同行）的新客户"));
    btnPause = new QPushButton(QStringLiteral("暂停"), this);
    btnPause->setObjectName(QStringLiteral("btnHarvestPause"));
    btnStop = new QPushButton(QStringLiteral("停止"), this);
    btnStop->setObjectName(QStringLiteral("btnHarvestStop"));
    row->addWidget(btnHarvest);
    row->addWidget(btnPause);
    row->addWidget(btnStop);
    connect(btnHarvest, &QPushButton::clicked, this, &TShopHarvestBar::StartClicked);
    connect(btnPause, &QPushButton::clicked, this, &TShopHarvestBar::PauseClicked);
    connect(btnStop, &QPushButton::clicked, this, &TShopHarvestBar::StopClicked);

    FHarvest = std::make_unique<THarvestObj>(db, CurrentWebSettings());
    // Without the global settings object the harvest keeps its own default pause.
    if (SWGlobal)
        FHarvest->SetPauseMs(SWGlobal->HarvestPauseMs());
    connect(FHarvest.get(), &THarvestObj::PeerStarted, this,
            [this](int index, int total, const TShop& shop) {
                ListScreen::ShowOperate(FStatus,
                                        QStringLiteral("正在更新第%1/%2个同行：%3，新客户%4个")
                                            .arg(index)
                                            .arg(total)
                                            .arg(shop.taobaoID)
                                            .arg(0));
            });
    connect(FHarvest.get(), &THarvestObj::PeerProgress, this,
            [this](int index, int total, const TShop& shop, int newBuyers) {
                ListScreen::ShowProgress(FStatus,
                                         QStringLiteral("正在更新第%1/%2个同行：%3，新客户%4个")
                                             .arg(index)
                                             .arg(total)
                                             .arg(shop.taobaoID)
                                             .arg(newBuyers));
            });
    connect(FHarvest.get(), &THarvestObj::NetFail, this, [this](int count) {
        ListScreen::ShowOperate(FStatus,
                                QStringLiteral("网络故障第%1次，正在重新连接...").arg(count));
    });
    connect(FHarvest.get(), &THarvestObj::PeerDone, this, [this](const THarvestPeerResult& r) {
        // Peers that brought nothing send no signal, which spares the customer pages a needless
        // refresh. Customers saved earlier count as well: 0 new buyers, 0 new trades and 2 already
        // saved still signal.
        if (r.newBuyers + r.newTrades + r.alreadySaved > 0)
            Q_EMIT CustomersSaved(FRunClass);
    });
    connect(FHarvest.get(), &THarvestObj::Finished, this, &TShopHarvestBar::Ended);
    ShowRunning(false);
}

TShopHarvestBar::~TShopHarvestBar() {
    // The page's status line may be gone already; the harvest then waits for its crawler.
    FHarvest->disconnect(this);
    FHarvest.reset();
}

void TShopHarvestBar::SetPauseMs(int ms) {
    FHarvest->SetPauseMs(ms);
}

bool TShopHarvestBar::Running() const {
    return FHarvest->Running();
}

void TShopHarvestBar::SetIdle(bool idle) {
    FIdle = idle;
    // Both conditions are needed: the page can become idle while a run is still going, and the
    // button must stay disabled then.
    btnHarvest->setEnabled(idle && !Running());
}

void TShopHarvestBar::ShowRunning(bool running) {
    btnHarvest->setVisible(!running);
    btnHarvest->setEnabled(!running && FIdle);
    btnPause->setVisible(running);
    btnStop->setVisible(running);
    // The caption is reset on each change, because a run stopped while paused would leave "继续" on
    // the button for the next one.
    btnPause->setText(QStringLiteral("暂停"));
}

void TShopHarvestBar::StartClicked() {
    if (Running() || !FIdle)
        return;
    // Taken before the question, so that no other program starts the run meanwhile; let go
    // when no run began.
    const THarvestLock::TTake take = FHarvest->Claim();
    if (take != THarvestLock::TTake::Taken) {
        TSWSystem::MessageBox(FHarvest->GetLastError(), take == THarvestLock::TTake::Busy
                                                            ? TSWSystem::MB_ICONWARNING
                                                            : TSWSystem::MB_ICONSTOP);
        return;
    }
    // The guard calls Release on every return below, including those after a successful start.
    const auto release = qScopeGuard([this] { FHarvest->Release(); });
    if (const auto pending = FHarvest->PendingRun()) {
        // The stored run lists the peers still to do, so the finished ones are the difference:
        // with 10 in total and 4 pending the question says 6/10.
        const int done = pending->total - static_cast<int>(pending->pending.size());
        const int answer =
            TSWSystem::MessageBox(kResume.arg(done).arg(pending->total),
                                  TSWSystem::MB_YESNOCANCEL | TSWSystem::MB_ICONQUESTION);
        if (answer == TSWSystem::IDCANCEL)
            return;
        // Yes resumes and ends here, whether or not the resume works. No falls through to the
        // questions for a new run.
        if (answer == TSWSystem::IDYES) {
            FQuiet = false;
            // A resumed run reports the class stored with it, not the name last typed into
            // FIntoClass.
            FRunClass = pending->intoClass;
            if (!FHarvest->Resume()) {
                TSWSystem::MessageBox(FHarvest->GetLastError(), TSWSystem::MB_ICONSTOP);
                return;
            }
            ShowRunning(true);
            Q_EMIT RunStarted();
            return;
        }
    }
    // Without a callback the list is empty and is refused like an empty selection.
    const QVector<int64_t> peers = FPeers ? FPeers() : QVector<int64_t>();
    if (peers.isEmpty()) {
        TSWSystem::MessageBox(kNoPeers, TSWSystem::MB_ICONWARNING);
        return;
    }
    // The question is prefilled with the class used last, or "新客户" before the first run.
    // FIntoClass itself changes in StartNew, once the class is known to exist, so a cancelled
    // question leaves it alone.
    QString name = FIntoClass;
    if (!TSWSystem::InputQuery(QStringLiteral("更新同行客户"), kAskClass, name))
        return;
    name = name.trimmed();
    if (name.isEmpty()) {
        TSWSystem::MessageBox(QStringLiteral("请输入客户类别名称！"), TSWSystem::MB_ICONWARNING);
        return;
    }
    FQuiet = false;
    StartNew(peers, name, false);
}

// A scheduled start may happen with nobody at the screen, where a modal box would block until
// answered; its refusals go to the status line instead.
void TShopHarvestBar::Refuse(const QString& text, int icon, bool quiet) {
    if (quiet)
        FStatus->setText(text);
    else
        TSWSystem::MessageBox(text, icon);
}

bool TShopHarvestBar::StartNew(const QVector<int64_t>& peers, const QString& intoClass,
                               bool quiet) {
    TClassStore classes(FDb, TClassStore::TKind::Customers);
    // Asked before EnsureClass, because afterwards the class exists in either case and a newly
    // created one could not be told apart.
    const bool existed = classes.FindClass(intoClass).has_value();
    const int32_t classId = classes.EnsureClass(intoClass).value_or(-1);
    if (classId < 0) {
        Refuse(QStringLiteral("创建客户类别失败！") + classes.GetLastError(),
               TSWSystem::MB_ICONSTOP, quiet);
        return false;
    }
    FIntoClass = intoClass;
    FRunClass = classId;
    // Sent before the harvest starts: the new class is already stored, so the customer pages need
    // to show it even if Start then fails.
    if (!existed)
        Q_EMIT CustomersSaved(classId);
    if (!FHarvest->Start(peers, classId, false)) {
        Refuse(FHarvest->GetLastError(), TSWSystem::MB_ICONSTOP, quiet);
        return false;
    }
    ShowRunning(true);
    Q_EMIT RunStarted();
    return true;
}

// Returns true for a resumed run as well, although the given peers are only queued at that point.
// If the resume fails, the call goes on to a new run over these peers.
bool TShopHarvestBar::StartScheduled(const QVector<int64_t>& peers, const QString& intoClass) {
    if (Running() || !FIdle)
        return false;
    FQuiet = true;
    const auto pending = FHarvest->PendingRun();
    if (pending && FHarvest->Resume()) {
        FRunClass = pending->intoClass;
        // Kept until Ended picks them up. An empty list queues nothing, and the resumed run then
        // ends like any other quiet one.
        FQueuedPeers = peers;
        FQueuedInto = intoClass;
        ShowRunning(true);
        Q_EMIT RunStarted();
        return true;
    }
    if (peers.isEmpty()) {
        Refuse(kNoPeers, TSWSystem::MB_ICONWARNING, true);
        return false;
    }
    return StartNew(peers, intoClass, true);
}

void TShopHarvestBar::PauseClicked() {
    if (!Running())
        return;
    // One button does both jobs, and the harvest's own state decides which, not the caption.
    if (FHarvest->Paused()) {
        FHarvest->Continue();
        btnPause->setText(QStringLiteral("暂停"));
    } else {
        FHarvest->Pause();
        btnPause->setText(QStringLiteral("继续"));
        ListScreen::ShowOperate(FStatus, QStringLiteral("更新同行客户已暂停"));
    }
}

void TShopHarvestBar::StopClicked() {
    if (!Running())
        return;
    // Both buttons stay disabled until Ended, so a harvest that needs time to stop gets no second
    // stop and no pause meanwhile.
    btnStop->setEnabled(false);
    btnPause->setEnabled(false);
    FHarvest->Stop();
}

void TShopHarvestBar::Ended(const THarvestSummary& s) {
    // Undoes what StopClicked did; ShowRunning changes only the visibility of these two buttons,
    // so without this they would come back disabled in the next run.
    btnStop->setEnabled(true);
    btnPause->setEnabled(true);
    ShowRunning(false);
    QString text;
    if (s.stopped)
        text = QStringLiteral("更新同行客户已停止，已完成%1/%2个同行，新客户%3个，下次可继续。")
                   .arg(s.done)
                   .arg(s.peers)
                   .arg(s.newBuyers);
    else
        text = QStringLiteral("更新同行客户完成：共%1个同行，新客户%2个，新交易%3笔")
                   .arg(s.peers)
                   .arg(s.newBuyers)
                   .arg(s.newTrades);
    if (s.alreadySaved > 0)
        text += QStringLiteral("，%1个客户已收藏过，留在原类别").arg(s.alreadySaved);
    if (s.failed > 0)
        text += QStringLiteral("，%1个同行更新失败，下次可继续").arg(s.failed);
    FStatus->setText(text);
    // Sent before the queue is looked at, so the page can update its idle state before the queued
    // start checks it.
    Q_EMIT RunEnded(s);
    if (!FQueuedPeers.isEmpty()) {
        // The unfinished run is done (or stopped): the scheduled one follows, unless stopped.
        const QVector<int64_t> peers = std::exchange(FQueuedPeers, {});
        const QString into = std::exchange(FQueuedInto, {});
        if (!s.stopped)
            QMetaObject::invokeMethod(
                this,
                [this, peers, into] {
                    // Straight to the new run: a resumed run with failed peers stays
                    // unfinished and is not resumed again now.
                    if (!Running() && FIdle)
                        StartNew(peers, into, true);
                },
                Qt::QueuedConnection);
        return;
    }
    if (FQuiet)
        return; // nobody may be there to answer a box
    TSWSystem::MessageBox(text,
                          s.failed > 0 ? TSWSystem::MB_ICONWARNING : TSWSystem::MB_ICONINFORMATION);
}
