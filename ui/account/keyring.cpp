/*
 * Keeps passwords in the desktop's keyring and makes QtKeychain's asynchronous jobs look like
 * plain calls. Each operation of TSystemKeyring builds a job on the stack and passes it to RunJob,
 * which spins a local event loop until the job ends or the time runs out. Reading, writing and
 * removing first ask Available, which probes the keyring once and remembers the answer. Callers
 * reach the current keyring through Keyring().
 */
#include "ui/account/keyring.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// Not owned: whoever installs a keyring must keep it alive until another one, or null, is set.
TKeyring* gInstalled = nullptr;

// Runs a job and waits for it; false when it did not finish in time.
bool RunJob(QKeychain::Job& job) {
    // The jobs live on the caller's stack, so QtKeychain must not delete them itself.
    job.setAutoDelete(false);
    // Without a keyring the job fails instead of falling back to unencrypted storage.
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(TSystemKeyring::TimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // The job may have finished inside start(). A quit before exec has no effect, so entering the
    // loop then would wait out the whole timeout.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done;
}

// A name no account can have (account names hold no control characters).
const QString ProbeKey = QStringLiteral("\x01probe");

} // namespace

bool TSystemKeyring::Available(QString* why) {
    // The probe runs once per object and a failure is kept too, so a keyring that does not answer
    // costs one wait of 15 seconds, not one per call.
    if (!FAvailable) {
        QKeychain::ReadPasswordJob job(Service);
        job.setKey(ProbeKey);
        if (!RunJob(job)) {
            FAvailable = false;
            FWhy = QStringLiteral("系统密钥环没有应答");
        } else {
            const QKeychain::Error e = job.error();
            // EntryNotFound is the normal answer for ProbeKey and shows that the keyring works.
            FAvailable = e == QKeychain::NoError || e == QKeychain::EntryNotFound;
            if (!*FAvailable)
                FWhy = e == QKeychain::NoBackendAvailable ? QStringLiteral("没有可用的系统密钥环")
                                                          : job.errorString();
        }
    }
    if (why != nullptr)
        *why = FWhy;
    return *FAvailable;
}

std::optional<QString> TSystemKeyring::Read(const QString& account) {
    if (account.isEmpty() || !Available())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(Service);
    job.setKey(account);
    if (!RunJob(job) || job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

bool TSystemKeyring::Write(const QString& account, const QString& password, QString* error) {
    if (!Available(error))
        return false;
    QKeychain::WritePasswordJob job(Service);
    job.setKey(account);
    job.setTextData(password);
    if (!RunJob(job)) {
        if (error != nullptr)
            *error = QStringLiteral("系统密钥环没有应答");
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        if (error != nullptr)
            *error = job.errorString();
        return false;
    }
    return true;
}

bool TSystemKeyring::Remove(const QString& account) {
    // With no account name or no usable keyring there is nothing to delete, which counts as
    // success.
    if (account.isEmpty() || !Available())
        return true;
    QKeychain::DeletePasswordJob job(Service);
    job.setKey(account);
    if (!RunJob(job))
        return false;
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

TKeyring& Keyring() {
    if (gInstalled != nullptr)
        return *gInstalled;
    // Built on the first call that finds no installed keyring, and kept with its probe result
    // until the program ends.
    static TSystemKeyring system;
    return system;
}

TKeyring* SetKeyring(TKeyring* keyring) {
    TKeyring* previous = gInstalled;
    gInstalled = keyring;
    return previous;
}
