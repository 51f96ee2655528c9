/*
 * Records contacts with buyers and keeps each buyer's flag and note, all by buyer id. Contacts are
 * only ever added, and a buyer's last contact and count are worked out from them at reading time.
 * Flag and note share one row per buyer, and each is written without touching the other. Reads go
 * through the driver's current result, so one query is closed before the next is built.
 */
#include "customers/contactstore.h"

#include "store/accountdb.h"
#include "store/swunidriver.h"

namespace {

// Qt knows its 64-bit integer as qint64, which on some platforms is a different C++ type from
// int64_t; the cast gives QVariant the type it handles.
QVariant I(int64_t v) {
    return QVariant::fromValue<qint64>(v);
}

} // namespace

TContactStore::TContactStore(TSWUniDriver* db) : FDb(db) {
    // Databases opened without the session (tests, tools) gain the tables here.
    if (FDb)
        TSWAccountDB::EnsureContactTables(*FDb);
}

// Returns false so that a caller can end with it. Call it before the driver does anything else,
// since it copies the driver's latest error.
bool TContactStore::Fail() {
    FLastError = FDb ? FDb->LastDbError() : QStringLiteral("no database");
    return false;
}

bool TContactStore::Record(int64_t userId, const QDateTime& when, const QString& how) {
    if (!FDb ||
        !FDb->ExecuteCommand(QStringLiteral("insert into customer_contact(userId,contactTime,how) "
                                            "values(?,?,?)"),
                             {I(userId), when.toString(TimeFormat), how}))
        return Fail();
    return true;
}

std::optional<QVector<TContactStore::TContact>> TContactStore::List(std::optional<int64_t> userId) {
    if (!FDb) {
        Fail();
        return std::nullopt;
    }
    QString sql = QStringLiteral("select userId,contactTime,how from customer_contact");
    if (userId)
        sql += QStringLiteral(" where userId=") + QString::number(*userId);
    // Times are kept to the second, so contactId settles the order of contacts made within the
    // same one.
    sql += QStringLiteral(" order by contactTime,contactId");
    const int rows = FDb->BuildDS(sql);
    if (rows < 0) {
        FDb->CloseDS();
        Fail();
        return std::nullopt;
    }
    QVector<TContact> list;
    list.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        list.append({FDb->GetFieldValue(QStringLiteral("userId")).toLongLong(),
                     FDb->GetFieldValue(QStringLiteral("contactTime")).toString(),
                     FDb->GetFieldValue(QStringLiteral("how")).toString()});
        FDb->MoveNext();
    }
    FDb->CloseDS();
    return list;
}

// Merges two queries into one hash. Indexing creates a default entry, so a buyer with a note but
// no contact comes out with 0 contacts and an empty last contact. If either query fails nothing is
// returned, not half a summary.
std::optional<QHash<int64_t, TContactStore::TInfo>> TContactStore::Load() {
    if (!FDb) {
        Fail();
        return std::nullopt;
    }
    QHash<int64_t, TInfo> all;
    // The maximum of the text is the latest time because the stored form is zero-padded and runs
    // from year down to second.
    int rows = FDb->BuildDS(QStringLiteral("select userId,max(contactTime) as lastContact,"
                                           "count(*) as contacts from customer_contact "
                                           "group by userId"));
    // A failed query gives a negative count, so the loop is passed over and the result is still
    // closed before the failure is reported.
    for (int i = 0; i < rows; ++i) {
        TInfo& info = all[FDb->GetFieldValue(QStringLiteral("userId")).toLongLong()];
        info.lastContact = FDb->GetFieldValue(QStringLiteral("lastContact")).toString();
        info.contacts = FDb->GetFieldValue(QStringLiteral("contacts")).toInt();
        FDb->MoveNext();
    }
    FDb->CloseDS();
    if (rows < 0) {
        Fail();
        return std::nullopt;
    }
    rows = FDb->BuildDS(QStringLiteral("select userId,doNotContact,note from customer_mark"));
    for (int i = 0; i < rows; ++i) {
        TInfo& info = all[FDb->GetFieldValue(QStringLiteral("userId")).toLongLong()];
        info.doNotContact = FDb->GetFieldValue(QStringLiteral("doNotContact")).toInt() != 0;
        info.note = FDb->GetFieldValue(QStringLiteral("note")).toString();
        FDb->MoveNext();
    }
    FDb->CloseDS();
    if (rows < 0) {
        Fail();
        return std::nullopt;
    }
    return all;
}

TContactStore::TInfo TContactStore::Info(int64_t userId) {
    TInfo info;
    if (!FDb)
        return info;
    const QString id = QString::number(userId);
    // An aggregate without "group by" gives one row even for a buyer without contacts, with a
    // count of 0.
    if (FDb->BuildDS(QStringLiteral("select max(contactTime) as lastContact,count(*) as contacts "
                                    "from customer_contact where userId=") +
                     id) == 1) {
        info.lastContact = FDb->GetFieldValue(QStringLiteral("lastContact")).toString();
        info.contacts = FDb->GetFieldValue(QStringLiteral("contacts")).toInt();
    }
    FDb->CloseDS();
    if (FDb->BuildDS(QStringLiteral("select doNotContact,note from customer_mark where userId=") +
                     id) == 1) {
        info.doNotContact = FDb->GetFieldValue(QStringLiteral("doNotContact")).toInt() != 0;
        info.note = FDb->GetFieldValue(QStringLiteral("note")).toString();
    }
    FDb->CloseDS();
    return info;
}

bool TContactStore::SetFlag(const QVector<int64_t>& userIds, bool on) {
    if (!FDb || !FDb->StartTransaction())
        return Fail();
    bool ok = true;
    for (const int64_t id : userIds) {
        // The update part names the flag alone, so an existing note stays; a buyer without a row
        // gets one.
        ok = FDb->ExecuteCommand(QStringLiteral("insert into customer_mark(userId,doNotContact) "
                                                "values(?,?) on conflict(userId) do update set "
                                                "doNotContact=excluded.doNotContact"),
                                 {I(id), I(on ? 1 : 0)});
        if (!ok)
            break;
    }
    // All or nothing: if the second of three buyers fails, the first one's change is undone too.
    // The error is copied before the rollback, which is itself a driver call.
    if (!ok) {
        Fail();
        FDb->RollbackTransaction();
        return false;
    }
    return FDb->CommitTransaction() || Fail();
}

bool TContactStore::SetNote(int64_t userId, const QString& note) {
    // The length is in UTF-16 units: 500 passes and 501 is refused before the database is touched.
    if (note.size() > MaxNoteLength) {
        FLastError = QStringLiteral("备注最多%1个字").arg(MaxNoteLength);
        return false;
    }
    if (!FDb || !FDb->ExecuteCommand(QStringLiteral("insert into customer_mark(userId,note) "
                                                    "values(?,?) on conflict(userId) do update "
                                                    "set note=excluded.note"),
                                     {I(userId), note}))
        return Fail();
    return true;
}

bool TContactStore::ContactedOn(const TInfo& info, const QDate& day) {
    // A stored time that cannot be parsed gives a null date, which equals no valid day.
    return !info.lastContact.isEmpty() &&
           QDateTime::fromString(info.lastContact, TimeFormat).date() == day;
}

bool TContactStore::NotContactedFor(const TInfo& info, int days, const QDateTime& now) {
    if (info.lastContact.isEmpty())
        return true;
    const QDateTime last = QDateTime::fromString(info.lastContact, TimeFormat);
    // Measured to the moment, not by calendar day: with days = 7, a contact 6 days and 23 hours
    // old is still recent, and one 7 days and a second old is not. An unreadable time counts as
    // not contacted.
    return !last.isValid() || last < now.addDays(-days);
}
