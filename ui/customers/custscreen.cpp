/*
 * Reads the driver from SWGlobal on each call and caches nothing.
 */
#include "ui/customers/custscreen.h"

#include "core/swglobal.h"
#include "store/swunidriver.h"

namespace CustScreen {

TSWUniDriver* SessionDb() {
    return SWGlobal ? SWGlobal->Get<TSWUniDriver>(TSWGlobal::DB) : nullptr;
}

} // namespace CustScreen
