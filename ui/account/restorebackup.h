#pragma once

#include "store/accountbackup.h"
#include "ui/basewin.h"

#include <QVector>

class QPushButton;
class QTableWidget;
class TSWGlobal;

// "恢复备份": the copies of the logged-in account's database with their time and their peer
// and customer counts; restoring one moves the current database aside (nothing is deleted)
// and reconnects the session to the copy.
class TFmRestoreBackup : public TWnd {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("恢复备份");

    TFmRestoreBackup(TSWGlobal& session, QWidget* parent = nullptr);
    ~TFmRestoreBackup() override;

    // Reads the copies again.
    void Reload();
    const QVector<TAccountBackup::TCopyInfo>& Copies() const { return FCopies; }
    // Restores the copy in `row` after asking; true when the session runs on it.
    bool RestoreRow(int row);

    QTableWidget* grdCopies = nullptr;
    QPushButton* btnRestore = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TSWGlobal& FSession;
    QString FDbPath;
    QVector<TAccountBackup::TCopyInfo> FCopies;
};
