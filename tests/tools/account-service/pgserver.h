#pragma once

#include <QString>

// A PostgreSQL server of the tests' own: initdb and pg_ctl in a temporary folder, listening
// on a Unix socket only, run as an unprivileged user when the tests run as root (PostgreSQL
// refuses root). One per process, stopped at exit.
class TPgServer {
public:
    static TPgServer& Shared();
    ~TPgServer();
    TPgServer(const TPgServer&) = delete;
    TPgServer& operator=(const TPgServer&) = delete;

    // Starts the server at the first call; false with the reason in Error().
    bool Ensure();
    QString Error() const { return FError; }
    // A new empty database; its connection string, or empty with the reason in Error().
    QString NewDatabase();
    // Stops and starts the server again (every connection is dropped).
    bool Stop();
    bool Start();

private:
    TPgServer() = default;
    bool Tool(const QString& name, QString* path);
    bool Run(const QStringList& args, const QString& what);

    bool FTried = false;
    bool FReady = false;
    int FNext = 0;
    QString FError, FRoot, FBin, FUser, FRunuser;
};
