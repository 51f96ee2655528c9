#pragma once

#include <QString>
#include <memory>
#include <optional>

// Where a remembered password is kept: the desktop's keyring, never a file of ours. One real
// implementation (QtKeychain); tests install a double with SetKeyring.
class TKeyring {
public:
    static inline const QString Service = QStringLiteral("Trovex");

    virtual ~TKeyring() = default;
    // Whether passwords can be kept at all; when not, why.
    virtual bool Available(QString* why = nullptr) = 0;
    // The password kept for the account; nothing when there is none or it cannot be read.
    virtual std::optional<QString> Read(const QString& account) = 0;
    virtual bool Write(const QString& account, const QString& password,
                       QString* error = nullptr) = 0;
    // True also when there was nothing to remove.
    virtual bool Remove(const QString& account) = 0;
};

// The desktop keyring through QtKeychain, service "Trovex", key = account name. Each call
// waits for its answer (at most TimeoutMs) and lets the event loop paint meanwhile.
class TSystemKeyring : public TKeyring {
public:
    static constexpr int TimeoutMs = 15000;

    bool Available(QString* why = nullptr) override;
    std::optional<QString> Read(const QString& account) override;
    bool Write(const QString& account, const QString& password, QString* error = nullptr) override;
    bool Remove(const QString& account) override;

private:
    std::optional<bool> FAvailable;
    QString FWhy;
};

// The keyring in use: the system's unless a test installed another.
TKeyring& Keyring();
// Installs a keyring (not owned; null brings the system's back) and returns the previous one.
TKeyring* SetKeyring(TKeyring* keyring);
