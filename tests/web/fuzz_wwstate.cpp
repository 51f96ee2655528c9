// Fuzz target: the messenger's status answer. The first line of the input is the account
// list, the rest the answer (GBK, as the client decodes it). Built by trovex_add_fuzz.
#include "core/textcodec.h"
#include "web/wwstate.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nl = bytes.indexOf('\n');
    const QString accounts = QString::fromUtf8(nl < 0 ? bytes : bytes.left(nl));
    const QString answer = nl < 0 ? QString() : TextCodec::FromGbk(bytes.mid(nl + 1));
    TWWStateList list;
    const bool ok = ParseWWState(accounts, answer, list);
    Check(list.count == list.state.size());
    for (const TWWState& s : list.state) {
        Check(s.state >= 0 && s.state <= 9);
        Check(ok || s.state == 0);
    }
    // The accounts come back in order whatever the answer says.
    TWWStateList none;
    ParseWWState(accounts, QString(), none);
    Check(none.count == list.count);
    for (qsizetype i = 0; i < list.state.size(); ++i)
        Check(none.state[i].account == list.state[i].account);
    return 0;
}
