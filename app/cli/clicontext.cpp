#include "app/cli/clicontext.h"

#include "account/datasync.h"
#include "app/cli/stopsignals.h"
#include "core/savefile.h"
#include "core/smsystem.h"
#include "core/textcodec.h"
#include "store/accountdb.h"
#include "store/swunidriver.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

// Sorts the words into positionals, switches and options with values. It does not judge names;
// that is left to Unknown and Accept.
bool TCliArgs::Parse(const QStringList& words, const QStringList& switches, QString* error) {
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words.at(i);
        // A bare "--" and words with a single dash count as positional.
        if (!w.startsWith(QLatin1String("--")) || w.size() == 2) {
            FPositional << w;
            continue;
        }
        QString name = w.mid(2);
        // Splits at the first equals sign, so "--name=a=b" gives the value "a=b". This form is
        // taken before the switch test and needs no following word.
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
        // The next word is the value whatever it looks like: "--out --x" sets out to "--x".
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

// Counts and reports one failure; true tells the caller to stop, which happens when the count
// reaches MaxRetries. Nothing here resets the count.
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
    // Unknown names first, read the way Parse reads them, so that "--bogus" at the end is
    // called unknown rather than short of a value.
    for (qsizetype i = 0; i < words.size(); ++i) {
        // A single bad name ends the check before Parse has stored anything.
        const QString& w = words.at(i);
        if (!w.startsWith(QLatin1String("--")) || w.size() == 2)
            continue;
        const QString name = w.mid(2).section(QLatin1Char('='), 0, 0);
        if (!known.contains(name)) {
            TCliContext::Say(QStringLiteral("unknown option --%1; usage: %2").arg(name, usage));
            return false;
        }
        // Steps over the value as Parse does, so a value that starts with "--" is not mistaken for
        // an option.
        if (!w.contains(QLatin1Char('=')) && !switches.contains(name))
            ++i;
    }
    QString error;
    if (!Parse(words, switches, &error)) {
        TCliContext::Say(error);
        return false;
    }
    // The number of positionals must match exactly; too many is refused like too few.
    if (FPositional.size() != positional) {
        TCliContext::Say(QStringLiteral("usage: ") + usage);
        return false;
    }
    return true;
}

TCliContext::TCliContext() = default;

TCliContext::~TCliContext() {
    FlushOutput();
    if (SWGlobal == FSession.get())
        SWGlobal = nullptr;
}

// Goes to stderr so that stdout carries only the output lines. A text for which an English
// explanation exists is printed with it in brackets.
void TCliContext::Say(const QString& text) {
    const QString english = ExplainProgramText(text);
    const QString line = english.isEmpty() ? text : text + QStringLiteral(" (") + english + u')';
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

namespace {

// Read from the environment variable, else asked on the terminal without echo.
QString ReadSecret(const char* variable, const char* prompt) {
    // A variable that is set and not empty wins, and then nothing is asked.
    const QByteArray env = qgetenv(variable);
    if (!env.isEmpty())
        return QString::fromUtf8(env).trimmed();
    // Opens the terminal itself rather than stdin, so the prompt works even when stdin is
    // redirected. Without a terminal the result is empty, which the callers report.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return {};
    std::fputs(prompt, tty);
    // Shows the prompt, and is also required between writing and reading on a stream opened for
    // both.
    std::fflush(tty);
    termios saved{};
    const int fd = fileno(tty);
    const bool isTerm = tcgetattr(fd, &saved) == 0;
    if (isTerm) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Also discards input typed before the prompt but not yet read.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    char buffer[512] = {};
    const bool got = std::fgets(buffer, sizeof buffer, tty) != nullptr;
    // Restored before the result is looked at; otherwise a failed read would leave the user's
    // terminal without echo.
    if (isTerm)
        tcsetattr(fd, TCSAFLUSH, &saved);
    // The user's Enter key was not echoed, so the line is ended here.
    std::fputc('\n', tty);
    std::fclose(tty);
    if (!got)
        return {};
    // fgets keeps the line feed; trimming removes it along with blanks at either end.
    return QString::fromUtf8(buffer).trimmed();
}

const QString kTooShort = QStringLiteral("您所输入的密码过短！");

} // namespace

// Returns the reason a password is refused, empty when it is accepted. Length and blanks are
// checked only for a new password, so an existing one that breaks these rules can still log in;
// five characters are too few, six are enough. The GBK check applies to both.
QString PasswordProblem(const QString& password, bool forNew) {
    if (forNew && password.size() < 6)
        return kTooShort;
    if (forNew &&
        std::any_of(password.cbegin(), password.cend(), [](QChar c) { return c.isSpace(); }))
        return QStringLiteral("a password cannot hold a space");
    if (!TextCodec::IsGbkEncodable(password))
        return QStringLiteral("the password holds a character that the account service cannot "
                              "tell apart from others (it has no GBK form); use another one");
    return {};
}

bool TCliContext::OpenSession() {
    // A later call keeps the session that is already open, so its login is not lost.
    if (FSession)
        return true;
    if (!FHome.isEmpty()) {
        const QString home = QDir(FHome).absolutePath();
        QString why;
        if (!SaveFile::MakeFolder(home, &why)) {
            Say(QStringLiteral("cannot create the program folder %1 (--home): %2").arg(home, why));
            return false;
        }
        if (const QString problem = SaveFile::FolderProblem(home); !problem.isEmpty()) {
            Say(QStringLiteral("cannot write the program folder %1 (--home): %2")
                    .arg(home, problem));
            return false;
        }
        // The variable has to be set and the stored path reset before GetAppPath is asked below,
        // for --home to take effect.
        qputenv("TROVEX_HOME", QFile::encodeName(home));
        TSWSystem::ResetAppPath();
    }
    const QString folder = TSWSystem::GetAppPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Say(QStringLiteral("cannot create the program folder %1").arg(folder));
        return false;
    }
    FSession = std::make_unique<TSWGlobal>(folder, nullptr);
    // A plain pointer to the session this context owns; the destructor clears it.
    SWGlobal = FSession.get();
    return true;
}

int TCliContext::Login() {
    return Enter(false);
}

int TCliContext::Register() {
    return Enter(true);
}

int TCliContext::ChangePassword() {
    return Enter(false, true);
}

// Returns Usage for input refused locally, Storage for a folder or database that cannot be used,
// and LoginFailed for a missing password or a request that failed. The local checks come first, so
// a mistyped name or unsuitable password costs no request.
int TCliContext::Enter(bool registerFirst, bool changePassword) {
    if (!OpenSession())
        return CliExit::Storage;

    // Copied now because SetLoginUser replaces the session's user further down, and the two names
    // are compared after that.
    const QString lastUser = FSession->LoginUser().id;
    const QString user = FUser.isEmpty() ? lastUser : FUser;
    if (user.isEmpty()) {
        Say(QStringLiteral("no account given: use --user NAME"));
        return CliExit::Usage;
    }
    QString nameError;
    if (!TSWAccountDB::CheckAccountName(user, &nameError)) {
        Say(nameError);
        return CliExit::Usage;
    }
    // A database that cannot serve is said before anything is sent.
    if (const QString problem = TSWAccountDB::DatabaseProblem(*FSession, user);
        !changePassword && !problem.isEmpty()) {
        Say(QStringLiteral("the account database %1 cannot be opened: %2")
                .arg(TSWAccountDB::AccountDbPath(*FSession, user), problem));
        return CliExit::Storage;
    }
    const QString password = ReadSecret("TROVEX_PASSWORD", "Password: ");
    if (password.isEmpty()) {
        Say(QStringLiteral("no password: set TROVEX_PASSWORD or type it at the prompt"));
        return CliExit::LoginFailed;
    }
    // Refused here, before anything is sent.
    if (const QString problem = PasswordProblem(password, registerFirst); !problem.isEmpty()) {
        Say(problem);
        return CliExit::Usage;
    }
    QString newPassword;
    if (changePassword) {
        newPassword = ReadSecret("TROVEX_NEW_PASSWORD", "New password: ");
        // The repeat is asked only for a typed password. With the variable set, ReadSecret would
        // return the same value twice and the comparison would mean nothing.
        if (qEnvironmentVariableIsEmpty("TROVEX_NEW_PASSWORD") && !newPassword.isEmpty() &&
            ReadSecret("TROVEX_NEW_PASSWORD", "New password again: ") != newPassword) {
            Say(QStringLiteral("the two new passwords differ"));
            return CliExit::Usage;
        }
        if (newPassword.isEmpty()) {
            Say(QStringLiteral("no new password: set TROVEX_NEW_PASSWORD or type it at the "
                               "prompt"));
            return CliExit::Usage;
        }
        if (const QString problem = PasswordProblem(newPassword, true); !problem.isEmpty()) {
            Say(problem);
            return CliExit::Usage;
        }
        if (newPassword == password) {
            Say(QStringLiteral("新密码和原密码未改变！"));
            return CliExit::Usage;
        }
    }

    // [web] proxy is for the marketplace and the messenger, not for our own service.
    TWebSettings serviceWeb = FSession->Web();
    serviceWeb.proxy.clear();
    TDataSync sync(nullptr, FSession->Servlet(), serviceWeb);
    // A service that did not answer: say where it was asked and what the network said.
    auto sayFailure = [&] {
        Say(sync.GetLastError());
        // Empty when the service did answer, so a refusal prints its own text only and not the
        // address.
        if (!sync.TransportError().isEmpty())
            Say(QStringLiteral("the account service at %1 ([web] servlet) cannot be reached: %2")
                    .arg(FSession->Servlet(), sync.TransportError()));
    };
    TUser account;
    // An account that already exists (code -2) is not an error here: the login below then decides
    // whether the password fits, so a repeated registration can still succeed. The refusal is
    // recognised by its text, because UserRegister returns only true or false.
    if (registerFirst) {
        if (sync.UserRegister(user, password, account, FSession->Version()))
            Say(sync.GetLastError());
        else if (sync.GetLastError() != DataSyncResultText(QStringLiteral("register"), -2)) {
            sayFailure();
            return CliExit::LoginFailed;
        }
    }
    // Also follows a successful registration; it fills account anew, so the session key kept is
    // the one from this login.
    if (!sync.UserLogin(user, password, account, FSession->Version())) {
        sayFailure();
        return CliExit::LoginFailed;
    }
    FSession->SetLoginUser(account);
    // The next run can leave --user out. A remembered password belongs to the account
    // that was there before, so it goes when the account changes.
    QString iniError;
    // A failed write is only noted, since the login itself has succeeded. An unchanged account
    // leaves the saved entry alone.
    if (user != lastUser && !FSession->SetAccount(user, QString(), 0, &iniError))
        Say(QStringLiteral("note: cannot write [user] id to %1: %2")
                .arg(FSession->IniPath(), iniError));

    if (changePassword) {
        QString newKey;
        // Uses the session key just received from the login above.
        if (!sync.AltPassword(user, account.sessionKey, password, newPassword, newKey)) {
            sayFailure();
            return CliExit::LoginFailed;
        }
        Say(sync.GetLastError());
        // The service answers with a new key, so the session must carry that one from here on.
        FSession->LoginUser().sessionKey = newKey;
        // Ends before the account database is opened, which is why a database problem did not stop
        // a password change earlier.
        return CliExit::Ok;
    }

    QString message;
    if (!TSWAccountDB::OpenAccountData(*FSession, user, &message)) {
        Say(message);
        // Read directly after the failed open, to add the database's own reason when there is one.
        const QString cause = DB().LastDbError();
        Say(QStringLiteral("the account database %1 cannot be opened%2")
                .arg(TSWAccountDB::AccountDbPath(*FSession, user),
                     cause.isEmpty() ? QString() : QStringLiteral(": ") + cause));
        return CliExit::Storage;
    }
    return CliExit::Ok;
}

// Needs an open session and an account database opened by Enter; call it only after Login or
// Register has returned Ok.
TSWUniDriver& TCliContext::DB() {
    return *TSWAccountDB::Driver(*FSession);
}

bool TCliContext::OpenOutputFile(const QString& path) {
    // Drops an earlier file that was not committed; QSaveFile discards its contents in that case.
    FOut.reset();
    if (QFileInfo(path).isDir()) {
        Say(QStringLiteral("cannot write %1 (--out): it is a folder").arg(path));
        return false;
    }
    // QSaveFile writes to a temporary file, so an existing file at path stays as it was until the
    // commit succeeds.
    auto out = std::make_unique<QSaveFile>(path);
    if (!out->open(QIODevice::WriteOnly)) {
        Say(QStringLiteral("cannot write %1 (--out): %2").arg(path, SaveFile::FailureText(*out)));
        return false;
    }
    FOut = std::move(out);
    return true;
}

bool TCliContext::CommitOutput() {
    FlushOutput();
    if (!FOut)
        return true;
    const std::unique_ptr<QSaveFile> out = std::move(FOut);
    QString why;
    if (!SaveFile::Commit(*out, &why)) {
        Say(QStringLiteral("cannot write %1 (--out): %2").arg(out->fileName(), why));
        return false;
    }
    return true;
}

void TCliContext::EmitLine(const TJsonValue& object) {
    FPending += object.toJson().toUtf8().toStdString();
    FPending += '\n';
    FlushOutput();
}

bool TCliContext::FlushOutput() {
    if (FPending.empty())
        return true;
    const auto size = static_cast<qint64>(FPending.size());
    bool ok = true;
    if (FOut) {
        ok = FOut->write(FPending.data(), size) == size;
    } else {
        ok = std::fwrite(FPending.data(), 1, FPending.size(), stdout) == FPending.size();
        ok = std::fflush(stdout) == 0 && ok;
    }
    FPending.clear();
    if (!ok)
        Say(QStringLiteral("cannot write the results to %1")
                .arg(FOut ? FOut->fileName() : QStringLiteral("stdout")));
    return ok;
}

int TCliContext::FinishStream(const TStopSignals& stop, bool readFailed, const QString& readError) {
    const bool written = FlushOutput();
    if (stop.Caught())
        return stop.ExitCode();
    if (readFailed) {
        Say(readError);
        return CliExit::Storage;
    }
    return written ? CliExit::Ok : CliExit::Storage;
}

// Appends, so members keep the order of the calls, and returns the builder so that calls can be
// chained.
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

// Takes a finished value, which allows nested objects and arrays as members.
TJsonObjectBuilder& TJsonObjectBuilder::Add(const QString& name, TJsonValue value) {
    FMembers.emplace_back(name, std::move(value));
    return *this;
}
