#pragma once

#include "core/lenientjson.h"
#include "core/swglobal.h"

#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

class TSWUniDriver;
class TStopSignals;

// Exit codes of trovex-cli.
namespace CliExit {
constexpr int Ok = 0;
constexpr int Usage = 1;
constexpr int NotFound = 2;
constexpr int LoginFailed = 3;
constexpr int CrawlFailed = 4;
// The program folder, the account database or a file cannot be read or written.
constexpr int Storage = 5;
constexpr int Interrupted = 130; // SIGINT
constexpr int Terminated = 143;  // SIGTERM
} // namespace CliExit

// Counts a crawl's consecutive network failures. The crawlers retry without limit, as a
// person watching the screen would stop them; a command gives up after a few instead.
class TRetryCounter {
public:
    static constexpr int MaxRetries = 5;
    // Says so on stderr; true when it is time to give up.
    bool Failed();
    void Succeeded() { FFailures = 0; }
    // The last page failed (a crawl that ends right after a failure did not succeed).
    bool LastFailed() const { return FFailures > 0; }

private:
    int FFailures = 0;
};

// Options of one command: flags with values and the positional words, in order.
class TCliArgs {
public:
    // Reads "--name value" pairs (and "--name=value"); names in `switches` take no value.
    // Anything else is positional. False with error set on a missing value.
    bool Parse(const QStringList& words, const QStringList& switches, QString* error);

    bool Has(const QString& name) const {
        return FValues.contains(name) || FSwitches.contains(name);
    }
    QString Value(const QString& name, const QString& def = {}) const {
        return FValues.value(name, def);
    }
    const QStringList& Positional() const { return FPositional; }
    // Names given that are not in `known` (for a clear usage error).
    QStringList Unknown(const QStringList& known) const;
    // Parses a command's words: exactly `positional` positional words and only the options
    // in `known` (those in `switches` take no value). Otherwise says the parse error or
    // `usage` on stderr and returns false.
    bool Accept(const QStringList& words, int positional, const QStringList& known,
                const QString& usage, const QStringList& switches = {});

private:
    QHash<QString, QString> FValues;
    QStringList FSwitches;
    QStringList FPositional;
};

// What every command shares: the session of the program folder, the logged-in account, its
// open database, and the two output streams (results on stdout, everything else on stderr).
class TCliContext {
public:
    TCliContext();
    ~TCliContext();

    // Program folder and account name from the global options.
    void SetHome(const QString& home) { FHome = home; }
    void SetUser(const QString& user) { FUser = user; }

    // Points the session at the program folder of --home (created when missing) and
    // creates the session without logging in. False when the folder cannot be made or
    // written (said with the system's reason); the command exits with CliExit::Storage.
    bool OpenSession();
    // Creates the session, logs in through the account service and opens the account's
    // database; the account becomes [user] id. Returns CliExit::Ok or the code to exit with
    // (a message went to stderr).
    int Login();
    // Registers the account with the account service first (an account that exists already
    // is logged in instead), then as Login().
    int Register();
    // Logs in with the current password, then changes it to the new one.
    int ChangePassword();

    TSWGlobal& Session() { return *FSession; }
    TSWUniDriver& DB();

    // One compact JSON object on its own line of stdout (or of the --out file), written out
    // at once.
    void EmitLine(const TJsonValue& object);
    // Results written piece by piece: appended here, written out when a block is full
    // (WriteIfFull) and at FlushOutput, not line by line.
    std::string& OutputBuffer() { return FPending; }
    void WriteIfFull() {
        if (FPending.size() >= OutputBlock)
            FlushOutput();
    }
    // False when stdout or the side file took less than all of it (said on stderr).
    bool FlushOutput();
    // Flushes a command that streamed rows and gives its exit: the stop signal's code when
    // one came, a storage failure when reading the rows failed (the error said on stderr) or
    // the output could not be written, else success.
    int FinishStream(const TStopSignals& stop, bool readFailed, const QString& readError);
    // Results go to a side file of this path from now on instead of stdout; it replaces the
    // path only at CommitOutput, so a failed or killed run leaves the old file as it was.
    // False when it cannot be created (said on stderr).
    bool OpenOutputFile(const QString& path);
    // Renames the side file into place (nothing to do for stdout). False when that failed
    // (said on stderr).
    bool CommitOutput();
    bool HasOutputFile() const { return FOut != nullptr; }

    // The marketplace requests go through [web] proxy; says which proxy and why when it
    // cannot be reached, before any request is sent.
    bool CheckProxy();

    // One line on stderr. The program's own texts (messages of the models and the account
    // service, in Chinese) are followed by a short English explanation.
    static void Say(const QString& text);

private:
    int Enter(bool registerFirst, bool changePassword = false);

    QString FHome;
    QString FUser;
    std::unique_ptr<TSWGlobal> FSession;
    std::unique_ptr<QSaveFile> FOut;
    static constexpr size_t OutputBlock = 64 * 1024;
    std::string FPending;
};

// English explanation of one of the program's own texts; empty for any other text.
QString ExplainProgramText(const QString& text);

// What a password must be: a character GBK lacks would reach the service as "?", so two
// different passwords would be one. `forNew` adds the registration rules (at least 6
// characters, no space). Empty when it is fine, else the reason.
QString PasswordProblem(const QString& password, bool forNew);

// Builders of JSON objects with members in a fixed order.
class TJsonObjectBuilder {
public:
    TJsonObjectBuilder& Add(const QString& name, const QString& value);
    TJsonObjectBuilder& Add(const QString& name, int64_t value);
    TJsonObjectBuilder& Add(const QString& name, double value);
    TJsonObjectBuilder& Add(const QString& name, TJsonValue value);
    TJsonValue Build() { return TJsonValue::MakeObject(std::move(FMembers)); }

private:
    std::vector<std::pair<QString, TJsonValue>> FMembers;
};
