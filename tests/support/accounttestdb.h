#pragma once

#include "store/swunidriver.h"

#include <QString>
#include <QTemporaryDir>

// A new account database from the shipped template, in a temporary folder.
struct TAccountTestDb {
    QTemporaryDir dir;
    TSWUniDriver db;

    bool Open() {
        const QString share = qEnvironmentVariableIsSet("TROVEX_SHARE")
                                  ? qEnvironmentVariable("TROVEX_SHARE")
                                  : QStringLiteral(TROVEX_BINARY_DIR "/share");
        db.SetProgramFolder(share);
        db.SetConnectionString(dir.filePath(QStringLiteral("data.db")));
        return dir.isValid() && db.Conntect() && db.InitDatabase();
    }

    // The column "v" of a select giving one row through the driver's cursor; -1 otherwise.
    int64_t Scalar(const QString& sql) {
        if (db.BuildDS(sql) != 1)
            return -1;
        const int64_t v = db.GetFieldValue(QStringLiteral("v")).toLongLong();
        db.CloseDS();
        return v;
    }
};
