/*
 * Builds the status query, fetches it and matches the answer to the accounts purely by position;
 * also builds the chat links. Both lists go through SplitPieces(), so their piece counts are
 * comparable.
 */
#include "web/wwstate.h"

#include "core/textcodec.h"
#include "web/httpclient.h"

namespace {

QStringList SplitPieces(const QString& text) {
    QStringList pieces = text.split(QLatin1Char(';'));
    // Drops just the piece after the closing ";": "a;b;" gives two pieces. Empty pieces in the
    // middle stay, which keeps later ones aligned with their accounts.
    if (!pieces.isEmpty() && pieces.constLast().trimmed().isEmpty())
        pieces.removeLast();
    return pieces;
}

} // namespace

QString WWStateUrl(const QString& accounts) {
    return QStringLiteral("http://") + ImStatusHost() +
           QStringLiteral("/muliuserstatus.aw?beginnum=0&site=cntaobao&charset=utf-8&uids=") +
           TextCodec::FormEncodeUtf8(accounts);
}

bool ParseWWState(const QString& accounts, const QString& answer, TWWStateList& result) {
    const QStringList names = SplitPieces(accounts);
    result.count = static_cast<int32_t>(names.size());
    result.state.clear();
    result.state.reserve(names.size());
    for (const QString& name : names)
        result.state.append(TWWState{name, 0});

    const QStringList pieces = SplitPieces(answer);
    // With a differing count no piece can be assigned to an account reliably, so all states stay
    // 0.
    if (pieces.size() != names.size())
        return false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& p = pieces.at(i);
        // isDigit() also accepts digits of other scripts; the ASCII test keeps the subtraction
        // within 0 to 9. A piece without a final digit leaves its state at 0.
        if (!p.isEmpty() && p.back().isDigit() && p.back().unicode() < 128)
            result.state[i].state = static_cast<int16_t>(p.back().unicode() - u'0');
    }
    return true;
}

bool QueryWWState(THttpClient& client, const QString& accounts, TWWStateList& result) {
    const THttpResponse r = client.Get(WWStateUrl(accounts));
    if (!r.ok) {
        // Parsing an empty answer fills the list with every account at state 0, so callers get
        // entries even on failure.
        ParseWWState(accounts, QString(), result);
        result.count = static_cast<int32_t>(result.state.size());
        return false;
    }
    return ParseWWState(accounts, TextCodec::FromGbk(r.body), result);
}

bool QueryWWState(const QString& accounts, TWWStateList& result, const TWebSettings& settings) {
    THttpClient client(settings);
    return QueryWWState(client, accounts, result);
}

QString MakeImChatUrl(const QString& nick) {
    // The nickname is encoded as GBK to agree with the charset=gb2312 parameter, unlike the status
    // query, which declares and uses UTF-8.
    return QStringLiteral("http://") + ImChatHost() + QStringLiteral("/msg.aw?v=2&uid=") +
           TextCodec::FormEncodeGbk(nick) + QStringLiteral("&site=cntaobao&s=1&charset=gb2312");
}

QString MakeQqChatUrl(const QString& qq) {
    return QStringLiteral("http://") + QqChatHost() + QStringLiteral("/msgrd?v=3&uin=") + qq +
           QStringLiteral("&site=qq&menu=yes");
}
