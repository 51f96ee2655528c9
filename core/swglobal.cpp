#include "core/swglobal.h"

#include "core/inifile.h"
#include "core/smsystem.h"

#include <algorithm>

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
    FLoginUser.option =
        static_cast<int16_t>(ini.Text(QStringLiteral("user"), QStringLiteral("op")).toInt());
}

void TSWGlobal::LoadSettings() {
    const TIniFile ini(IniPath());
    auto text = [&](const char* section, const char* key, const QString& def) {
        return ini.Text(QLatin1String(section), QLatin1String(key), def);
    };
    auto number = [&](const char* key, qint64 def) {
        bool ok = false;
        const qint64 v = text("web", key, QString()).toLongLong(&ok);
        return ok && v > 0 ? v : def;
    };
    FServlet = text("web", "servlet", Defaults::Servlet);
    FWebSite = text("web", "website", Defaults::WebSite);
    FVersion = text("sys", "ver", Defaults::Version).toLower();
    FQQ = text("sys", "qq", Defaults::QQ);
    FSkinColor = text("sys", "color", Defaults::SkinColor);
    FCsvEncoding = text("sys", "csvencoding", Defaults::CsvEncoding).toLower();
    FWeb.proxy = text("web", "proxy", QString()).trimmed();
    FWeb.connectTimeoutSec =
        static_cast<int>(number("connecttimeout", Defaults::ConnectTimeoutSec));
    FWeb.lowSpeedTimeSec = static_cast<int>(number("lowspeedtime", Defaults::LowSpeedTimeSec));
    FWeb.totalTimeoutSec = static_cast<int>(number("totaltimeout", Defaults::TotalTimeoutSec));
    FWeb.maxBodyBytes = number("maxbody", Defaults::MaxBodyBytes);
    auto count = [&](const char* key, int def) {
        return static_cast<int>(std::min<qint64>(number(key, def), 100000000));
    };
    FWeb.maxPages = count("maxpages", Defaults::MaxPages);
    FWeb.maxRatings = count("maxratings", Defaults::MaxRatings);
    FWeb.maxRatePages = count("maxratepages", Defaults::MaxRatePages);
    bool pauseOk = false;
    const int pause = text("harvest", "pausems", QString()).toInt(&pauseOk);
    FHarvestPauseMs = pauseOk && pause >= 0 ? pause : Defaults::HarvestPauseMs;
    FNotify = text("sys", "notify", QString()).trimmed() != QLatin1String("0");
}

// Rewrites only the [user] lines; the rest of the file (other sections, comments, order)
// stays byte for byte as the user left it.
bool TSWGlobal::SetAccount(const QString& user, const QString& pass, int16_t option) {
    return TIniFile::SetValues(IniPath(), QStringLiteral("user"),
                               {{QStringLiteral("id"), user},
                                {QStringLiteral("sn"), pass},
                                {QStringLiteral("op"), QString::number(option)}});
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
