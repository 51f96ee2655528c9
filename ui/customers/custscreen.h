#pragma once

class TSWUniDriver;

// What the customer screens share besides the list toolkit (ui/listscreen.h): the session's
// driver.
namespace CustScreen {

// The session's account database driver (null without a session).
TSWUniDriver* SessionDb();

} // namespace CustScreen
