#pragma once

#include "core/records.h"
#include "core/swobject.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>

// Settings of the session that the Parts leave to us, with their defaults.
namespace Defaults {
// The reference account service (trovex-account-service) listens here by default.
constexpr int AccountServicePort = 18620;
inline const QString Servlet = QStringLiteral("http://127.0.0.1:18620");
inline const QString WebSite = QStringLiteral("https://trovex.example.com");
inline const QString QQ = QStringLiteral("10000");
inline const QString Version = QStringLiteral("V2.02");
inline const QString SkinColor = QStringLiteral("$00D3E5C9");
inline const QString CsvEncoding = QStringLiteral("utf-8-bom");
constexpr int ConnectTimeoutSec = 15;
constexpr int LowSpeedTimeSec = 30;
constexpr int TotalTimeoutSec = 60;
constexpr qint64 MaxBodyBytes = 16 * 1024 * 1024;
// The marketplace shows no more than 100 shop search pages; real rating pages hold 20 ratings.
constexpr int MaxPages = 100;
constexpr int MaxRatings = 1000;
constexpr int MaxRatePages = 2000;
constexpr int HarvestPauseMs = 2000;
} // namespace Defaults

// The range a numeric setting is brought into: below `low` (or no number) reads as `def`,
// above `high` as `high`.
struct TSettingRange {
    qint64 low;
    qint64 high;
    qint64 def;
};
namespace Ranges {
constexpr TSettingRange ConnectTimeoutSec{1, 300, Defaults::ConnectTimeoutSec};
constexpr TSettingRange LowSpeedTimeSec{1, 3600, Defaults::LowSpeedTimeSec};
constexpr TSettingRange TotalTimeoutSec{1, 86400, Defaults::TotalTimeoutSec};
constexpr TSettingRange MaxBodyBytes{1, qint64(1) << 30, Defaults::MaxBodyBytes};
constexpr TSettingRange MaxPages{1, 100000000, Defaults::MaxPages};
constexpr TSettingRange MaxRatings{1, 100000000, Defaults::MaxRatings};
constexpr TSettingRange MaxRatePages{1, 100000000, Defaults::MaxRatePages};
constexpr TSettingRange HarvestPauseMs{0, 3600000, Defaults::HarvestPauseMs};
} // namespace Ranges

// Network settings copied into every HTTP client (workers never read the session).
struct TWebSettings {
    QString proxy; // "host:port" or a URL; empty = direct
    int connectTimeoutSec = Defaults::ConnectTimeoutSec;
    int lowSpeedTimeSec = Defaults::LowSpeedTimeSec;
    int totalTimeoutSec = Defaults::TotalTimeoutSec;
    qint64 maxBodyBytes = Defaults::MaxBodyBytes;
    // Bounds of a crawl, whatever the pages claim: shop search pages read, ratings read from
    // one rating page, rating pages read.
    int maxPages = Defaults::MaxPages;
    int maxRatings = Defaults::MaxRatings;
    int maxRatePages = Defaults::MaxRatePages;
    // Names answered without asking the resolver, as "HOST:PORT:ADDRESS" (curl's resolve
    // list); not read from system.ini.
    QStringList resolve;
};

// The session: settings of system.ini, the logged-in account, and the members that the
// upper subsystems create and hand over (the session owns them for the whole run).
class TSWGlobal : public TSWObject {
    Q_OBJECT
public:
    // Members in the order they are released at the end of the run: the message store
    // goes before the driver, since its dataset uses the driver's connection.
    enum Member { TrayIcon, ThemeEngine, SysRes, SysMsgObj, DB, MemberCount };

    explicit TSWGlobal(TSWObject* AOwner = nullptr);
    // Reads the settings of the given program folder instead of GetAppPath() (tests).
    TSWGlobal(const QString& programFolder, TSWObject* AOwner);
    ~TSWGlobal() override;

    QString AppPath() const { return FAppPath; }
    QString IniPath() const;

    const QString& Servlet() const { return FServlet; }
    const QString& WebSite() const { return FWebSite; }
    const QString& Version() const { return FVersion; }
    const QString& SkinColor() const { return FSkinColor; }
    const QString& QQ() const { return FQQ; }
    const QString& CsvEncoding() const { return FCsvEncoding; }
    const TWebSettings& Web() const { return FWeb; }
    // [harvest] pausems: the wait between two peers of a harvest (0 allowed).
    int HarvestPauseMs() const { return FHarvestPauseMs; }
    // [sys] notify: desktop notifications (on unless "0").
    bool Notify() const { return FNotify; }

    TUser& LoginUser() { return FLoginUser; }
    const TUser& LoginUser() const { return FLoginUser; }
    void SetLoginUser(const TUser& user) { FLoginUser = user; }

    // Writes [user] id, sn and op; the caller passes the password already scrambled.
    // False with error set (the system's reason) when system.ini cannot be written.
    bool SetAccount(const QString& user, const QString& pass, int16_t option,
                    QString* error = nullptr);

    bool NewMsg() const { return FHasNewMsg; }
    void SetNewMsg(bool value);

    // Hands a member over; the session owns and frees it (in the order of Member).
    void SetMember(Member which, QObject* object);
    QObject* GetMember(Member which) const { return FMembers[which].data(); }
    template <typename T> T* Get(Member which) const { return qobject_cast<T*>(GetMember(which)); }

Q_SIGNALS:
    void NewMsgChanged(bool value);
    // The account database is connected; the message store opens its dataset then.
    void DatabaseConnected();

private:
    void LoadAccount();
    void LoadSettings();

    QString FAppPath;
    bool FHasNewMsg = false;
    QString FServlet;
    QString FWebSite;
    QString FVersion;
    QString FSkinColor;
    QString FQQ;
    QString FCsvEncoding;
    TWebSettings FWeb;
    int FHarvestPauseMs = Defaults::HarvestPauseMs;
    bool FNotify = true;
    TUser FLoginUser;
    std::array<QPointer<QObject>, MemberCount> FMembers;
};

// The single session of the running program; null before it is created.
extern TSWGlobal* SWGlobal;
