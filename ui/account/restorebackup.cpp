/*
 * Lists the backup copies of the account database in a table and swaps a chosen one in for the
 * live database. The constructor settles the database path once, builds the controls and fills the
 * table through Reload; the restore button hands the current row to RestoreRow. FCopies and the
 * table rows share one index, so a row number is enough to find its copy. RestoreRow asks,
 * disconnects, restores and reconnects in that order, and the dialog closes with success once the
 * session is connected after a successful restore.
 */
#include "ui/account/restorebackup.h"

#include "core/swglobal.h"
#include "store/accountdb.h"
#include "store/swunidriver.h"
#include "ui/uisystem.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

TFmRestoreBackup::TFmRestoreBackup(TSWGlobal& session, QWidget* parent)
    : TWnd(parent, Caption), FSession(session) {
    resize(460, 320);
    if (auto* db = session.Get<TSWUniDriver>(TSWGlobal::DB))
        FDbPath = db->ConnectionString();
    // The open connection names the database actually in use, so it comes first; the path derived
    // from the user id serves when there is no driver or its string is empty.
    if (FDbPath.isEmpty())
        FDbPath = TSWAccountDB::AccountDbPath(session, session.LoginUser().id);

    grdCopies = new QTableWidget(0, 3, this);
    grdCopies->setObjectName(QStringLiteral("grdCopies"));
    grdCopies->setHorizontalHeaderLabels(
        {QStringLiteral("备份时间"), QStringLiteral("同行数"), QStringLiteral("客户数")});
    grdCopies->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdCopies->setSelectionMode(QAbstractItemView::SingleSelection);
    grdCopies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdCopies->verticalHeader()->hide();
    grdCopies->horizontalHeader()->setStretchLastSection(true);
    grdCopies->setColumnWidth(0, 180);
    // At 460 x 320 the table is 440 x 240 at (10, 35) and ends at 275, clear of the bottom banner,
    // which starts at 284.
    grdCopies->setGeometry(10, TitleHeight + 10, width() - 20,
                           height() - TitleHeight - BottomHeight - 20);

    btnRestore = new QPushButton(QStringLiteral("恢复"), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setGeometry(width() - 172, height() - BottomHeight + 4, 76, 26);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(width() - 86, height() - BottomHeight + 4, 76, 26);
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWithResult(false); });
    connect(btnRestore, &QPushButton::clicked, this, [this] {
        const int row = grdCopies->currentRow();
        if (row < 0) {
            TSWSystem::MessageBox(QStringLiteral("请选择要恢复的备份！"),
                                  TSWSystem::MB_ICONWARNING);
            return;
        }
        // A false result, from a "no" as well as from a failure, leaves the dialog open so that
        // another copy can be picked.
        if (RestoreRow(row))
            CloseWithResult(true);
    });
    Reload();
}

TFmRestoreBackup::~TFmRestoreBackup() = default;

// FCopies and the rows are replaced together, which keeps their indexes equal. setItem deletes the
// item it replaces, so repeated calls do not pile up items.
void TFmRestoreBackup::Reload() {
    FCopies = TAccountBackup::List(FDbPath);
    grdCopies->setRowCount(static_cast<int>(FCopies.size()));
    const auto count = [](qint64 n) {
        // A negative count marks a copy whose number is not known and becomes a text; 0 is a real
        // count and shows as "0".
        return n < 0 ? QStringLiteral("无法读取") : QString::number(n);
    };
    for (int i = 0; i < FCopies.size(); ++i) {
        const auto& c = FCopies.at(i);
        grdCopies->setItem(
            i, 0, new QTableWidgetItem(c.when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
        grdCopies->setItem(i, 1, new QTableWidgetItem(count(c.peers)));
        grdCopies->setItem(i, 2, new QTableWidgetItem(count(c.customers)));
    }
    if (!FCopies.isEmpty())
        grdCopies->selectRow(0);
    btnRestore->setEnabled(!FCopies.isEmpty());
}

bool TFmRestoreBackup::RestoreRow(int row) {
    if (row < 0 || row >= FCopies.size())
        return false;
    // Held by value, so the time and path stay valid even if FCopies is refilled while a message
    // box is open.
    const auto copy = FCopies.at(row);
    // One time serves both the question and Restore, so the aside name announced here and the one
    // made there start from the same moment. The closing message uses the name Restore hands back.
    const QDateTime now = QDateTime::currentDateTime();
    const QString question =
        QStringLiteral("是否恢复%1的备份？\n\n当前的本地数据将移到一旁（改名为%2），不会被删除。")
            .arg(copy.when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                 QFileInfo(TAccountBackup::AsideName(FDbPath, now)).fileName());
    if (TSWSystem::MessageBox(question, TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION) !=
        TSWSystem::IDYES)
        return false;
    auto* db = FSession.Get<TSWUniDriver>(TSWGlobal::DB);
    // The connection is closed before Restore works on the database file. A user who answers "no"
    // has returned above with the connection untouched.
    if (db)
        db->Disconnect();
    QString aside, error;
    const bool ok = TAccountBackup::Restore(FDbPath, copy.path, now, &aside, &error);
    // Connected again either way: the restored copy, or the database that stayed.
    const bool connected = TSWAccountDB::ConnectDB(FSession, FSession.LoginUser().id);
    if (!ok) {
        TSWSystem::MessageBox(QStringLiteral("恢复备份失败：%1").arg(error),
                              TSWSystem::MB_ICONSTOP);
        return false;
    }
    if (!connected) {
        TSWSystem::MessageBox(TSWAccountDB::ConnectFailedText, TSWSystem::MB_ICONSTOP);
        return false;
    }
    TSWSystem::MessageBox(QStringLiteral("已恢复%1的备份。原来的本地数据保存为%2。")
                              .arg(copy.when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                   QFileInfo(aside).fileName()),
                          TSWSystem::MB_ICONINFORMATION);
    return true;
}
