#pragma once

// A program folder in a temporary directory for the account dialog tests, a keyring double,
// and the reference account service on a loopback port.
#include "core/apppath.h"
#include "core/swglobal.h"
#include "tests/account/accountfixture.h"
#include "ui/account/accountdata.h"
#include "ui/account/keyring.h"

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

// Passwords in memory; Available() as the test sets it. Installs itself for its lifetime.
class TFakeKeyring : public TKeyring {
public:
    QMap<QString, QString> entries;
    bool available = true;
    int writes = 0;

    TFakeKeyring() { FPrevious = SetKeyring(this); }
    ~TFakeKeyring() override { SetKeyring(FPrevious); }
    TFakeKeyring(const TFakeKeyring&) = delete;
    TFakeKeyring& operator=(const TFakeKeyring&) = delete;

    bool Available(QString* why) override {
        if (why != nullptr)
            *why = available ? QString() : QStringLiteral("没有可用的系统密钥环");
        return available;
    }
    std::optional<QString> Read(const QString& account) override {
        if (!available || !entries.contains(account))
            return std::nullopt;
        return entries.value(account);
    }
    bool Write(const QString& account, const QString& password, QString* error) override {
        if (!available) {
            if (error != nullptr)
                *error = QStringLiteral("没有可用的系统密钥环");
            return false;
        }
        ++writes;
        entries.insert(account, password);
        return true;
    }
    bool Remove(const QString& account) override {
        entries.remove(account);
        return true;
    }

private:
    TKeyring* FPrevious = nullptr;
};

// A program folder seeded with the shipped files, its system.ini pointing at `servlet`.
struct TProgramFolder {
    QTemporaryDir dir;
    std::unique_ptr<TSWGlobal> session;

    explicit TProgramFolder(const QString& servlet, const QByteArray& userSection = {}) {
        AppPath::SeedProgramFolder(dir.path(), AppPath::ShareDir());
        QFile ini(Path(QStringLiteral("system.ini")));
        if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ini.write("[web]\nservlet=" + servlet.toUtf8() + "\n\n[sys]\nver=V2.02\n");
            if (!userSection.isEmpty())
                ini.write("\n[user]\n" + userSection);
        }
        ini.close();
        Restart();
    }
    // A new session over the same folder, as the next start of the program.
    TSWGlobal& Restart() {
        session.reset();
        session = std::make_unique<TSWGlobal>(dir.path(), nullptr);
        TAccountData::PrepareSession(*session);
        return *session;
    }
    QString Path(const QString& relative) const { return dir.filePath(relative); }
    QString DbPath(const QString& account) const {
        return Path(QStringLiteral("account/") + account + QStringLiteral("/data.db"));
    }
    QString User(const QString& key) const {
        QSettings ini(Path(QStringLiteral("system.ini")), QSettings::IniFormat);
        return ini.value(QStringLiteral("user/") + key).toString();
    }
    bool HasUserKey(const QString& key) const {
        QSettings ini(Path(QStringLiteral("system.ini")), QSettings::IniFormat);
        return ini.contains(QStringLiteral("user/") + key);
    }
};
