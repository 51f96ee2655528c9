#include "store/classstore.h"

#include "store/swunidriver.h"

#include <algorithm>

namespace {

const QString kDeleteSavepoint = QStringLiteral("class_delete");

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString TClassStore::ClassTable() const {
    return FKind == TKind::Shops ? QStringLiteral("shop_class") : QStringLiteral("customer_class");
}

QString TClassStore::MemberTable() const {
    return FKind == TKind::Shops ? QStringLiteral("shop_base") : QStringLiteral("customer_base");
}

// Takes over the driver's error at once, before a later statement can replace it.
bool TClassStore::Exec(const QString& shape, const QVariantList& values) {
    if (FConn->ExecuteCommand(shape, values))
        return true;
    FLastError = FConn->LastDbError();
    return false;
}

int32_t TClassStore::GetClassList(TClassList& classList) {
    classList = {};
    if (!FConn)
        return -1;
    const int n =
        FConn->BuildDS(QStringLiteral("select * from %1 order by showIndex").arg(ClassTable()));
    if (n < 0) {
        FLastError = FConn->LastDbError();
        return -1;
    }
    classList.data.reserve(n);
    // Each row is read before the cursor moves on, so the loop needs the cursor on the first row
    // after BuildDS.
    for (int i = 0; i < n; ++i) {
        TClassRec rec;
        rec.classId = FConn->GetFieldValue(QStringLiteral("classId")).toInt();
        rec.className = FConn->GetFieldValue(QStringLiteral("className")).toString();
        rec.showIndex = FConn->GetFieldValue(QStringLiteral("showIndex")).toInt();
        classList.data.append(rec);
        FConn->MoveNext();
    }
    FConn->CloseDS();
    classList.nRec = static_cast<int32_t>(classList.data.size());
    return classList.nRec;
}

std::optional<QHash<int32_t, int>> TClassStore::MemberCounts() {
    if (!FConn)
        return std::nullopt;
    const int n =
        FConn->BuildDS(QStringLiteral("select classId, count(*) as nRec from %1 group by classId")
                           .arg(MemberTable()));
    if (n < 0) {
        FLastError = FConn->LastDbError();
        return std::nullopt;
    }
    QHash<int32_t, int> counts;
    int all = 0;
    for (int i = 0; i < n; ++i) {
        const int count = FConn->GetFieldValue(QStringLiteral("nRec")).toInt();
        counts.insert(FConn->GetFieldValue(QStringLiteral("classId")).toInt(), count);
        all += count;
        FConn->MoveNext();
    }
    FConn->CloseDS();
    counts.insert(ClassIds::All, all);
    return counts;
}

TClassStore::TNameCheck TClassStore::CheckName(const QString& name, int32_t classId) {
    if (name.trimmed().isEmpty())
        return TNameCheck::Empty;
    // The built-in name is reserved without a row in the table, and is compared exactly, as in
    // FindClass.
    if (name == UnclassifiedName)
        return TNameCheck::Taken;
    TClassList list;
    // An unreadable list refuses nothing here: the statement that follows reports the failure.
    GetClassList(list);
    // Leaving out classId lets class 3 go from "abc" to "ABC", while class 4 is refused both.
    // Outer blanks count: " abc" is another name.
    const bool taken = std::any_of(list.data.cbegin(), list.data.cend(), [&](const TClassRec& r) {
        return r.classId != classId && SameName(r.className, name);
    });
    return taken ? TNameCheck::Taken : TNameCheck::Ok;
}

bool TClassStore::AddClass(TClassRec& classRec) {
    if (!FConn)
        return false;
    switch (CheckName(classRec.className)) {
    case TNameCheck::Empty:
        FLastError = QStringLiteral("a class needs a name");
        return false;
    case TNameCheck::Taken:
        FLastError = QStringLiteral("class %1 exists already").arg(classRec.className);
        return false;
    case TNameCheck::Ok:
        break;
    }
    // An aggregate select yields one row even from an empty table, so the fields can be read
    // without a row count. With ids 1, 2 and 5 the next is 6; once 5 is deleted it is 3. A reused
    // id finds no old members, since DelClass has moved them.
    if (FConn->BuildDS(QStringLiteral("select max(classId) as maxId, max(showIndex) as maxIndex "
                                      "from %1")
                           .arg(ClassTable())) < 0) {
        FLastError = FConn->LastDbError();
        return false;
    }
    // An empty table has no maximum (NULL), which counts as 0.
    const int32_t id = FConn->GetFieldValue(QStringLiteral("maxId")).toInt() + 1;
    const int32_t lastIndex = FConn->GetFieldValue(QStringLiteral("maxIndex")).toInt();
    FConn->CloseDS();
    // With 7 as the largest index, 0 becomes 8 and a given 3 stays 3, even if another class has
    // it.
    const int32_t showIndex = classRec.showIndex == 0 ? lastIndex + 1 : classRec.showIndex;
    if (!Exec(QStringLiteral("insert into %1(classId,className,showIndex) values(?,?,?)")
                  .arg(ClassTable()),
              {id, classRec.className, showIndex}))
        return false;
    // The caller's record is filled in after the insert has succeeded, so a failure leaves it as
    // it was.
    classRec.classId = id;
    classRec.showIndex = showIndex;
    return true;
}

bool TClassStore::ModClassName(const QString& classNewName, int32_t classId) {
    if (!FConn || classId <= 0)
        return false;
    switch (CheckName(classNewName, classId)) {
    case TNameCheck::Empty:
        FLastError = QStringLiteral("a class needs a name");
        return false;
    case TNameCheck::Taken:
        FLastError = QStringLiteral("class %1 exists already").arg(classNewName);
        return false;
    case TNameCheck::Ok:
        break;
    }
    return Exec(QStringLiteral("update %1 set className=? where classId=?").arg(ClassTable()),
                {classNewName, classId});
}

bool TClassStore::DelClass(int32_t classId) {
    if (!FConn || classId <= 0)
        return false;
    // A savepoint also nests inside a transaction the caller may have open.
    if (!Exec(QStringLiteral("savepoint ") + kDeleteSavepoint, {}))
        return false;
    // The chain stops at the first failure. Members move before their class goes, so none points
    // to a missing class, and the release comes last because it ends the savepoint.
    const bool ok =
        Exec(QStringLiteral("update %1 set classId=? where classId=?").arg(MemberTable()),
             {ClassIds::Unclassified, classId}) &&
        Exec(QStringLiteral("delete from %1 where classId=?").arg(ClassTable()), {classId}) &&
        Exec(QStringLiteral("release ") + kDeleteSavepoint, {});
    if (!ok) {
        // Rolling back to a savepoint leaves it open, hence the release after it. Both bypass Exec
        // so that FLastError keeps the first cause.
        FConn->ExecuteCommand(QStringLiteral("rollback to ") + kDeleteSavepoint);
        FConn->ExecuteCommand(QStringLiteral("release ") + kDeleteSavepoint);
    }
    return ok;
}

std::optional<int32_t> TClassStore::FindClass(const QString& name) {
    if (name == UnclassifiedName)
        return ClassIds::Unclassified;
    TClassList list;
    if (GetClassList(list) < 0)
        return std::nullopt;
    // The exact pass covers the whole list first: with rows "abc" and "ABC", looking for "ABC"
    // gives the second.
    for (const TClassRec& rec : list.data)
        if (rec.className == name)
            return rec.classId;
    for (const TClassRec& rec : list.data)
        if (SameName(rec.className, name))
            return rec.classId;
    return std::nullopt;
}

std::optional<int32_t> TClassStore::EnsureClass(const QString& name) {
    if (const auto found = FindClass(name))
        return found;
    TClassRec rec;
    rec.className = name;
    if (!AddClass(rec))
        return std::nullopt;
    return rec.classId;
}
