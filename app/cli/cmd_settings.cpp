// Commands that need no login: categories, setting; and change-password.
#include "app/cli/commands.h"
#include "core/inifile.h"
#include "shops/category.h"

// Needs the session only for the program folder it names, so it stops at OpenSession and asks for
// no password.
int CmdCategories(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    if (!args.Accept(words, 0, {}, QStringLiteral("categories")))
        return CliExit::Usage;
    if (!ctx.OpenSession())
        return CliExit::Storage;
    const QString path = CategoryFile::PathIn(ctx.Session().AppPath());
    QString error;
    // Failure is told through error and not by an empty list: a category file that loads without
    // an entry prints nothing and still ends with Ok.
    const auto categories = CategoryFile::Load(path, &error);
    if (!error.isEmpty()) {
        TCliContext::Say(QStringLiteral("cannot read the category file %1: %2").arg(path, error));
        return CliExit::NotFound;
    }
    for (const TCategory& c : categories) {
        TJsonObjectBuilder line;
        line.Add(QStringLiteral("id"), int64_t{c.id}).Add(QStringLiteral("name"), c.name);
        ctx.EmitLine(line.Build());
    }
    return CliExit::Ok;
}

// The number of words picks the mode: two read the key, three write it. A write prints nothing on
// success.
int CmdSetting(TCliContext& ctx, const QStringList& words) {
    const QString usage = QStringLiteral("setting SECTION KEY [VALUE]");
    TCliArgs args;
    // Accept is handed the words' own count further down, so the range of two to three has to be
    // enforced here.
    if (words.size() < 2 || words.size() > 3) {
        TCliContext::Say(QStringLiteral("usage: ") + usage);
        return CliExit::Usage;
    }
    if (!args.Accept(words, static_cast<int>(words.size()), {}, usage))
        return CliExit::Usage;
    if (!ctx.OpenSession())
        return CliExit::Storage;
    const QString section = words.at(0), key = words.at(1);
    const QString path = ctx.Session().IniPath();
    if (words.size() == 3) {
        QString error;
        // The write goes straight to the file by its path, through a static call. No TIniFile
        // object is held that could show the old value.
        if (!TIniFile::SetValues(path, section, {{key, words.at(2)}}, &error)) {
            TCliContext::Say(QStringLiteral("cannot write %1: %2").arg(path, error));
            return CliExit::Storage;
        }
        return CliExit::Ok;
    }
    // The test is for presence, not for empty text: a missing key ends with NotFound and leaves
    // standard output empty.
    const auto value = TIniFile(path).Value(section, key);
    if (!value) {
        TCliContext::Say(QStringLiteral("no [%1] %2 in %3").arg(section, key, path));
        return CliExit::NotFound;
    }
    TJsonObjectBuilder line;
    line.Add(QStringLiteral("section"), section)
        .Add(QStringLiteral("key"), key)
        .Add(QStringLiteral("value"), *value);
    ctx.EmitLine(line.Build());
    return CliExit::Ok;
}

// Checks only that no words follow the name. The passwords and the result are left to the context,
// whose return value becomes the exit code.
int CmdChangePassword(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    if (!args.Accept(words, 0, {}, QStringLiteral("change-password")))
        return CliExit::Usage;
    return ctx.ChangePassword();
}
