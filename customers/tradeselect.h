#pragma once

#include <QString>
#include <cstdint>

// The saved trades of a class (-1 all, -2 none, 0 unclassified, 1.. a class), ordered by
// buyer: the customer screens and the command line read them in this one order.
namespace TradeSelect {
QString Sql(int32_t classId);
} // namespace TradeSelect
