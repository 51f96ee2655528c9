// Class lookups shared by the commands, and the classes command.
#include "app/cli/cliclasses.h"
#include "app/cli/commands.h"
#include "app/cli/recordjson.h"
#include "store/classstore.h"

namespace {
// Finds customer or shop classes by name, prints them, and registers accounts. The class word
// picks a ClassKind, which decides the store that is asked. ResolveClass is the lookup for
// commands that take a class name, and it needs a logged-in context because the store reads the
// account's database.
std::optional<ClassKind> KindOf(const QString& word) {
    if (word == QLatin1String("peers"))
        return ClassKind::Peers;
    if (word == QLatin1String("customers"))
        return ClassKind::Customers;
    return std::nullopt;
}

TClassStore StoreOf(TCliContext& ctx, ClassKind kind) {
    return {&ctx.DB(),
            kind == ClassKind::Peers ? TClassStore::TKind::Shops : TClassStore::TKind::Customers};
}
} // namespace

std::optional<int32_t> ResolveClass(TCliContext& ctx, ClassKind kind, const QString& word) {
    const QString name = word.trimmed();
    // The reserved words are tested before the store, so " All " gives ClassIds::All, and a stored
    // class called "all" cannot be reached by name.
    if (name.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return ClassIds::All;
    if (name.compare(QLatin1String("unclassified"), Qt::CaseInsensitive) == 0 ||
        name == UnclassifiedName)
        return ClassIds::Unclassified;
    if (const auto found = StoreOf(ctx, kind).FindClass(name))
        return found;
    TCliContext::Say(QStringLiteral("no class named %1").arg(name));
    return std::nullopt;
}

int CmdClasses(TCliContext& ctx, const QStringList& words) {
    const QString usage = QStringLiteral("classes peers|customers");
    TCliArgs args;
    if (!args.Accept(words, 1, {}, usage))
        return CliExit::Usage;
    // Checked before the login, so a mistyped word costs no request to the account service.
    const auto kind = KindOf(args.Positional().first());
    if (!kind) {
        TCliContext::Say(QStringLiteral("usage: ") + usage);
        return CliExit::Usage;
    }
    if (const int rc = ctx.Login())
        return rc;
    TClassList list;
    // A negative result means the read failed. An account without classes passes, prints no lines
    // and exits with Ok.
    if (StoreOf(ctx, *kind).GetClassList(list) < 0) {
        TCliContext::Say(QStringLiteral("the classes cannot be read"));
        return CliExit::Storage;
    }
    for (const TClassRec& rec : list.data)
        ctx.EmitLine(ClassToJson(rec));
    return CliExit::Ok;
}

int CmdRegister(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    if (!args.Accept(words, 0, {}, QStringLiteral("register")))
        return CliExit::Usage;
    return ctx.Register();
}
