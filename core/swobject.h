#pragma once

#include <QObject>
#include <QString>

// Base of the service objects (driver, session, account client, result models): an owner
// that frees it (Qt parent) and the last error text that screens show.
class TSWObject : public QObject {
    Q_OBJECT
public:
    explicit TSWObject(TSWObject* AOwner = nullptr);
    ~TSWObject() override;

    QString GetLastError() const { return FLastError; }
    void SetLastError(const QString& text) { FLastError = text; }

    TSWObject* Parent() const;
    void SetParent(TSWObject* owner);

protected:
    QString FLastError;
};
