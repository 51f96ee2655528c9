#pragma once

#include <QString>

// One harvest per account at a time: an exclusive lock on "harvest.lock" beside the account
// database, held by a run from its start to its end. The system lets it go when the holder
// ends, also by a crash or a kill, so the lock of a dead process is simply taken over. Every
// holder opens the file itself, so two holders conflict also within one process.
class THarvestLock {
public:
    enum class TTake {
        Taken,  // held now (also when it was held already)
        Busy,   // another holder has it (Holder says who)
        Failed, // the lock file cannot be opened (Error says why)
    };

    // No lock is needed for a database that is no file of its own (empty, ":memory:").
    explicit THarvestLock(const QString& databasePath);
    ~THarvestLock();
    THarvestLock(const THarvestLock&) = delete;
    THarvestLock& operator=(const THarvestLock&) = delete;

    static QString PathFor(const QString& databasePath);

    // Without waiting.
    TTake Take();
    void Release();
    bool Held() const { return FHeld; }

    // After Busy: the holder as it wrote itself ("trovex-cli，进程 1234"), empty when unknown.
    QString Holder() const { return FHolder; }
    // After Failed: the system's reason.
    QString Error() const { return FError; }

private:
    QString FPath;
    int FFd = -1;
    bool FHeld = false;
    QString FHolder;
    QString FError;
};
