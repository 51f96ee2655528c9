// libFuzzer target for system.ini (scripts/fuzz inifile): the reader, and the [user] rewrite
// every login makes. The input's first line is the new account id, the rest the file. The
// rewrite must read back the new id and leave every other key as it was.
#include "core/inifile.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok) {
    if (!ok)
        abort();
}

bool IsAccountKey(const TIniFile::TEntry& e) {
    if (e.section.compare(QLatin1String("user"), Qt::CaseInsensitive) != 0)
        return false;
    for (const char* key : {"id", "sn", "op"})
        if (e.key.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype eol = input.indexOf('\n');
    const QString id = QString::fromUtf8(eol < 0 ? input : input.left(eol));
    const QByteArray file = eol < 0 ? QByteArray() : input.mid(eol + 1);

    const TIniFile before = TIniFile::FromText(file);
    const TIniFile::TValues values{{QStringLiteral("id"), id},
                                   {QStringLiteral("sn"), QString()},
                                   {QStringLiteral("op"), QStringLiteral("0")}};
    const std::optional<QByteArray> written =
        TIniFile::Rewrite(file, QStringLiteral("user"), values);
    if (id.contains(QLatin1Char('\r'))) {
        check(!written);
        return 0;
    }
    check(written.has_value());
    const TIniFile after = TIniFile::FromText(*written);
    check(after.Value(QStringLiteral("user"), QStringLiteral("id")) == id);
    check(after.Value(QStringLiteral("user"), QStringLiteral("sn")) == QString());
    check(after.Value(QStringLiteral("user"), QStringLiteral("op")) == QStringLiteral("0"));
    for (const TIniFile::TEntry& e : before.Entries())
        if (!IsAccountKey(e))
            check(after.Value(e.section, e.key) == before.Value(e.section, e.key));
    return 0;
}
