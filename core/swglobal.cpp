#include "core/swglobal.h"

#include "core/smsystem.h"

#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <optional>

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

namespace {
// A value as written in the file. QSettings splits an unquoted value at commas (a hand-edited
// URL or account name) and its text would then read as empty; join the pieces back.
QString iniText(const QSettings& ini, const QString& key, const QString& def = QString()) {
    const QVariant v = ini.value(key);
    if (!v.isValid())
        return def;
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}
} // namespace

void TSWGlobal::LoadAccount() {
    QSettings ini(IniPath(), QSettings::IniFormat);
    FLoginUser.id = iniText(ini, QStringLiteral("user/id"));
    FLoginUser.pass = iniText(ini, QStringLiteral("user/sn"));
    FLoginUser.option = static_cast<int16_t>(ini.value(QStringLiteral("user/op"), 0).toInt());
}

void TSWGlobal::LoadSettings() {
    QSettings ini(IniPath(), QSettings::IniFormat);
    auto text = [&](const char* key, const QString& def) {
        return iniText(ini, QLatin1String(key), def);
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
    bool pauseOk = false;
    const int pause = ini.value(QStringLiteral("harvest/pausems")).toInt(&pauseOk);
    FHarvestPauseMs = pauseOk && pause >= 0 ? pause : Defaults::HarvestPauseMs;
}

namespace {
// The lines "key=value" of [user] as QSettings writes them, so that it reads them back.
std::optional<QList<QByteArray>> userLines(const QString& user, const QString& pass,
                                           int16_t option) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    const QString path = dir.filePath(QStringLiteral("user.ini"));
    {
        QSettings tmp(path, QSettings::IniFormat);
        tmp.setValue(QStringLiteral("user/id"), user);
        tmp.setValue(QStringLiteral("user/sn"), pass);
        tmp.setValue(QStringLiteral("user/op"), static_cast<int>(option));
        tmp.sync();
        if (tmp.status() != QSettings::NoError)
            return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QList<QByteArray> lines;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith('['))
            lines << t;
    }
    return lines;
}

QByteArray keyOf(const QByteArray& line) {
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QByteArray() : line.left(eq).trimmed();
}
} // namespace

// Rewrites only the [user] lines; the rest of the file (other sections, comments, order)
// stays byte for byte as the user left it.
bool TSWGlobal::SetAccount(const QString& user, const QString& pass, int16_t option) {
    const auto fresh = userLines(user, pass, option);
    if (!fresh)
        return false;
    QByteArray text;
    {
        QFile f(IniPath());
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly))
                return false;
            text = f.readAll();
        }
    }
    const QByteArray eol = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line break
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);

    qsizetype begin = -1, end = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray t = lines.at(i).trimmed();
        if (begin < 0 && t == "[user]") {
            begin = i + 1;
        } else if (begin >= 0 && t.startsWith('[')) {
            end = i;
            break;
        }
    }
    if (begin < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QByteArray();
        lines << QByteArray("[user]");
        begin = end = lines.size();
    }
    // Past the last non-blank line of the section: where missing keys go.
    qsizetype insertAt = end;
    while (insertAt > begin && lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    for (const QByteArray& line : *fresh) {
        const QByteArray key = keyOf(line);
        bool replaced = false;
        for (qsizetype i = begin; i < insertAt; ++i) {
            if (keyOf(lines.at(i)) == key && !lines.at(i).trimmed().startsWith(';')) {
                lines[i] = line;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            lines.insert(insertAt++, line);
    }

    QSaveFile out(IniPath());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray& line : lines)
        out.write(line + eol);
    return out.commit();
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
