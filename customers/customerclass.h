#pragma once

#include "core/records.h"

#include <QString>

class TSWUniDriver;

// The user's classes of saved customers (table customer_class). Created for each use on the
// session's driver, which it does not own. Results only; no messages.
class TCustomerClassObj {
public:
    explicit TCustomerClassObj(TSWUniDriver* AConn) : FConn(AConn) {}

    // The classes in showIndex order; their number, -1 when the select fails.
    int32_t GetCustClassList(TClassList& classList);
    // Fills in classId (the largest + 1) and showIndex when it is 0 (then the new id).
    bool AddClass(TClassRec& classRec);
    bool DelClass(int32_t classId);
    bool ModClassName(const QString& classNewName, int32_t classId);

    // The class of that name (letter case ignored, as the chooser compares), or false.
    bool FindClass(const QString& className, TClassRec& classRec);
    // The class of that name, created at the end of the list when missing; -1 on failure.
    int32_t EnsureClass(const QString& className);

    QString GetLastError() const { return FLastError; }

private:
    TSWUniDriver* FConn = nullptr;
    QString FLastError;
};
