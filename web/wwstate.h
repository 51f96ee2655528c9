#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "web/endpoints.h"

#include <QString>

class THttpClient;

// The messenger's batch status query. The account list is nicknames each followed by ";".
QString WWStateUrl(const QString& accounts);
// Fills result with one entry per account (state 0); true when the answer has exactly one
// piece per account, whose last digit is then the state.
bool ParseWWState(const QString& accounts, const QString& answer, TWWStateList& result);
// True when the service answered with one state per account. Never throws.
bool QueryWWState(const QString& accounts, TWWStateList& result,
                  const TWebSettings& settings = CurrentWebSettings());
// The same over a caller's client (a crawler's, so that its abort also stops this).
bool QueryWWState(THttpClient& client, const QString& accounts, TWWStateList& result);

// Chat links, opened in the browser by the screens.
QString MakeImChatUrl(const QString& nick);
QString MakeQqChatUrl(const QString& qq);
