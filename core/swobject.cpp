/*
 * Builds ownership on the QObject parent; Parent() is null when that is no TSWObject.
 */
#include "core/swobject.h"

TSWObject::TSWObject(TSWObject* AOwner) : QObject(AOwner) {}

TSWObject::~TSWObject() = default;

TSWObject* TSWObject::Parent() const {
    return qobject_cast<TSWObject*>(parent());
}

void TSWObject::SetParent(TSWObject* owner) {
    setParent(owner);
}
