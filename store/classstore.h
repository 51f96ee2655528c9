#pragma once

#include "core/records.h"

#include <QHash>
#include <QString>
#include <optional>

class TSWUniDriver;

// The user's classes of saved peers (shop_class over shop_base) or of saved customers
// (customer_class over customer_base), one rule for both. Created for each use on the
// session's driver, which it does not own. Names are compared with letter case ignored; an
// empty name (after trimming) is refused. Values reach the database only as bound parameters.
class TClassStore {
public:
    enum class TKind { Shops, Customers };
    enum class TNameCheck { Ok, Empty, Taken };

    TClassStore(TSWUniDriver* AConn, TKind kind) : FConn(AConn), FKind(kind) {}
    static TClassStore Shops(TSWUniDriver* AConn) { return {AConn, TKind::Shops}; }
    static TClassStore Customers(TSWUniDriver* AConn) { return {AConn, TKind::Customers}; }

    // The classes in showIndex order; their number, -1 when the select fails.
    int32_t GetClassList(TClassList& classList);
    // Fills in classId (the largest + 1, 1 for the first) and, when it is 0, showIndex (after
    // the last class). Refuses a name that is empty or taken.
    bool AddClass(TClassRec& classRec);
    // Refuses a name that is empty or taken by another class.
    bool ModClassName(const QString& classNewName, int32_t classId);
    // Moves the class's members to "未分类" and removes the class, as one transaction: on a
    // failure nothing has changed. Pseudo classes (0 and below) are refused.
    bool DelClass(int32_t classId);

    // Whether `name` may name a new class (or class `classId` when renaming).
    TNameCheck CheckName(const QString& name, int32_t classId = ClassIds::NothingChosen);
    // The id of the class of that name ("未分类" is 0): an equal name first, else one that
    // differs in letter case only. Empty when not found or the list cannot be read.
    std::optional<int32_t> FindClass(const QString& name);
    // The class of that name, created after the last one when missing.
    std::optional<int32_t> EnsureClass(const QString& name);
    // How many members each class has, by classId ("未分类" 0, every member under
    // ClassIds::All); a class without members is missing. Empty when the select fails.
    std::optional<QHash<int32_t, int>> MemberCounts();

    QString GetLastError() const { return FLastError; }

private:
    QString ClassTable() const;
    QString MemberTable() const;
    bool Exec(const QString& shape, const QVariantList& values);

    TSWUniDriver* FConn = nullptr;
    TKind FKind;
    QString FLastError;
};
