// contacts: the seller's contacts with saved buyers, their "勿扰" flag and their note.
#include "app/cli/commands.h"
#include "customers/contactstore.h"

#include <QVector>

namespace {

// Records contacts with buyers, sets or clears their do-not-contact flag, and keeps a note on
// them. The first word is the verb; the buyer ids are then taken out of the words, and what
// remains goes through the usual option parser. The verb and its number of buyers are checked
// before the login. Changes go through one TContactStore, and the buyers' state is then read back
// and printed as JSON lines.
const QString kUsage = QStringLiteral(
    "contacts mark|flag|unflag --buyer ID... | contacts list [--buyer ID] | contacts note "
    "--buyer ID --text T");

// The buyer ids after --buyer: the words up to the next option, each one or more ids
// separated by commas. Nothing (said on stderr) when one is not a number.
std::optional<QVector<int64_t>> TakeBuyers(QStringList& words) {
    QVector<int64_t> ids;
    QStringList given;
    // Removing "--buyer" moves the first id to index `at`, and each takeAt moves the next word
    // there, so the index stays put. "--buyer 12,15 18 --text hi" gives 12, 15 and 18, and leaves
    // "--text hi" for the parser.
    const qsizetype at = words.indexOf(QStringLiteral("--buyer"));
    if (at >= 0) {
        words.removeAt(at);
        while (at < words.size() && !words.at(at).startsWith(QLatin1String("--")))
            given << words.takeAt(at);
    }
    // Handles the "--buyer=12" form; 8 is the length of "--buyer=". The index moves on only when
    // nothing was taken, or the word after a removed one would be skipped.
    for (qsizetype i = 0; i < words.size();)
        if (words.at(i).startsWith(QLatin1String("--buyer=")))
            given << words.takeAt(i).mid(8);
        else
            ++i;
    for (const QString& word : given)
        for (const QString& part : word.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qlonglong id = part.trimmed().toLongLong(&ok);
            // Zero, negative numbers and values too large for 64 bits are refused along with
            // non-numbers. Empty parts were dropped by the split, so "12,,15" is accepted.
            if (!ok || id <= 0) {
                TCliContext::Say(QStringLiteral("--buyer takes buyer ids (numbers): %1").arg(part));
                return std::nullopt;
            }
            ids.append(id);
        }
    return ids;
}

TJsonValue InfoJson(int64_t userId, const TContactStore::TInfo& info) {
    TJsonObjectBuilder b;
    // int64_t{...} picks the integer overload of Add; a plain int would be ambiguous between
    // int64_t and double. The flag is written as 1 or 0.
    b.Add(QStringLiteral("userId"), userId)
        .Add(QStringLiteral("lastContact"), info.lastContact)
        .Add(QStringLiteral("contacts"), int64_t{info.contacts})
        .Add(QStringLiteral("doNotContact"), int64_t{info.doNotContact ? 1 : 0})
        .Add(QStringLiteral("note"), info.note);
    return b.Build();
}

} // namespace

int CmdContacts(TCliContext& ctx, const QStringList& given) {
    QStringList words = given;
    const QString verb = words.isEmpty() ? QString() : words.takeFirst();
    // Runs before Accept, which would take the second and later ids after --buyer as positional
    // words and refuse them.
    const auto buyers = TakeBuyers(words);
    if (!buyers)
        return CliExit::Usage;
    TCliArgs args;
    const bool note = verb == QLatin1String("note");
    // --text is a known option for note alone, so giving it with another verb is a usage error.
    if (!args.Accept(words, 0, note ? QStringList{QStringLiteral("text")} : QStringList{}, kUsage))
        return CliExit::Usage;
    const bool many = verb == QLatin1String("mark") || verb == QLatin1String("flag") ||
                      verb == QLatin1String("unflag");
    const bool list = verb == QLatin1String("list");
    // mark, flag and unflag need at least one buyer, list takes none or one, and note takes
    // exactly one plus --text. An unknown or absent verb fails the first test.
    if ((!many && !list && !note) || (many && buyers->isEmpty()) || (list && buyers->size() > 1) ||
        (note && (buyers->size() != 1 || !args.Has(QStringLiteral("text"))))) {
        TCliContext::Say(QStringLiteral("usage: ") + kUsage);
        return CliExit::Usage;
    }
    if (note && args.Value(QStringLiteral("text")).size() > TContactStore::MaxNoteLength) {
        TCliContext::Say(QStringLiteral("--text is longer than %1 characters")
                             .arg(TContactStore::MaxNoteLength));
        return CliExit::Usage;
    }
    if (const int rc = ctx.Login())
        return rc;
    TContactStore store(&ctx.DB());
    if (list) {
        const auto contacts =
            store.List(buyers->isEmpty() ? std::nullopt : std::optional<int64_t>(buyers->first()));
        if (!contacts) {
            TCliContext::Say(store.LastError());
            return CliExit::Storage;
        }
        for (const TContactStore::TContact& c : *contacts) {
            TJsonObjectBuilder b;
            b.Add(QStringLiteral("userId"), c.userId)
                .Add(QStringLiteral("time"), c.when)
                .Add(QStringLiteral("how"), c.how);
            ctx.EmitLine(b.Build());
        }
        return CliExit::Ok;
    }
    bool ok = true;
    if (verb == QLatin1String("mark")) {
        const QDateTime now = QDateTime::currentDateTime();
        // After a failed Record the && skips the remaining buyers, so LastError still tells of
        // that failure. The buyers share one time.
        for (const int64_t id : *buyers)
            ok = ok && store.Record(id, now);
    } else if (note) {
        ok = store.SetNote(buyers->first(), args.Value(QStringLiteral("text")));
    } else {
        ok = store.SetFlag(*buyers, verb == QLatin1String("flag"));
    }
    if (!ok) {
        TCliContext::Say(store.LastError());
        return CliExit::Storage;
    }
    // Read back from the store, so the lines show the state after the change. An id given twice is
    // printed twice.
    for (const int64_t id : *buyers)
        ctx.EmitLine(InfoJson(id, store.Info(id)));
    return CliExit::Ok;
}
