#include "tools/account-service/accountservice.h"

#include "core/smencrypt.h"
#include "core/smsystem.h"
#include "tools/exclusiveport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <mutex>
#include <sodium.h>
#include <sqlite3.h>
#include <thread>

namespace {

// Result codes of the protocol.
constexpr int kOk = 1;
constexpr int kServerError = 0;
constexpr int kBadParams = -1;
constexpr int kCode2 =
    -2; // register: exists; login, verify: disabled; mpwd: old password; fpwd: no account
constexpr int kCode3 = -3; // login: no account or wrong password; else: key no longer valid
constexpr int kBadVersion = -4;
constexpr int kBadSign = -5;

QString Hex(const unsigned char* bytes, size_t n) {
    std::vector<char> out(n * 2 + 1);
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    return QString::fromLatin1(out.data());
}

QString RandomHex(size_t n) {
    std::vector<unsigned char> buf(n);
    randombytes_buf(buf.data(), n);
    return Hex(buf.data(), n);
}

QString KeyHash(const QString& key) {
    const QByteArray k = key.toUtf8();
    unsigned char h[crypto_generichash_BYTES];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(k.constData()),
                       static_cast<unsigned long long>(k.size()), nullptr, 0);
    return Hex(h, sizeof h);
}

bool SameSecret(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() != y.size() || x.isEmpty())
        return false;
    return sodium_memcmp(x.constData(), y.constData(), static_cast<size_t>(x.size())) == 0;
}

bool IsDigest(const QString& s) {
    if (s.size() != 32)
        return false;
    for (const QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

bool AllDigits(const QString& s) {
    if (s.isEmpty() || s.size() > 18)
        return false;
    for (const QChar c : s)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    return true;
}

// Form decoding of the feedback text: "+" is a space, "%XX" a byte, the bytes UTF-8.
QString FormDecode(const QString& s) {
    QByteArray bytes = s.toUtf8();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// Undoes the JSON string escaping of the feedback text; raw control characters stay as they
// are (the client escapes only some of them).
QString JsonUnescape(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c != u'\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        const QChar e = s[++i];
        switch (e.unicode()) {
        case 'b':
            out += QChar(u'\b');
            break;
        case 'f':
            out += QChar(u'\f');
            break;
        case 'n':
            out += QChar(u'\n');
            break;
        case 'r':
            out += QChar(u'\r');
            break;
        case 't':
            out += QChar(u'\t');
            break;
        case 'u': {
            bool ok = false;
            const ushort v = s.mid(i + 1, 4).toUShort(&ok, 16);
            if (ok && i + 4 < s.size()) {
                out += QChar(v);
                i += 4;
            } else {
                out += e;
            }
            break;
        }
        default:
            out += e; // \" \\ \/ and anything else: the character itself
        }
    }
    return out;
}

QString Printable(const QString& s) {
    QString out = s.left(80);
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    return out;
}

// One prepared statement, finalized when it goes out of scope.
class TStmt {
public:
    TStmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr); }
    ~TStmt() { sqlite3_finalize(FStmt); }
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;
    bool ok() const { return FStmt != nullptr; }
    TStmt& bind(int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(FStmt, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TStmt& bind(int i, int64_t v) {
        sqlite3_bind_int64(FStmt, i, v);
        return *this;
    }
    int step() { return FStmt ? sqlite3_step(FStmt) : SQLITE_ERROR; }
    bool exec() { return step() == SQLITE_DONE; }
    QString text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(FStmt, col)) : QString();
    }
    int64_t integer(int col) const { return sqlite3_column_int64(FStmt, col); }

private:
    sqlite3_stmt* FStmt = nullptr;
};

const char* const kSchema = R"(
create table if not exists users(
    name text primary key, pwhash text not null, key_hash text, version text,
    disabled integer not null default 0, created integer not null);
create index if not exists users_key on users(key_hash);
create table if not exists messages(
    id integer primary key autoincrement, user text not null, author text not null,
    content text not null, add_time text not null, delivered integer not null default 0);
create table if not exists feedback(
    id integer primary key autoincrement, user text not null, raw text not null,
    content text not null, created integer not null);
create table if not exists resets(
    id integer primary key autoincrement, user text not null, token_hash text not null,
    created integer not null);
)";

struct TUserRow {
    QString name, pwhash, keyHash, version;
    bool disabled = false;
};

} // namespace

TPwHashCost TPwHashCost::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}
TPwHashCost TPwHashCost::Minimum() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}
TPwHashCost TPwHashCost::Moderate() {
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

std::vector<int> ParseServiceVersion(const QString& version) {
    std::vector<int> parts;
    qsizetype i = 0;
    while (i < version.size() && !version[i].isDigit())
        ++i;
    for (const QString& piece : version.mid(i).split(QLatin1Char('.'))) {
        bool ok = false;
        const int v = piece.toInt(&ok);
        if (!ok)
            break;
        parts.push_back(v);
    }
    return parts;
}

struct TAccountService::Impl {
    TAccountServiceOptions opt;
    mutable std::mutex lock; // one request at a time over the one connection
    sqlite3* db = nullptr;
    QString lastError;
    httplib::Server server;
    std::thread thread;
    int port = 0;

    // The fields of one request.
    struct TReq {
        QJsonObject o;
        QString Get(const char* key) const { return o.value(QLatin1String(key)).toString(); }
    };

    ~Impl() {
        if (db)
            sqlite3_close(db);
    }

    int64_t Now() const {
        return opt.clock ? opt.clock() : TSWSystem::DateTimeToUnixEx(QDateTime::currentDateTime());
    }

    void Log(const QString& line) const {
        if (opt.log)
            opt.log(line);
        else
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }

    bool Exec(const char* sql) {
        char* err = nullptr;
        const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK;
        if (!ok)
            lastError = QString::fromUtf8(err ? err : "sqlite error");
        sqlite3_free(err);
        return ok;
    }

    bool Open() {
        if (db)
            return true;
        if (sodium_init() < 0) {
            lastError = QStringLiteral("libsodium could not start");
            return false;
        }
        if (opt.dbPath.isEmpty()) {
            lastError = QStringLiteral("no database path");
            return false;
        }
        const QByteArray path = QFile::encodeName(opt.dbPath);
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            lastError = QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot open the database");
            sqlite3_close(db);
            db = nullptr;
            return false;
        }
        sqlite3_busy_timeout(db, 5000);
        return Exec("pragma journal_mode=wal") && Exec(kSchema);
    }

    std::optional<TUserRow> FindUser(const QString& name) {
        TStmt s(db, "select name, pwhash, key_hash, version, disabled from users where name=?");
        s.bind(1, name);
        if (s.step() != SQLITE_ROW)
            return std::nullopt;
        return TUserRow{s.text(0), s.text(1), s.text(2), s.text(3), s.integer(4) != 0};
    }

    std::optional<TUserRow> FindByKey(const QString& key) {
        if (key.isEmpty())
            return std::nullopt;
        TStmt s(db, "select name, pwhash, key_hash, version, disabled from users "
                    "where key_hash=?");
        s.bind(1, KeyHash(key));
        if (s.step() != SQLITE_ROW)
            return std::nullopt;
        return TUserRow{s.text(0), s.text(1), s.text(2), s.text(3), s.integer(4) != 0};
    }

    bool KeyMatches(const TUserRow& u, const QString& key) const {
        return !u.keyHash.isEmpty() && !key.isEmpty() && SameSecret(KeyHash(key), u.keyHash);
    }

    bool VersionAccepted(const QString& version) const {
        if (opt.minVersion.isEmpty())
            return true;
        const std::vector<int> have = ParseServiceVersion(version);
        const std::vector<int> need = ParseServiceVersion(opt.minVersion);
        if (have.empty())
            return false;
        const size_t n = std::max(have.size(), need.size());
        for (size_t i = 0; i < n; ++i) {
            const int a = i < have.size() ? have[i] : 0;
            const int b = i < need.size() ? need[i] : 0;
            if (a != b)
                return a > b;
        }
        return true;
    }

    std::optional<QString> HashPassword(const QString& digest) {
        const QByteArray pw = digest.toUtf8();
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                              opt.pwhash.opsLimit, opt.pwhash.memLimit) != 0)
            return std::nullopt;
        return QString::fromLatin1(out);
    }

    static bool PasswordMatches(const TUserRow& u, const QString& digest) {
        const QByteArray pw = digest.toUtf8();
        const QByteArray stored = u.pwhash.toLatin1();
        return crypto_pwhash_str_verify(stored.constData(), pw.constData(),
                                        static_cast<unsigned long long>(pw.size())) == 0;
    }

    // A new session key for the user; only its hash is stored.
    std::optional<QString> NewKey(const QString& name, const QString* version) {
        const QString key = RandomHex(16);
        TStmt s(db, version ? "update users set key_hash=?, version=? where name=?"
                            : "update users set key_hash=? where name=?");
        s.bind(1, KeyHash(key));
        if (version)
            s.bind(2, *version).bind(3, name);
        else
            s.bind(2, name);
        if (!s.exec())
            return std::nullopt;
        return key;
    }

    static QString Answer(int r, const QString& v = {}, bool withV = false) {
        QJsonObject o{{QStringLiteral("r"), r}};
        if (withV)
            o.insert(QStringLiteral("v"), v);
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }

    // Required fields present as strings, a fresh time stamp and the right signature.
    int CheckRequest(const TReq& req, const std::vector<const char*>& fields,
                     const std::vector<QString>& signedValues) const {
        for (const char* f : fields)
            if (!req.o.value(QLatin1String(f)).isString())
                return kBadParams;
        const QString t = req.Get("t");
        if (!AllDigits(t))
            return kBadParams;
        const int64_t skew = t.toLongLong() - Now();
        if (skew > opt.maxClockSkewMs || skew < -opt.maxClockSkewMs)
            return kBadSign; // replayed or badly clocked
        QStringList source;
        for (const QString& v : signedValues)
            source << v;
        const QString expected = StrToMD5(source.join(QLatin1Char('&')));
        return SameSecret(expected, req.Get("sign").toLower()) ? kOk : kBadSign;
    }

    QString Register(const TReq& q, int& r) {
        r = CheckRequest(q, {"u", "p", "pt", "v", "t", "sign"},
                         {q.Get("u"), q.Get("p"), q.Get("pt"), q.Get("v"), q.Get("t")});
        if (r == kOk && (q.Get("u").trimmed().isEmpty() || !IsDigest(q.Get("p"))))
            r = kBadParams;
        if (r != kOk)
            return Answer(r);
        if (!VersionAccepted(q.Get("v")))
            return Answer(r = kBadVersion);
        if (FindUser(q.Get("u")))
            return Answer(r = kCode2);
        const std::optional<QString> hash = HashPassword(q.Get("p").toLower());
        if (!hash)
            return Answer(r = kServerError);
        TStmt s(db, "insert into users(name, pwhash, version, created) values(?,?,?,?)");
        s.bind(1, q.Get("u")).bind(2, *hash).bind(3, q.Get("v")).bind(4, Now());
        if (!s.exec())
            return Answer(r = kServerError);
        const QString v = q.Get("v");
        const std::optional<QString> key = NewKey(q.Get("u"), &v);
        if (!key)
            return Answer(r = kServerError);
        return Answer(r = kOk, *key, true);
    }

    QString Login(const TReq& q, int& r) {
        r = CheckRequest(q, {"u", "p", "pt", "v", "t", "sign"},
                         {q.Get("u"), q.Get("p"), q.Get("pt"), q.Get("v"), q.Get("t")});
        if (r == kOk && !IsDigest(q.Get("p")))
            r = kBadParams;
        if (r != kOk)
            return Answer(r);
        if (!VersionAccepted(q.Get("v")))
            return Answer(r = kBadVersion);
        const std::optional<TUserRow> u = FindUser(q.Get("u"));
        if (!u || !PasswordMatches(*u, q.Get("p").toLower()))
            return Answer(r = kCode3);
        if (u->disabled)
            return Answer(r = kCode2);
        // A new login replaces the key: a session elsewhere ends at its next check.
        const QString v = q.Get("v");
        const std::optional<QString> key = NewKey(u->name, &v);
        if (!key)
            return Answer(r = kServerError);
        return Answer(r = kOk, *key, true);
    }

    QString ModifyPassword(const TReq& q, int& r) {
        r = CheckRequest(q, {"u", "k", "p", "np", "t", "sign"},
                         {q.Get("u"), q.Get("k"), q.Get("p"), q.Get("np"), q.Get("t")});
        if (r == kOk && (!IsDigest(q.Get("p")) || !IsDigest(q.Get("np"))))
            r = kBadParams;
        if (r != kOk)
            return Answer(r);
        const std::optional<TUserRow> u = FindUser(q.Get("u"));
        if (!u || u->disabled || !KeyMatches(*u, q.Get("k")))
            return Answer(r = kCode3);
        if (!VersionAccepted(u->version))
            return Answer(r = kBadVersion);
        if (!PasswordMatches(*u, q.Get("p").toLower()))
            return Answer(r = kCode2);
        const std::optional<QString> hash = HashPassword(q.Get("np").toLower());
        if (!hash)
            return Answer(r = kServerError);
        TStmt s(db, "update users set pwhash=? where name=?");
        s.bind(1, *hash).bind(2, u->name);
        if (!s.exec())
            return Answer(r = kServerError);
        const std::optional<QString> key = NewKey(u->name, nullptr);
        if (!key)
            return Answer(r = kServerError);
        return Answer(r = kOk, *key, true);
    }

    QString FindPassword(const TReq& q, int& r) {
        r = CheckRequest(q, {"u", "t", "sign"}, {q.Get("u"), q.Get("t")});
        if (r != kOk)
            return Answer(r);
        const std::optional<TUserRow> u = FindUser(q.Get("u"));
        if (!u)
            return Answer(r = kCode2);
        const QString token = RandomHex(24);
        TStmt s(db, "insert into resets(user, token_hash, created) values(?,?,?)");
        s.bind(1, u->name).bind(2, KeyHash(token)).bind(3, Now());
        if (!s.exec())
            return Answer(r = kServerError);
        const int64_t id = sqlite3_last_insert_rowid(db);
        if (!WriteResetMail(id, u->name, token))
            return Answer(r = kServerError);
        return Answer(r = kOk);
    }

    QString Outbox() const {
        if (!opt.outbox.isEmpty())
            return opt.outbox;
        return QFileInfo(opt.dbPath).absoluteDir().filePath(QStringLiteral("outbox"));
    }

    bool WriteResetMail(int64_t id, const QString& user, const QString& token) {
        QDir dir;
        if (!dir.mkpath(Outbox()))
            return false;
        // The file is named by the request's number: the account name never makes a path.
        QSaveFile f(QDir(Outbox()).filePath(QStringLiteral("reset-%1.eml").arg(id)));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        const QString base = opt.resetUrl.isEmpty()
                                 ? QStringLiteral("http://%1:%2").arg(opt.host).arg(port)
                                 : opt.resetUrl;
        const QString mail = QStringLiteral("To: %1\r\nSubject: Trovex password reset\r\n"
                                            "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                                            "%2/reset.do?token=%3\r\n")
                                 .arg(Printable(user), base, token);
        f.write(mail.toUtf8());
        return f.commit();
    }

    QString Feedback(const TReq& q, int& r) {
        r = CheckRequest(q, {"k", "pt", "qa", "t", "sign"}, {q.Get("k"), q.Get("pt"), q.Get("t")});
        if (r != kOk)
            return Answer(r);
        const std::optional<TUserRow> u = FindByKey(q.Get("k"));
        if (!u || u->disabled)
            return Answer(r = kCode3);
        const QString raw = q.Get("qa");
        TStmt s(db, "insert into feedback(user, raw, content, created) values(?,?,?,?)");
        s.bind(1, u->name).bind(2, raw).bind(3, JsonUnescape(FormDecode(raw))).bind(4, Now());
        if (!s.exec())
            return Answer(r = kServerError);
        return Answer(r = kOk, QStringLiteral("fb%1").arg(sqlite3_last_insert_rowid(db)), true);
    }

    QString Verify(const TReq& q, int& r) {
        r = CheckRequest(q, {"u", "k", "pt", "v", "t", "sign"},
                         {q.Get("u"), q.Get("k"), q.Get("pt"), q.Get("v"), q.Get("t")});
        if (r != kOk)
            return Answer(r);
        const std::optional<TUserRow> u = FindUser(q.Get("u"));
        if (!u || !KeyMatches(*u, q.Get("k")))
            return Answer(r = kCode3);
        if (u->disabled)
            return Answer(r = kCode2);
        if (!VersionAccepted(q.Get("v")))
            return Answer(r = kBadVersion);
        TStmt s(db, "update users set version=? where name=?");
        s.bind(1, q.Get("v")).bind(2, u->name);
        s.exec();
        return Answer(r = kOk);
    }

    QString Message(const TReq& q, int& r) {
        r = CheckRequest(q, {"u", "k", "pt", "t", "sign"},
                         {q.Get("u"), q.Get("k"), q.Get("pt"), q.Get("t")});
        if (r != kOk)
            return Answer(r);
        const std::optional<TUserRow> u = FindUser(q.Get("u"));
        if (!u || !KeyMatches(*u, q.Get("k")))
            return Answer(r = kCode3);
        if (u->disabled)
            return Answer(r = kCode2);
        TStmt s(db, "select id, author, content, add_time from messages "
                    "where user=? and delivered=0 order by id limit 1");
        s.bind(1, u->name);
        if (s.step() != SQLITE_ROW)
            return Answer(r = kServerError); // nothing is waiting
        const int64_t id = s.integer(0);
        const QJsonObject v{{QStringLiteral("id"), QString::number(id)},
                            {QStringLiteral("replyer"), s.text(1)},
                            {QStringLiteral("qc"), s.text(2)},
                            {QStringLiteral("addTime"), s.text(3)}};
        TStmt done(db, "update messages set delivered=1 where id=?");
        done.bind(1, id);
        if (!done.exec())
            return Answer(r = kServerError);
        r = kOk;
        const QJsonObject o{
            {QStringLiteral("r"), kOk}, {QStringLiteral("mt"), 1}, {QStringLiteral("v"), v}};
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }

    QString Handle(const QString& act, const QString& p, const QString& remote) {
        std::lock_guard<std::mutex> guard(lock);
        int r = kBadParams;
        QString body;
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(p.toUtf8(), &err);
        TReq q{doc.object()};
        if (!db) {
            r = kServerError;
            body = Answer(r);
        } else if (err.error != QJsonParseError::NoError || !doc.isObject()) {
            body = Answer(r);
        } else if (act == u"register") {
            body = Register(q, r);
        } else if (act == u"login") {
            body = Login(q, r);
        } else if (act == u"mpwd") {
            body = ModifyPassword(q, r);
        } else if (act == u"fpwd") {
            body = FindPassword(q, r);
        } else if (act == u"feedback") {
            body = Feedback(q, r);
        } else if (act == u"verify") {
            body = Verify(q, r);
        } else if (act == u"msg") {
            body = Message(q, r);
        } else {
            body = Answer(r);
        }
        // Never the digests, the key or the signature.
        Log(QStringLiteral("%1 %2 act=%3 u=%4 r=%5")
                .arg(QDateTime::currentDateTime().toString(Qt::ISODate), Printable(remote),
                     Printable(act), Printable(q.Get("u")))
                .arg(r));
        return body;
    }
};

TAccountService::TAccountService(TAccountServiceOptions options) : d(std::make_unique<Impl>()) {
    d->opt = std::move(options);
    d->port = d->opt.port;
}

TAccountService::~TAccountService() {
    Stop();
}

bool TAccountService::Open() {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->Open();
}

bool TAccountService::Start() {
    if (!Open())
        return false;
    d->server.Get("/client.do", [this](const httplib::Request& req, httplib::Response& res) {
        const QString act = QString::fromStdString(req.get_param_value("act"));
        const QString p = QString::fromStdString(req.get_param_value("p"));
        const QString body = Handle(act, p, QString::fromStdString(req.remote_addr));
        res.set_content(body.toStdString(), "application/json; charset=utf-8");
    });
    d->server.set_tcp_nodelay(true); // no delayed-ACK wait between kept-alive requests
    UseExclusivePort(d->server);
    // Idle connections of clients must not hold up Stop() for long.
    d->server.set_keep_alive_timeout(1);
    const std::string host = d->opt.host.toStdString();
    errno = 0;
    if (d->opt.port == 0) {
        d->port = d->server.bind_to_any_port(host);
        if (d->port <= 0) {
            d->lastError = QStringLiteral("cannot listen on %1: %2")
                               .arg(d->opt.host, QString::fromStdString(BindFailure()));
            return false;
        }
    } else if (!d->server.bind_to_port(host, d->opt.port)) {
        d->lastError = QStringLiteral("cannot listen on %1:%2: %3")
                           .arg(d->opt.host)
                           .arg(d->opt.port)
                           .arg(QString::fromStdString(BindFailure()));
        return false;
    }
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Stop() before the loop runs would be lost and leave the thread serving for ever.
    for (int i = 0; i < 5000 && !d->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void TAccountService::Stop() {
    if (d->thread.joinable()) {
        d->server.stop();
        d->thread.join();
    }
}

int TAccountService::Port() const {
    return d->port;
}

QString TAccountService::BaseUrl() const {
    return QStringLiteral("http://%1:%2").arg(d->opt.host).arg(d->port);
}

QString TAccountService::LastError() const {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->lastError;
}

QString TAccountService::Handle(const QString& act, const QString& p, const QString& remote) {
    return d->Handle(act, p, remote);
}

std::optional<int64_t> TAccountService::PostMessage(const QString& user, const QString& author,
                                                    const QString& text, const QString& addTime) {
    std::lock_guard<std::mutex> guard(d->lock);
    if (!d->Open())
        return std::nullopt;
    const QString when =
        addTime.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))
                          : addTime;
    TStmt s(d->db, "insert into messages(user, author, content, add_time) values(?,?,?,?)");
    s.bind(1, user).bind(2, author).bind(3, text).bind(4, when);
    if (!s.exec()) {
        d->lastError = QString::fromUtf8(sqlite3_errmsg(d->db));
        return std::nullopt;
    }
    return sqlite3_last_insert_rowid(d->db);
}

bool TAccountService::SetDisabled(const QString& user, bool disabled) {
    std::lock_guard<std::mutex> guard(d->lock);
    if (!d->Open())
        return false;
    TStmt s(d->db, "update users set disabled=? where name=?");
    s.bind(1, int64_t(disabled ? 1 : 0)).bind(2, user);
    return s.exec() && sqlite3_changes(d->db) == 1;
}

void TAccountService::SetMinVersion(const QString& version) {
    std::lock_guard<std::mutex> guard(d->lock);
    d->opt.minVersion = version.toLower();
}

std::vector<TFeedbackRow> TAccountService::Feedbacks() const {
    std::lock_guard<std::mutex> guard(d->lock);
    std::vector<TFeedbackRow> rows;
    if (!d->db)
        return rows;
    TStmt s(d->db, "select id, user, raw, content from feedback order by id");
    while (s.step() == SQLITE_ROW)
        rows.push_back({QStringLiteral("fb%1").arg(s.integer(0)), s.text(1), s.text(2), s.text(3)});
    return rows;
}

int TAccountService::WaitingMessages(const QString& user) const {
    std::lock_guard<std::mutex> guard(d->lock);
    if (!d->db)
        return -1;
    TStmt s(d->db, "select count(*) from messages where user=? and delivered=0");
    s.bind(1, user);
    return s.step() == SQLITE_ROW ? static_cast<int>(s.integer(0)) : -1;
}

QString TAccountService::OutboxFolder() const {
    return d->Outbox();
}
