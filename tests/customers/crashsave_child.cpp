// A process that saves one batch of customers with their trades into the account database
// and kills itself (SIGKILL) at a chosen point, for the crash consistency test:
//   trovex_crashsave_child DB BATCH POINT [K]
// POINT: none, before-begin, mid-batch (after K customers), before-commit, wal-write (on
// the K-th write to the write-ahead log during the commit), after-commit, checkpoint (on the
// K-th write to the database file while the log is copied back), count (prints the writes to
// the log during the commit and to the database during the checkpoint, kills nothing).
#include "customers/customermanage.h"
#include "store/swunidriver.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace {

constexpr int kCustomers = 300;
constexpr int kTradesEach = 3;

// A VFS that is the default one with a counting write on the log and the database file.
sqlite3_vfs gShim;
sqlite3_vfs* gReal = nullptr;
// The log and the database file have io methods of their own; each kind is wrapped once.
const sqlite3_io_methods* gWalOrig = nullptr;
const sqlite3_io_methods* gMainOrig = nullptr;
sqlite3_io_methods gWalMethods;
sqlite3_io_methods gMainMethods;

enum class Watch { None, Wal, Main };
Watch gWatch = Watch::None;
int gKillAt = 0; // 0: count only
int gWalWrites = 0;
int gMainWrites = 0;

void Count(int& counter, Watch kind) {
    if (gWatch == kind && ++counter == gKillAt)
        raise(SIGKILL);
}

int WalWrite(sqlite3_file* f, const void* d, int n, sqlite3_int64 at) {
    Count(gWalWrites, Watch::Wal);
    return gWalOrig->xWrite(f, d, n, at);
}

int MainWrite(sqlite3_file* f, const void* d, int n, sqlite3_int64 at) {
    Count(gMainWrites, Watch::Main);
    return gMainOrig->xWrite(f, d, n, at);
}

void Wrap(sqlite3_file* f, const sqlite3_io_methods*& orig, sqlite3_io_methods& wrapped,
          int (*write)(sqlite3_file*, const void*, int, sqlite3_int64)) {
    if (!orig) {
        orig = f->pMethods;
        wrapped = *orig;
        wrapped.xWrite = write;
    }
    if (f->pMethods == orig)
        f->pMethods = &wrapped;
}

int ShimOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    const int rc = gReal->xOpen(gReal, name, f, flags, outFlags);
    if (rc != SQLITE_OK || !f->pMethods)
        return rc;
    if (flags & SQLITE_OPEN_WAL)
        Wrap(f, gWalOrig, gWalMethods, &WalWrite);
    else if (flags & SQLITE_OPEN_MAIN_DB)
        Wrap(f, gMainOrig, gMainMethods, &MainWrite);
    return rc;
}

void InstallShim() {
    gReal = sqlite3_vfs_find(nullptr);
    gShim = *gReal;
    gShim.zName = "crashsave";
    gShim.xOpen = &ShimOpen;
    sqlite3_vfs_register(&gShim, 1);
}

TTradeRecordList Trades(int64_t userId, const QString& nick) {
    TTradeRecordList list;
    for (int j = 0; j < kTradesEach; ++j) {
        TTradeRecord t;
        t.recordId = userId * 10 + j;
        t.userId = userId;
        t.taobaoID = nick;
        t.rateTime = QStringLiteral("2012.02.27");
        t.rateCash = 10 + j;
        t.auctionTitle = QStringLiteral("item %1").arg(t.recordId);
        list.datas.append(t);
    }
    list.count = kTradesEach;
    return list;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString dbPath = QString::fromLocal8Bit(argv[1]);
    const int batch = std::atoi(argv[2]);
    const std::string point = argv[3];
    const int k = argc > 4 ? std::atoi(argv[4]) : 0;
    InstallShim();

    TSWUniDriver db;
    db.SetConnectionString(dbPath);
    if (!db.Conntect())
        return 3;
    if (point == "before-begin")
        raise(SIGKILL);
    TCustomerStore store(&db);
    TCustomerStore::TOptions options;
    options.alsoInBatch = [&](const TSaveTally&, QString&) {
        if (point == "before-commit")
            raise(SIGKILL);
        if (point == "wal-write" || point == "count") {
            gWatch = Watch::Wal;
            gKillAt = point == "count" ? 0 : k;
        }
        return true;
    };
    const TSaveTally tally = store.SaveBatch(
        batch,
        [&](const TCustomerStore::TVisit& visit) {
            for (int i = 0; i < kCustomers; ++i) {
                if (point == "mid-batch" && i == k)
                    raise(SIGKILL);
                TCustomer c;
                c.userId = int64_t(batch) * 100000 + i;
                c.taobaoID = QStringLiteral("b%1_%2").arg(batch).arg(i);
                visit(c, Trades(c.userId, c.taobaoID));
            }
        },
        options);
    if (tally.skipped > 0)
        return 5;
    if (!tally.committed)
        return 6;
    gWatch = Watch::None;
    if (point == "after-commit")
        raise(SIGKILL);
    if (point == "checkpoint" || point == "count") {
        gWatch = Watch::Main;
        gKillAt = point == "count" ? 0 : k;
        if (!db.ExecuteCommand(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
            return 7;
        gWatch = Watch::None;
    }
    if (point == "count")
        std::printf("%d %d\n", gWalWrites, gMainWrites);
    return 0;
}
