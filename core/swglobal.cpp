#include "core/swglobal.h"

#include "core/inifile.h"
#include "core/smsystem.h"

#include <algorithm>
#include <limits>

TSWGlobal* SWGlobal = nullptr;

TSWGlobal::TSWGlobal(TSWObject* AOwner) : TSWGlobal(TSWSystem::GetAppPath(), AOwner) {}

TSWGlobal::TSWGlobal(const QString& programFolder, TSWObject* AOwner)
    : TSWObject(AOwner), FAppPath(programFolder) {
    if (!FAppPath.isEmpty() && !FAppPath.endsWith(QLatin1Char('/')))
        FAppPath += QLatin1Char('/');
    LoadAccount();
    LoadSettings();
}

TSWGlobal::~TSWGlobal() {
    for (auto& member : FMembers)
        delete member.data();
}

QString TSWGlobal::IniPath() const {
    return FAppPath + QStringLiteral("system.ini");
}

void TSWGlobal::LoadAccount() {
    const TIniFile ini(IniPath());
    FLoginUser.id = ini.Text(QStringLiteral("user"), QStringLiteral("id"));
    FLoginUser.pass = ini.Text(QStringLiteral("user"), QStringLiteral("sn"));
    // A flag word of 16 bits; anything wider is no option the program wrote.
    bool ok = false;
    const int option = ini.Text(QStringLiteral("user"), QStringLiteral("op")).toInt(&ok);
    FLoginUser.option = ok && option >= std::numeric_limits<int16_t>::min() &&
                                option <= std::numeric_limits<int16_t>::max()
                            ? static_cast<int16_t>(option)
                            : 0;
}

void TSWGlobal::LoadSettings() {
    const TIniFile ini(IniPath());
    auto text = [&](const char* section, const char* key, const QString& def) {
        return ini.Text(QLatin1String(section), QLatin1String(key), def);
    };
    // A number outside its range is brought into it before use (a time-out of 2^32 seconds
    // would wrap to 0, which libcurl reads as none); text that is no number, or below the
    // lowest value, is the default.
    auto number = [&](const char* section, const char* key, const TSettingRange& range) {
        bool ok = false;
        const qint64 v = text(section, key, QString()).trimmed().toLongLong(&ok);
        return ok && v >= range.low ? std::min(v, range.high) : range.def;
    };
    auto web = [&](const char* key, const TSettingRange& range) {
        return static_cast<int>(number("web", key, range));
    };
    FServlet = text("web", "servlet", Defaults::Servlet);
    FWebSite = text("web", "website", Defaults::WebSite);
    FVersion = text("sys", "ver", Defaults::Version).toLower();
    FQQ = text("sys", "qq", Defaults::QQ);
    FSkinColor = text("sys", "color", Defaults::SkinColor);
    FCsvEncoding = text("sys", "csvencoding", Defaults::CsvEncoding).toLower();
    FWeb.proxy = text("web", "proxy", QString()).trimmed();
    FWeb.connectTimeoutSec = web("connecttimeout", Ranges::ConnectTimeoutSec);
    FWeb.lowSpeedTimeSec = web("lowspeedtime", Ranges::LowSpeedTimeSec);
    FWeb.totalTimeoutSec = web("totaltimeout", Ranges::TotalTimeoutSec);
    FWeb.maxBodyBytes = number("web", "maxbody", Ranges::MaxBodyBytes);
    FWeb.maxPages = web("maxpages", Ranges::MaxPages);
    FWeb.maxRatings = web("maxratings", Ranges::MaxRatings);
    FWeb.maxRatePages = web("maxratepages", Ranges::MaxRatePages);
    FHarvestPauseMs = static_cast<int>(number("harvest", "pausems", Ranges::HarvestPauseMs));
    FNotify = text("sys", "notify", QString()).trimmed() != QLatin1String("0");
}

// Rewrites only the [user] lines; the rest of the file (other sections, comments, order)
// stays byte for byte as the user left it.
bool TSWGlobal::SetAccount(const QString& user, const QString& pass, int16_t option,
                           QString* error) {
    return TIniFile::SetValues(IniPath(), QStringLiteral("user"),
                               {{QStringLiteral("id"), user},
                                {QStringLiteral("sn"), pass},
                                {QStringLiteral("op"), QString::number(option)}},
                               error);
}

void TSWGlobal::SetNewMsg(bool value) {
    FHasNewMsg = value;
    Q_EMIT NewMsgChanged(value);
}

void TSWGlobal::SetMember(Member which, QObject* object) {
    if (FMembers[which] == object)
        return;
    delete FMembers[which].data();
    FMembers[which] = object;
    // A widget cannot take a non-widget parent; the destructor frees it all the same.
    if (object && !object->isWidgetType())
        object->setParent(this);
}
