/*
 * Lists, adds, renames and removes customer classes and finds them by name. Names are looked up in
 * the fully read list, in memory, and not by a query. Ids and positions are written into the SQL
 * as numbers, while class names go in as parameters, so quotes in a name do no harm.
 */
#include "customers/customerclass.h"

#include "store/swunidriver.h"

int32_t TCustomerClassObj::GetCustClassList(TClassList& classList) {
    // Emptied before anything can fail, so the caller never sees classes of an earlier call beside
    // a -1.
    classList = {};
    if (!FConn)
        return -1;
    const int n = FConn->BuildDS(QStringLiteral("select * from customer_class order by showIndex"));
    if (n < 0) {
        FLastError = FConn->LastDbError();
        return -1;
    }
    classList.data.reserve(n);
    for (int i = 0; i < n; ++i) {
        TClassRec r;
        r.classId = FConn->GetFieldValue(QStringLiteral("classId")).toInt();
        r.className = FConn->GetFieldValue(QStringLiteral("className")).toString();
        r.showIndex = FConn->GetFieldValue(QStringLiteral("showIndex")).toInt();
        classList.data.append(r);
        FConn->MoveNext();
    }
    FConn->CloseDS();
    classList.nRec = static_cast<int32_t>(classList.data.size());
    return classList.nRec;
}

// The record is changed only after the insert succeeded. With ids 1, 2 and 7 in the table the new
// one is 8; if the class with the largest id was deleted, that id is given out again.
bool TCustomerClassObj::AddClass(TClassRec& classRec) {
    if (!FConn)
        return false;
    if (FConn->BuildDS(QStringLiteral("select max(classId) as maxId from customer_class")) < 0) {
        FLastError = FConn->LastDbError();
        return false;
    }
    // An empty table has no maximum (NULL), which counts as 0.
    const int32_t id = FConn->GetFieldValue(QStringLiteral("maxId")).toInt() + 1;
    FConn->CloseDS();
    // With the new id 8, a showIndex of 0 becomes 8 and a showIndex of 3 stays 3.
    const int32_t showIndex = classRec.showIndex == 0 ? id : classRec.showIndex;
    if (!FConn->ExecuteCommand(
            QStringLiteral("insert into customer_class(classId,className,showIndex) values(") +
                QString::number(id) + QStringLiteral(",?,") + QString::number(showIndex) +
                QStringLiteral(")"),
            {classRec.className})) {
        FLastError = FConn->LastDbError();
        return false;
    }
    classRec.classId = id;
    classRec.showIndex = showIndex;
    return true;
}

bool TCustomerClassObj::DelClass(int32_t classId) {
    return FConn &&
           FConn->ExecuteCommand(QStringLiteral("delete from customer_class where classId=") +
                                 QString::number(classId));
}

bool TCustomerClassObj::ModClassName(const QString& classNewName, int32_t classId) {
    return FConn && FConn->ExecuteCommand(
                        QStringLiteral("update customer_class set className=? where classId=") +
                            QString::number(classId),
                        {classNewName});
}

bool TCustomerClassObj::FindClass(const QString& className, TClassRec& classRec) {
    TClassList list;
    if (GetCustClassList(list) < 0)
        return false;
    // An exact match goes first: with "vip" listed before "VIP", asking for "VIP" gives the
    // second, which a single pass ignoring case would miss.
    for (const TClassRec& r : list.data)
        if (r.className == className) {
            classRec = r;
            return true;
        }
    for (const TClassRec& r : list.data)
        if (r.className.compare(className, Qt::CaseInsensitive) == 0) {
            classRec = r;
            return true;
        }
    return false;
}

int32_t TCustomerClassObj::EnsureClass(const QString& className) {
    // This name stands for a fixed id, so it is answered without the table and no row is created
    // for it.
    if (className == UnclassifiedName)
        return ClassIds::Unclassified;
    TClassRec rec;
    if (FindClass(className, rec))
        return rec.classId;
    // FindClass is also false when the list could not be read; reading it again here returns -1 in
    // that case unless this read succeeds.
    TClassList list;
    if (GetCustClassList(list) < 0)
        return -1;
    rec = {};
    rec.className = className;
    // The list is ordered by showIndex, so its last entry has the largest: after 4 comes 5. In an
    // empty table the 0 makes AddClass use the new id, 1.
    rec.showIndex = list.data.isEmpty() ? 0 : list.data.constLast().showIndex + 1;
    return AddClass(rec) ? rec.classId : -1;
}
