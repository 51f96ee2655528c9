#include "app/cli/clicontext.h"

#include "account/datasync.h"
#include "core/smsystem.h"
#include "store/accountdb.h"
#include "store/swunidriver.h"

#include <QDir>
#include <QHash>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

bool TCliArgs::Parse(const QStringList& words, const QStringList& switches, QString* error) {
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words.at(i);
        if (!w.startsWith(QLatin1String("--")) || w.size() == 2) {
            FPositional << w;
            continue;
        }
        QString name = w.mid(2);
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            FValues.insert(name.left(eq), name.mid(eq + 1));
            continue;
        }
        if (switches.contains(name)) {
            FSwitches << name;
            continue;
        }
        if (i + 1 >= words.size()) {
            if (error)
                *error = QStringLiteral("option --%1 needs a value").arg(name);
            return false;
        }
        FValues.insert(name, words.at(++i));
    }
    return true;
}

QStringList TCliArgs::Unknown(const QStringList& known) const {
    QStringList out;
    for (auto it = FValues.cbegin(); it != FValues.cend(); ++it)
        if (!known.contains(it.key()))
            out << it.key();
    for (const QString& s : FSwitches)
        if (!known.contains(s))
            out << s;
    return out;
}

bool TRetryCounter::Failed() {
    ++FFailures;
    TCliContext::Say(QStringLiteral("network failure %1, trying again").arg(FFailures));
    if (FFailures < MaxRetries)
        return false;
    TCliContext::Say(QStringLiteral("giving up after %1 failures").arg(FFailures));
    return true;
}

bool TCliArgs::Accept(const QStringList& words, int positional, const QStringList& known,
                      const QString& usage, const QStringList& switches) {
    QString error;
    if (!Parse(words, switches, &error)) {
        TCliContext::Say(error);
        return false;
    }
    if (FPositional.size() != positional || !Unknown(known).isEmpty()) {
        TCliContext::Say(QStringLiteral("usage: ") + usage);
        return false;
    }
    return true;
}

TCliContext::TCliContext() = default;

TCliContext::~TCliContext() {
    CloseOutput();
    if (SWGlobal == FSession.get())
        SWGlobal = nullptr;
}

void TCliContext::Say(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

QString TCliContext::ReadPassword() const {
    const QByteArray env = qgetenv("TROVEX_PASSWORD");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return {};
    std::fputs("Password: ", tty);
    std::fflush(tty);
    termios saved{};
    const int fd = fileno(tty);
    const bool isTerm = tcgetattr(fd, &saved) == 0;
    if (isTerm) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    char buffer[512] = {};
    const bool got = std::fgets(buffer, sizeof buffer, tty) != nullptr;
    if (isTerm)
        tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputc('\n', tty);
    std::fclose(tty);
    if (!got)
        return {};
    return QString::fromUtf8(buffer).trimmed();
}

int TCliContext::Login() {
    return Enter(false);
}

int TCliContext::Register() {
    return Enter(true);
}

int TCliContext::Enter(bool registerFirst) {
    if (!FHome.isEmpty()) {
        qputenv("TROVEX_HOME", QDir(FHome).absolutePath().toUtf8());
        TSWSystem::ResetAppPath();
    }
    FSession = std::make_unique<TSWGlobal>(TSWSystem::GetAppPath(), nullptr);
    SWGlobal = FSession.get();

    const QString user = FUser.isEmpty() ? FSession->LoginUser().id : FUser;
    if (user.isEmpty()) {
        Say(QStringLiteral("No account given: use --user NAME."));
        return CliExit::Usage;
    }
    QString nameError;
    if (!TSWAccountDB::CheckAccountName(user, &nameError)) {
        Say(nameError);
        return CliExit::Usage;
    }
    const QString password = ReadPassword();
    if (password.isEmpty()) {
        Say(QStringLiteral("No password: set TROVEX_PASSWORD or type it at the prompt."));
        return CliExit::LoginFailed;
    }

    // [web] proxy is for the marketplace and the messenger, not for our own service.
    TWebSettings serviceWeb = FSession->Web();
    serviceWeb.proxy.clear();
    TDataSync sync(nullptr, FSession->Servlet(), serviceWeb);
    TUser account;
    if (registerFirst) {
        if (sync.UserRegister(user, password, account, FSession->Version()))
            Say(sync.GetLastError());
        else if (sync.GetLastError() != DataSyncResultText(QStringLiteral("register"), -2)) {
            Say(sync.GetLastError());
            return CliExit::LoginFailed;
        }
    }
    if (!sync.UserLogin(user, password, account, FSession->Version())) {
        Say(sync.GetLastError());
        return CliExit::LoginFailed;
    }
    FSession->SetLoginUser(account);

    QString message;
    if (!TSWAccountDB::OpenAccountData(*FSession, user, &message)) {
        Say(message);
        return CliExit::LoginFailed;
    }
    return CliExit::Ok;
}

TSWUniDriver& TCliContext::DB() {
    return *TSWAccountDB::Driver(*FSession);
}

bool TCliContext::SetOutputFile(const QString& path) {
    CloseOutput();
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    FOut = f;
    return true;
}

void TCliContext::CloseOutput() {
    if (FOut && FOut != stdout)
        std::fclose(FOut);
    FOut = stdout;
}

void TCliContext::EmitLine(const TJsonValue& object) {
    const QByteArray line = object.toJson().toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), FOut);
    std::fputc('\n', FOut);
    std::fflush(FOut);
}

TJsonObjectBuilder& TJsonObjectBuilder::Add(const QString& name, const QString& value) {
    FMembers.emplace_back(name, TJsonValue::MakeString(value));
    return *this;
}

TJsonObjectBuilder& TJsonObjectBuilder::Add(const QString& name, int64_t value) {
    FMembers.emplace_back(name, TJsonValue::MakeInteger(value));
    return *this;
}

TJsonObjectBuilder& TJsonObjectBuilder::Add(const QString& name, double value) {
    FMembers.emplace_back(name, TJsonValue::MakeReal(value));
    return *this;
}

TJsonObjectBuilder& TJsonObjectBuilder::Add(const QString& name, TJsonValue value) {
    FMembers.emplace_back(name, std::move(value));
    return *this;
}
