// libFuzzer target: the client's reading of account service answers, and of the message a
// msg answer carries. scripts/fuzz service_answer runs it; the tests replay its corpus.
#include "account/keepalive.h"
#include "account/serviceprotocol.h"

#include <cstdint>
#include <cstdlib>

using namespace ServiceProtocol;

namespace {
void check(bool ok) {
    if (!ok)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    THttpResponse response;
    response.ok = true;
    response.status = 200;
    response.body = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TAnswer a = ReadAnswer(response);

    // Either a code read from an object that has "r", or -999 with the reason to show.
    if (a.failureText.isEmpty()) {
        check(a.root.has_value() && a.root->isObject() && a.root->member(u"r") != nullptr);
    } else {
        check(a.code == NoAnswerCode && !a.root.has_value());
        check(a.failureText == (size == 0 ? NoAnswerText : UnknownAnswerText));
    }
    (void)a.Text(u"v");
    (void)a.Int(u"mt");

    if (const std::optional<TFAQMessage> m = TKeepAliveThread::ReadMessage(a))
        check(m->msgType == 1 && a.Int(u"mt") == 1);

    // A failed transfer is no answer, whatever arrived.
    response.ok = false;
    check(ReadAnswer(response).failureText == NoAnswerText);
    return 0;
}
