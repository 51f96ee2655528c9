// libFuzzer target for the category file reader (scripts/fuzz category): any bytes in
// xml/goodlist.xml give a bounded list and, for a bad file, a reason.
#include "shops/category.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok) {
    if (!ok)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const QVector<TCategory> rows = CategoryFile::Parse(xml, &error);
    check(rows.size() <= 100000);
    // Reading is a function of the bytes: the same list and reason again.
    QString again;
    check(CategoryFile::Parse(xml, &again) == rows);
    check(again == error);
    for (const TCategory& c : rows) {
        const auto found = CategoryFile::Find(rows, c.id);
        check(found.has_value() && found->id == c.id);
    }
    return 0;
}
