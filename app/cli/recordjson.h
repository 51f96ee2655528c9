#pragma once

#include "core/lenientjson.h"
#include "core/records.h"

// Records as JSON objects whose member names are the record's field names.
TJsonValue ShopToJson(const TShop& shop);
TJsonValue CustomerToJson(const TCustomer& customer);
TJsonValue TradeToJson(const TTradeRecord& trade);
TJsonValue ClassToJson(const TClassRec& rec);
