#pragma once

#include "core/lenientjson.h"
#include "core/swglobal.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

class TSWUniDriver;

// Exit codes of trovex-cli.
namespace CliExit {
constexpr int Ok = 0;
constexpr int Usage = 1;
constexpr int NotFound = 2;
constexpr int LoginFailed = 3;
constexpr int CrawlFailed = 4;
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

    // Creates the session, logs in through the account service and opens the account's
    // database. Returns CliExit::Ok or the code to exit with (a message went to stderr).
    int Login();
    // Registers the account with the account service first (an account that exists already
    // is logged in instead), then as Login().
    int Register();

    TSWGlobal& Session() { return *FSession; }
    TSWUniDriver& DB();

    // One compact JSON object on its own line of stdout (or of the --out file).
    void EmitLine(const TJsonValue& object);
    // Results go to this file from now on instead of stdout; false when it cannot be opened.
    bool SetOutputFile(const QString& path);
    void CloseOutput();

    static void Say(const QString& text);

private:
    QString ReadPassword() const;
    int Enter(bool registerFirst);

    QString FHome;
    QString FUser;
    std::unique_ptr<TSWGlobal> FSession;
    FILE* FOut = stdout;
};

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
