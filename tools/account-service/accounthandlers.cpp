/*
 * Answers the requests of the account protocol. Handle() parses the JSON, picks the action and
 * logs one line; each action first runs CheckRequest(), then its own checks, and only then changes
 * the store. The result code goes out both in the body and through r, so the log line shows what
 * the client got. Session keys and reset tokens reach the store only as KeyHash() values. The
 * minimum version and the log output are shared between threads, each under its own lock.
 */
#include "tools/account-service/accounthandlers.h"

#include "core/smencrypt.h"
#include "core/smsystem.h"
#include "store/accountdb.h"
#include "tools/account-service/servicetext.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>

using namespace ServiceText;

namespace {

// Result codes of the protocol.
constexpr int kOk = 1;
// Also the answer when a request limit refuses and when no message is waiting, so a client cannot
// tell these from a store failure.
constexpr int kServerError = 0;
// Also given for an unknown action and for a p that is not a JSON object.
constexpr int kBadParams = -1;
constexpr int kCode2 =
    -2; // register: exists; login, verify: disabled; mpwd: old password; fpwd: no account
constexpr int kCode3 = -3; // login: no account or wrong password; else: key no longer valid
constexpr int kBadVersion = -4;
// Covers a stale time stamp and a replayed signature as well as a wrong one.
constexpr int kBadSign = -5;

// Without withV the body holds the code alone, such as {"r":-3}; v is not sent as an empty text.
QString Answer(int r, const QString& v = {}, bool withV = false) {
    QJsonObject o{{QStringLiteral("r"), r}};
    if (withV)
        o.insert(QStringLiteral("v"), v);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// NotFound means something different to each action, so the caller supplies its code. Conflict and
// Failed both become kServerError.
int Code(TStoreResult st, int notFound) {
    switch (st) {
    case TStoreResult::Ok:
        return kOk;
    case TStoreResult::NotFound:
        return notFound;
    default:
        return kServerError;
    }
}

} // namespace

// The options, store and hasher are held by reference and must outlive this object. The limits and
// the minimum version are taken from the options here, so later changes to those options have no
// effect on them.
TAccountHandlers::TAccountHandlers(const TAccountServiceOptions& opt, TAccountStore& store,
                                   TPasswordHasher& hasher, QString outbox,
                                   std::function<QString()> baseUrl)
    : FOpt(opt), FStore(store), FHasher(hasher), FOutbox(std::move(outbox)),
      FBaseUrl(std::move(baseUrl)), FMinVersion(opt.minVersion),
      FRegisterPerAddress(opt.abuse.registerPerAddress),
      FResetPerAddress(opt.abuse.resetPerAddress), FResetPerAccount(opt.abuse.resetPerAccount),
      FFailedPerAddress(opt.abuse.failedLoginPerAddress),
      FFailedPerAccount(opt.abuse.failedLoginPerAccount) {}

// In milliseconds, the unit of the request time stamps. A clock in the options replaces the system
// time for the time stamp window, the limits and the stored times, but not for the log lines,
// which read the system clock themselves.
int64_t TAccountHandlers::Now() const {
    return FOpt.clock ? FOpt.clock() : TSWSystem::DateTimeToUnixEx(QDateTime::currentDateTime());
}

// The lock covers the callback too, so lines from parallel requests come one at a time. A callback
// that logs through this object again would wait on itself for ever.
void TAccountHandlers::Log(const QString& line) const {
    std::lock_guard<std::mutex> g(FLogLock);
    if (FOpt.log)
        FOpt.log(line);
    else
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// Requests may be reading the text on other threads while it is replaced, hence the lock here and
// in VersionAccepted().
void TAccountHandlers::SetMinVersion(const QString& version) {
    std::lock_guard<std::mutex> g(FVersionLock);
    FMinVersion = version.toLower();
}

bool TAccountHandlers::VersionAccepted(const QString& version) const {
    std::lock_guard<std::mutex> g(FVersionLock);
    return VersionAtLeast(version, FMinVersion);
}

// Required fields present as strings, a fresh time stamp, the right signature, and a
// signature not used before: a captured request cannot be sent again.
int TAccountHandlers::CheckRequest(const TReq& req, const std::vector<const char*>& fields,
                                   const std::vector<QString>& signedValues) {
    // Tests the type, not just the presence: Get() turns a number or a missing field into an empty
    // text, which could not be told from a field sent empty.
    for (const char* f : fields)
        if (!req.o.value(QLatin1String(f)).isString())
            return kBadParams;
    const QString t = req.Get("t");
    if (!AllDigits(t))
        return kBadParams;
    const int64_t now = Now();
    // Both ends of the window are included: with now 5000 and a skew of 1000, t from 4000 to 6000
    // passes. A digit text too long for 64 bits converts to 0 and so counts as very old.
    const int64_t skew = t.toLongLong() - now;
    if (skew > FOpt.maxClockSkewMs || skew < -FOpt.maxClockSkewMs)
        return kBadSign; // stale or badly clocked
    QStringList source;
    for (const QString& v : signedValues)
        source << v;
    // Lower case before it is compared and remembered, so the same signature in capitals is still
    // recognised as a replay.
    const QString sign = req.Get("sign").toLower();
    // The signed text is the values joined with "&" in the order the action lists them; fpwd, for
    // example, signs "name&t". Changing that order in an action breaks its existing clients.
    if (!SameSecret(StrToMD5(source.join(QLatin1Char('&'))), sign))
        return kBadSign;
    // Kept until the time stamp leaves the window; after that the check above refuses it.
    switch (FStore.RememberSignature(sign, t.toLongLong() + FOpt.maxClockSkewMs, now)) {
    case TStoreResult::Ok:
        return kOk;
    case TStoreResult::Conflict:
        return kBadSign; // replayed
    default:
        return kServerError;
    }
}

// True means the request must be turned away; the reason is then already logged, and the caller
// only has to answer.
bool TAccountHandlers::Limited(TRateLimiter& limiter, const QString& key, const TReq& q,
                               const char* what) {
    if (limiter.Take(key, Now()))
        return false;
    Log(QStringLiteral("%1 %2 refused u=%3: too many %4")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODate), Printable(q.remote),
                 Printable(q.Get("u")), QLatin1String(what)));
    return true;
}

QString TAccountHandlers::Register(const TReq& q, int& r) {
    r = CheckRequest(q, {"u", "p", "pt", "v", "t", "sign"},
                     {q.Get("u"), q.Get("p"), q.Get("pt"), q.Get("v"), q.Get("t")});
    // The client's own rule for account names (no control characters, no "/", …).
    const QString name = q.Get("u");
    // Looks at the fields only while r is kOk, so that a bad signature is not reported as bad
    // parameters.
    if (r == kOk && (name.trimmed().isEmpty() || !IsDigest(q.Get("p")) ||
                     !TSWAccountDB::CheckAccountName(name, QString(), nullptr)))
        r = kBadParams;
    if (r != kOk)
        return Answer(r);
    if (!VersionAccepted(q.Get("v")))
        return Answer(r = kBadVersion);
    if (Limited(FRegisterPerAddress, q.remote, q, "registrations from this address"))
        return Answer(r = kServerError);
    // The lookup spares the cost of a password hash when the name is taken. It does not reserve
    // the name, so AddUser() below can still report Conflict.
    TUserRow existing;
    const TStoreResult found = FStore.FindUser(name, existing);
    if (found == TStoreResult::Ok)
        return Answer(r = kCode2);
    if (found != TStoreResult::NotFound)
        return Answer(r = kServerError);
    // The digest is hashed in lower case here, in Login() and in ModifyPassword(). All three must
    // agree, or a client that sends capitals could not log in to its own account.
    const std::optional<QString> hash = FHasher.Hash(q.Get("p").toLower());
    if (!hash)
        return Answer(r = kServerError);
    const QString key = RandomHex(16);
    // The account and its first key in one statement; the unique name decides a race.
    const TStoreResult added =
        FStore.AddUser(TUserRow{name, *hash, KeyHash(key), q.Get("v"), false}, Now());
    if (added == TStoreResult::Conflict)
        return Answer(r = kCode2);
    if (added != TStoreResult::Ok)
        return Answer(r = kServerError);
    return Answer(r = kOk, key, true);
}

QString TAccountHandlers::Login(const TReq& q, int& r) {
    r = CheckRequest(q, {"u", "p", "pt", "v", "t", "sign"},
                     {q.Get("u"), q.Get("p"), q.Get("pt"), q.Get("v"), q.Get("t")});
    if (r == kOk && !IsDigest(q.Get("p")))
        r = kBadParams;
    if (r != kOk)
        return Answer(r);
    if (!VersionAccepted(q.Get("v")))
        return Answer(r = kBadVersion);
    const QString name = q.Get("u");
    const int64_t now = Now();
    // Asked before the password is hashed, so a refused address or account costs no hashing.
    // Allows() is used here because only a failed match is to be counted, further down.
    if (!FFailedPerAddress.Allows(q.remote, now) || !FFailedPerAccount.Allows(name, now)) {
        Log(QStringLiteral("%1 %2 refused u=%3: too many failed logins")
                .arg(QDateTime::currentDateTime().toString(Qt::ISODate), Printable(q.remote),
                     Printable(name)));
        return Answer(r = kServerError);
    }
    TUserRow u;
    const TStoreResult found = FStore.FindUser(name, u);
    if (found == TStoreResult::Failed || found == TStoreResult::Conflict)
        return Answer(r = kServerError);
    // An unknown account still goes through Matches(), with no stored hash. It then counts as a
    // failed login and gets the same code as a wrong password.
    const std::optional<QString> stored =
        found == TStoreResult::Ok ? std::optional<QString>(u.pwhash) : std::nullopt;
    if (!FHasher.Matches(stored, q.Get("p").toLower())) {
        FFailedPerAddress.Take(q.remote, now);
        FFailedPerAccount.Take(name, now);
        return Answer(r = kCode3);
    }
    // Tested only after the password matched, so a caller with a wrong password does not learn
    // that the account is disabled.
    if (u.disabled)
        return Answer(r = kCode2);
    // A new login replaces the key: a session elsewhere ends at its next check.
    const QString key = RandomHex(16);
    // Stored together with the key, because ModifyPassword() has no version in its request and
    // reads this one.
    const QString v = q.Get("v");
    if (FStore.SetKey(u.name, KeyHash(key), &v) != TStoreResult::Ok)
        return Answer(r = kServerError);
    return Answer(r = kOk, key, true);
}

QString TAccountHandlers::ModifyPassword(const TReq& q, int& r) {
    r = CheckRequest(q, {"u", "k", "p", "np", "t", "sign"},
                     {q.Get("u"), q.Get("k"), q.Get("p"), q.Get("np"), q.Get("t")});
    if (r == kOk && (!IsDigest(q.Get("p")) || !IsDigest(q.Get("np"))))
        r = kBadParams;
    if (r != kOk)
        return Answer(r);
    TUserRow u;
    const TStoreResult found = FStore.FindUser(q.Get("u"), u);
    if (found == TStoreResult::Failed)
        return Answer(r = kServerError);
    // An empty key hash means that no session exists, so no key can match it. A disabled account
    // also gets kCode3 here, since kCode2 tells this client that the old password is wrong.
    if (found != TStoreResult::Ok || u.disabled || u.keyHash.isEmpty() ||
        !SameSecret(KeyHash(q.Get("k")), u.keyHash))
        return Answer(r = kCode3);
    // Judges the version stored by the last registration, login or verify.
    if (!VersionAccepted(u.version))
        return Answer(r = kBadVersion);
    if (!FHasher.Matches(u.pwhash, q.Get("p").toLower()))
        return Answer(r = kCode2);
    const std::optional<QString> hash = FHasher.Hash(q.Get("np").toLower());
    if (!hash)
        return Answer(r = kServerError);
    // The change also replaces the session key. The key this request came with stops working, and
    // the client must go on with the one in v.
    const QString key = RandomHex(16);
    // Only over the hash that was checked: of parallel changes one wins, the rest find the
    // old password no longer right.
    const TStoreResult changed = FStore.ChangePassword(u.name, u.pwhash, *hash, KeyHash(key));
    if (changed == TStoreResult::Conflict)
        return Answer(r = kCode2);
    if (changed != TStoreResult::Ok)
        return Answer(r = kServerError);
    return Answer(r = kOk, key, true);
}

QString TAccountHandlers::FindPassword(const TReq& q, int& r) {
    r = CheckRequest(q, {"u", "t", "sign"}, {q.Get("u"), q.Get("t")});
    if (r != kOk)
        return Answer(r);
    // The address is tried first, and a refusal there skips the second call, so it does not use up
    // the resets of the account. Both come before the lookup, so unknown names are limited too.
    if (Limited(FResetPerAddress, q.remote, q, "resets from this address") ||
        Limited(FResetPerAccount, q.Get("u"), q, "resets for this account"))
        return Answer(r = kServerError);
    TUserRow u;
    const TStoreResult found = FStore.FindUser(q.Get("u"), u);
    if (found != TStoreResult::Ok)
        return Answer(r = Code(found, kCode2));
    // The plain token goes only into the mail. The row is added first because its id names the
    // mail file.
    const QString token = RandomHex(24);
    int64_t id = 0;
    if (FStore.AddReset(u.name, KeyHash(token), Now(), id) != TStoreResult::Ok)
        return Answer(r = kServerError);
    if (!WriteResetMail(id, u.name, token))
        return Answer(r = kServerError);
    return Answer(r = kOk);
}

bool TAccountHandlers::WriteResetMail(int64_t id, const QString& user, const QString& token) {
    QDir dir;
    if (!dir.mkpath(FOutbox))
        return false;
    // The file is named by the request's number: the account name never makes a path.
    QSaveFile f(QDir(FOutbox).filePath(QStringLiteral("reset-%1.eml").arg(id)));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Asked for at each mail rather than once at construction, because the service may learn its
    // port only when it binds.
    const QString base = FOpt.resetUrl.isEmpty() ? FBaseUrl() : FOpt.resetUrl;
    // The three texts are filled in by one arg() call, so a "%2" inside an account name is left as
    // it is.
    const QString mail = QStringLiteral("To: %1\r\nSubject: Trovex password reset\r\n"
                                        "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                                        "%2/reset.do?token=%3\r\n")
                             .arg(Printable(user), base, token);
    // The result of write() can be ignored: QSaveFile remembers the error and commit() then
    // returns false. The named file appears only on commit, so whoever reads the folder never
    // meets half a mail.
    f.write(mail.toUtf8());
    return f.commit();
}

QString TAccountHandlers::Feedback(const TReq& q, int& r) {
    r = CheckRequest(q, {"k", "pt", "qa", "t", "sign"}, {q.Get("k"), q.Get("pt"), q.Get("t")});
    if (r != kOk)
        return Answer(r);
    TUserRow u;
    // The request names no user; the account is found by its session key alone. An empty key
    // counts as no account without asking the store.
    const QString key = q.Get("k");
    const TStoreResult found =
        key.isEmpty() ? TStoreResult::NotFound : FStore.FindByKey(KeyHash(key), u);
    if (found == TStoreResult::Failed)
        return Answer(r = kServerError);
    if (found != TStoreResult::Ok || u.disabled)
        return Answer(r = kCode3);
    // Both forms are stored, the text as it arrived and the decoded one. FormDecode() runs first,
    // and JsonUnescape() works on its result.
    const QString raw = q.Get("qa");
    int64_t id = 0;
    if (FStore.AddFeedback(u.name, raw, JsonUnescape(FormDecode(raw)), Now(), id) !=
        TStoreResult::Ok)
        return Answer(r = kServerError);
    return Answer(r = kOk, QStringLiteral("fb%1").arg(id), true);
}

// The key is compared before the disabled flag is looked at, so only the holder of the key gets
// kCode2. The row in u is meant for use only after kOk.
int TAccountHandlers::KeyedUser(const TReq& q, TUserRow& u) {
    const TStoreResult found = FStore.FindUser(q.Get("u"), u);
    if (found == TStoreResult::Failed)
        return kServerError;
    if (found != TStoreResult::Ok || u.keyHash.isEmpty() ||
        !SameSecret(KeyHash(q.Get("k")), u.keyHash))
        return kCode3;
    return u.disabled ? kCode2 : kOk;
}

QString TAccountHandlers::Verify(const TReq& q, int& r) {
    r = CheckRequest(q, {"u", "k", "pt", "v", "t", "sign"},
                     {q.Get("u"), q.Get("k"), q.Get("pt"), q.Get("v"), q.Get("t")});
    if (r != kOk)
        return Answer(r);
    TUserRow u;
    if ((r = KeyedUser(q, u)) != kOk)
        return Answer(r);
    if (!VersionAccepted(q.Get("v")))
        return Answer(r = kBadVersion);
    // Kept only once it was accepted, so that a later password change is judged by the version in
    // use.
    if (FStore.SetVersion(u.name, q.Get("v")) != TStoreResult::Ok)
        return Answer(r = kServerError);
    return Answer(r = kOk);
}

QString TAccountHandlers::Message(const TReq& q, int& r) {
    r = CheckRequest(q, {"u", "k", "pt", "t", "sign"},
                     {q.Get("u"), q.Get("k"), q.Get("pt"), q.Get("t")});
    if (r != kOk)
        return Answer(r);
    TUserRow u;
    if ((r = KeyedUser(q, u)) != kOk)
        return Answer(r);
    // Each request takes at most one message, so a client with several waiting has to ask again
    // until it gets 0.
    TMessageRow m;
    if (FStore.ClaimMessage(u.name, m) != TStoreResult::Ok)
        return Answer(r = kServerError); // nothing is waiting, or the store failed
    // Sent as text, the 64-bit id keeps all its digits even in a client that reads JSON numbers as
    // doubles.
    const QJsonObject v{{QStringLiteral("id"), QString::number(m.id)},
                        {QStringLiteral("replyer"), m.author},
                        {QStringLiteral("qc"), m.content},
                        {QStringLiteral("addTime"), m.addTime}};
    r = kOk;
    // Built here because Answer() can carry neither mt nor an object as v.
    const QJsonObject o{
        {QStringLiteral("r"), kOk}, {QStringLiteral("mt"), 1}, {QStringLiteral("v"), v}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString TAccountHandlers::Handle(const QString& act, const QString& p, const QString& remote) {
    // Stays in force when the JSON is bad or the action unknown, as no handler then sets it.
    int r = kBadParams;
    QString body;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(p.toUtf8(), &err);
    // Made before the parse result is tested because the log line below needs it. For bad JSON the
    // object is empty, and the user is logged as empty.
    const TReq q{doc.object(), remote};
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        body = Answer(r);
    else if (act == u"register")
        body = Register(q, r);
    else if (act == u"login")
        body = Login(q, r);
    else if (act == u"mpwd")
        body = ModifyPassword(q, r);
    else if (act == u"fpwd")
        body = FindPassword(q, r);
    else if (act == u"feedback")
        body = Feedback(q, r);
    else if (act == u"verify")
        body = Verify(q, r);
    else if (act == u"msg")
        body = Message(q, r);
    else
        body = Answer(r);
    // Never the digests, the key or the signature.
    Log(QStringLiteral("%1 %2 act=%3 u=%4 r=%5")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODate), Printable(remote),
                 Printable(act), Printable(q.Get("u")))
            .arg(r));
    return body;
}
