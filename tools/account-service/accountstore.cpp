/*
 * Chooses the store for a database text: what IsPostgresUrl() accepts goes on whole, and the rest
 * is a SQLite file name.
 */
#include "tools/account-service/accountstore.h"

#include "tools/account-service/pgstore.h"
#include "tools/account-service/sqlitestore.h"

// "sqlite:a=b.db" stays a file thanks to its prefix, but a bare "a=b.db" is taken for a key=value
// connection string.
bool IsPostgresUrl(const QString& database) {
    return database.startsWith(QLatin1String("postgresql://")) ||
           database.startsWith(QLatin1String("postgres://")) ||
           (!database.startsWith(QLatin1String("sqlite:")) && database.contains(QLatin1Char('=')));
}

std::unique_ptr<TAccountStore> MakeAccountStore(const QString& database) {
    if (IsPostgresUrl(database))
        return std::make_unique<TPgAccountStore>(database);
    const QString file = database.startsWith(QLatin1String("sqlite:"))
                             ? database.mid(int(sizeof("sqlite:") - 1))
                             : database;
    return std::make_unique<TSqliteAccountStore>(file);
}
