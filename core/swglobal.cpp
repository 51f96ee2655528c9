#include "core/swglobal.h"

#include "core/smsystem.h"

#include <QSettings>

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

QString TSWGlobal::IniPath() const { return FAppPath + QStringLiteral("system.ini"); }

void TSWGlobal::LoadAccount() {
    QSettings ini(IniPath(), QSettings::IniFormat);
    FLoginUser.id = ini.value(QStringLiteral("user/id")).toString();
    FLoginUser.pass = ini.value(QStringLiteral("user/sn")).toString();
    FLoginUser.option = static_cast<int16_t>(ini.value(QStringLiteral("user/op"), 0).toInt());
}

void TSWGlobal::LoadSettings() {
    QSettings ini(IniPath(), QSettings::IniFormat);
    auto text = [&](const char* key, const QString& def) {
        return ini.value(QLatin1String(key), def).toString();
    };
    auto number = [&](const char* key, qint64 def) {
        bool ok = false;
        const qint64 v = ini.value(QLatin1String(key)).toLongLong(&ok);
        return ok && v > 0 ? v : def;
    };
    FServlet = text("web/servlet", Defaults::Servlet);
    FWebSite = text("web/website", Defaults::WebSite);
    FVersion = text("sys/ver", Defaults::Version).toLower();
    FQQ = text("sys/qq", Defaults::QQ);
    FSkinColor = text("sys/color", Defaults::SkinColor);
    FCsvEncoding = text("sys/csvencoding", Defaults::CsvEncoding).toLower();
    FWeb.proxy = text("web/proxy", QString()).trimmed();
    FWeb.connectTimeoutSec =
        static_cast<int>(number("web/connecttimeout", Defaults::ConnectTimeoutSec));
    FWeb.lowSpeedTimeSec = static_cast<int>(number("web/lowspeedtime", Defaults::LowSpeedTimeSec));
    FWeb.totalTimeoutSec = static_cast<int>(number("web/totaltimeout", Defaults::TotalTimeoutSec));
    FWeb.maxBodyBytes = number("web/maxbody", Defaults::MaxBodyBytes);
}

bool TSWGlobal::SetAccount(const QString& user, const QString& pass, int16_t option) {
    QSettings ini(IniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("user/id"), user);
    ini.setValue(QStringLiteral("user/sn"), pass);
    ini.setValue(QStringLiteral("user/op"), static_cast<int>(option));
    ini.sync();
    return ini.status() == QSettings::NoError;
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
    if (object)
        object->setParent(this);
}
