#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

class TSWUniDriver;

// What the seller did about a buyer: each chat opened with the buyer, the "勿扰" flag and the
// note. Kept by buyer id in tables of their own, so that moving, harvesting again or deleting
// the buyer's rows leaves them as they were. UI thread only.
class TContactStore {
public:
    static constexpr int MaxNoteLength = 500;
    // How a contact was made.
    static inline const QString HowChat = QStringLiteral("chat");
    // The stored form of a contact's time (sorts as text).
    static inline const QString TimeFormat = QStringLiteral("yyyy.MM.dd hh:mm:ss");

    struct TContact {
        int64_t userId = 0;
        QString when;
        QString how;
    };
    // A buyer's summary: the last contact (empty when never), the number of contacts, the
    // flag and the note.
    struct TInfo {
        QString lastContact;
        int contacts = 0;
        bool doNotContact = false;
        QString note;
    };

    explicit TContactStore(TSWUniDriver* db);

    bool Record(int64_t userId, const QDateTime& when = QDateTime::currentDateTime(),
                const QString& how = HowChat);
    // One buyer's contacts, or every buyer's, oldest first; nothing when the query failed.
    std::optional<QVector<TContact>> List(std::optional<int64_t> userId = std::nullopt);
    // The summary of every buyer that has a contact, a flag or a note.
    std::optional<QHash<int64_t, TInfo>> Load();
    TInfo Info(int64_t userId);
    // Sets or clears the flag of the buyers in one transaction.
    bool SetFlag(const QVector<int64_t>& userIds, bool on);
    // The note of a buyer; empty clears it. A note over MaxNoteLength is refused.
    bool SetNote(int64_t userId, const QString& note);
    QString LastError() const { return FLastError; }

    // Whether a summary's last contact falls on the given day.
    static bool ContactedOn(const TInfo& info, const QDate& day);
    // Whether a buyer was not contacted within the last `days` days before `now` (a buyer
    // never contacted was not).
    static bool NotContactedFor(const TInfo& info, int days, const QDateTime& now);

private:
    bool Fail();

    TSWUniDriver* FDb = nullptr;
    QString FLastError;
};
