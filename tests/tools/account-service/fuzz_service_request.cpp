// libFuzzer target: the account service's handling of one request (what its HTTP handler
// does with act and p). scripts/fuzz service_request runs it; the tests replay its corpus.
//
// Input: byte 0 chooses the action (low 3 bits) and whether the harness dates and signs the
// object as a client would (bit 3), so that the fuzzer gets past the signature; the rest is
// p. A "k" of "*" stands for the last key the service handed out. With bit 4 a msg request
// first has a message posted for its "u" with the text of its "qc".
#include "core/smencrypt.h"
#include "tools/account-service/accountservice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void check(bool ok) {
    if (!ok)
        abort();
}

constexpr int64_t Now = 1700000000000;

const char* const Acts[] = {"register", "login",  "mpwd", "fpwd",
                            "feedback", "verify", "msg",  "nope"};

// The values each action signs, in order.
QStringList Signed(const QString& act) {
    if (act == u"register" || act == u"login")
        return {QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("pt"), QStringLiteral("v"),
                QStringLiteral("t")};
    if (act == u"mpwd")
        return {QStringLiteral("u"), QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("np"),
                QStringLiteral("t")};
    if (act == u"fpwd")
        return {QStringLiteral("u"), QStringLiteral("t")};
    if (act == u"feedback")
        return {QStringLiteral("k"), QStringLiteral("pt"), QStringLiteral("t")};
    if (act == u"verify")
        return {QStringLiteral("u"), QStringLiteral("k"), QStringLiteral("pt"), QStringLiteral("v"),
                QStringLiteral("t")};
    return {QStringLiteral("u"), QStringLiteral("k"), QStringLiteral("pt"), QStringLiteral("t")};
}

struct TFixture {
    QTemporaryDir dir;
    std::unique_ptr<TAccountService> service;
    QStringList log;
    QString lastKey = QStringLiteral("0123456789abcdef0123456789abcdef");

    TFixture() {
        TAccountServiceOptions opt;
        opt.dbPath = dir.filePath(QStringLiteral("service.db"));
        opt.pwhash = TPwHashCost::Minimum();
        opt.clock = [] { return Now; };
        opt.log = [this](const QString& line) { log << line; };
        service = std::make_unique<TAccountService>(opt);
        check(service->Open());
    }
};

TFixture& Fixture() {
    static TFixture* f = new TFixture; // lives for the whole run
    return *f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    TFixture& f = Fixture();
    const QString act = QString::fromLatin1(Acts[data[0] & 7]);
    QString p = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                  static_cast<qsizetype>(size - 1));
    QJsonObject o = QJsonDocument::fromJson(p.toUtf8()).object();
    if ((data[0] & 8) && !o.isEmpty()) {
        if (o.value(QStringLiteral("k")).toString() == u"*")
            o.insert(QStringLiteral("k"), f.lastKey);
        o.insert(QStringLiteral("t"), QString::number(Now));
        QStringList values;
        for (const QString& key : Signed(act))
            values << o.value(key).toString();
        o.insert(QStringLiteral("sign"), StrToMD5(values.join(QLatin1Char('&'))));
        p = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }

    if ((data[0] & 16) && act == u"msg")
        f.service->PostMessage(o.value(QStringLiteral("u")).toString(), QStringLiteral("客服"),
                               o.value(QStringLiteral("qc")).toString());

    f.log.clear();
    const QString body = f.service->Handle(act, p, QStringLiteral("127.0.0.1"));

    // Always one object with a known code; a value only with success.
    QJsonParseError err{};
    const QJsonObject answer = QJsonDocument::fromJson(body.toUtf8(), &err).object();
    check(err.error == QJsonParseError::NoError);
    const QJsonValue r = answer.value(QStringLiteral("r"));
    check(r.isDouble());
    const int code = r.toInt();
    check(code >= -5 && code <= 1);
    check(!answer.contains(QStringLiteral("v")) || code == 1);
    if (code == 1 && answer.value(QStringLiteral("v")).isString() &&
        (act == u"register" || act == u"login" || act == u"mpwd"))
        f.lastKey = answer.value(QStringLiteral("v")).toString();

    if (std::getenv("TROVEX_FUZZ_TRACE")) // what each input did, when reproducing a finding
        std::fprintf(stderr, "%s -> %s\n", f.log.value(0).toUtf8().constData(),
                     body.toUtf8().constData());

    // One log line, printable, never holding what is secret in the request.
    check(f.log.size() == 1);
    for (const QChar c : f.log.first())
        check(c.unicode() >= 0x20 && c.unicode() != 0x7f);
    QString open; // what may be shown: a secret inside these is no leak
    for (const char* shown : {"u", "v", "pt", "t", "qa"})
        open += o.value(QLatin1String(shown)).toString() + QLatin1Char('\n');
    for (const char* secret : {"p", "np", "k", "sign"}) {
        const QString value = o.value(QLatin1String(secret)).toString();
        if (value.size() >= 16 && !open.contains(value) && !act.contains(value))
            check(!f.log.first().contains(value) && !body.contains(value));
    }
    return 0;
}
