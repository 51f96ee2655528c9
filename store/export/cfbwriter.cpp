/*
 * Builds a compound file in one forward pass: the place of every sector is planned first, then the
 * header, the content and the tables are written in that same order. Streams of 4096 bytes or more
 * get sectors of their own; shorter ones are packed in 64-byte pieces into the mini stream, which
 * the root entry owns. addChain hands out sector numbers and records the matching FAT links, so
 * the writes must follow the order of its calls. A short write to the device ends the work with
 * false.
 */
#include "store/export/cfbwriter.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <functional>

namespace CompoundFile {

namespace {

constexpr quint32 SectorSize = 512;
constexpr quint32 MiniSectorSize = 64;
constexpr quint32 MiniStreamCutoff = 4096;
constexpr quint32 EntriesPerSector = SectorSize / 4;
constexpr quint32 HeaderDifatEntries = 109;
constexpr quint32 DirEntrySize = 128;

// The FAT, mini FAT and DIFAT buffers start filled with 0xFF bytes, so an entry that is not set
// later reads as this value.
constexpr quint32 FreeSect = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 DifSect = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;

// Rounds up, and 0 gives 0: 513 bytes in 512-byte sectors are (513 + 511) / 512 = 2. The sum is
// made in 64 bits, so a large size does not wrap.
quint32 ceilDiv(quint64 a, quint64 b) {
    return static_cast<quint32>((a + b - 1) / b);
}

void put16(QByteArray& b, int at, quint16 v) {
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, int at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

// Directory order: shorter names first, then by upper-cased UTF-16 units.
bool nameLess(const QString& a, const QString& b) {
    // Readers search the directory tree by this order; with another comparison a stream could be
    // present and still not be found.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

struct Entry {
    QString name;
    quint8 type = 0; // 5 root, 2 stream
    // Indexes of directory entries, not sector numbers.
    quint32 left = NoStream, right = NoStream, child = NoStream;
    // A sector number for the root and the big streams, a mini sector number for streams below the
    // cutoff.
    quint32 start = EndOfChain;
    quint32 size = 0;
};

// The name has 64 bytes, which 31 units and a closing zero fill exactly; Write refuses longer
// names before this is reached. The length at offset 64 is in bytes and includes that zero: "Root
// Entry" gives (10 + 1) * 2 = 22.
QByteArray encodeEntry(const Entry& e) {
    QByteArray b(DirEntrySize, '\0');
    for (int i = 0; i < e.name.size(); ++i)
        put16(b, i * 2, e.name.at(i).unicode());
    put16(b, 64, e.name.isEmpty() ? 0 : static_cast<quint16>((e.name.size() + 1) * 2));
    b[66] = static_cast<char>(e.type);
    b[67] = 1; // black
    put32(b, 68, e.left);
    put32(b, 72, e.right);
    put32(b, 76, e.child);
    put32(b, 116, e.type == 0 ? 0 : e.start);
    put32(b, 120, e.size);
    return b;
}

} // namespace

bool Write(const QVector<Stream>& streams, QIODevice& out) {
    for (const Stream& s : streams)
        if (s.name.isEmpty() || s.name.size() > 31 || s.data.size() > 0x7FFFFFFF)
            return false;

    // Sector plan: big streams, the mini stream, the mini FAT, the directory, then the FAT
    // and DIFAT sectors that describe all of them (and themselves).
    QVector<Entry> entries(streams.size() + 1);
    entries[0].name = QStringLiteral("Root Entry");
    entries[0].type = 5;

    quint32 next = 0;
    // The index is the sector number: addChain appends as many entries as it adds to next, so the
    // size and next stay equal.
    QVector<quint32> chains; // FAT entries of the content sectors, in order
    // Reserves consecutive sectors and links each to its follower. With next at 3, three sectors
    // append 4, 5 and EndOfChain, and 3 is returned. Zero sectors append nothing and return
    // EndOfChain.
    auto addChain = [&](quint32 sectors) {
        const quint32 first = next;
        for (quint32 i = 0; i < sectors; ++i)
            chains.append(i + 1 < sectors ? next + i + 1 : EndOfChain);
        next += sectors;
        return sectors ? first : EndOfChain;
    };

    quint32 miniSectors = 0;
    QVector<quint32> miniFat;
    for (int i = 0; i < streams.size(); ++i) {
        Entry& e = entries[i + 1];
        e.name = streams[i].name;
        e.type = 2;
        e.size = static_cast<quint32>(streams[i].data.size());
        if (e.size >= MiniStreamCutoff) {
            e.start = addChain(ceilDiv(e.size, SectorSize));
        } else if (e.size > 0) {
            const quint32 n = ceilDiv(e.size, MiniSectorSize);
            // Counted in mini sectors, with links in miniFat instead of chains. If 5 are taken, a
            // 100-byte stream starts at 5, needs two, and appends 6 and EndOfChain.
            e.start = miniSectors;
            for (quint32 k = 0; k < n; ++k)
                miniFat.append(k + 1 < n ? miniSectors + k + 1 : EndOfChain);
            miniSectors += n;
        }
    }
    const quint32 miniStreamBytes = miniSectors * MiniSectorSize;
    // The mini stream itself lies in ordinary sectors behind the big streams. Without short
    // streams its start is EndOfChain and its size 0.
    entries[0].start = addChain(ceilDiv(miniStreamBytes, SectorSize));
    entries[0].size = miniStreamBytes;
    const quint32 miniFatSectors = ceilDiv(quint64(miniFat.size()) * 4, SectorSize);
    const quint32 firstMiniFat = addChain(miniFatSectors);
    const quint32 dirSectors = ceilDiv(quint64(entries.size()) * DirEntrySize, SectorSize);
    const quint32 firstDir = addChain(dirSectors);

    const quint32 content = next;
    // The FAT must also cover its own and the DIFAT sectors, so the counts are raised until they
    // no longer change. For 128 content sectors f is first 1, then 129 sectors need 2, and 130
    // still need 2.
    quint32 fatSectors = 0, difatSectors = 0;
    for (;;) {
        const quint32 f = ceilDiv(quint64(content) + fatSectors + difatSectors, EntriesPerSector);
        const quint32 d = f > HeaderDifatEntries ? ceilDiv(f - HeaderDifatEntries, 127) : 0;
        if (f == fatSectors && d == difatSectors)
            break;
        fatSectors = f;
        difatSectors = d;
    }
    const quint32 firstFat = content;
    const quint32 firstDifat = content + fatSectors;

    // Directory tree: the streams as a balanced binary search tree under the root.
    QVector<int> order;
    for (int i = 1; i < entries.size(); ++i)
        order.append(i);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return nameLess(entries[a].name, entries[b].name); });
    // Makes the middle of the half-open range lo..hi the parent of both halves and returns its
    // directory index; an empty range is NoStream. The reference e stays valid during the
    // recursion because entries is no longer resized.
    std::function<quint32(int, int)> build = [&](int lo, int hi) -> quint32 {
        if (lo >= hi)
            return NoStream;
        const int mid = (lo + hi) / 2;
        Entry& e = entries[order[mid]];
        e.left = build(lo, mid);
        e.right = build(mid + 1, hi);
        return static_cast<quint32>(order[mid]);
    };
    entries[0].child = build(0, static_cast<int>(order.size()));

    // Header.
    QByteArray header(SectorSize, '\0');
    static const unsigned char sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(sig), std::end(sig), header.begin());
    put16(header, 0x18, 0x003E);
    put16(header, 0x1A, 0x0003);
    put16(header, 0x1C, 0xFFFE);
    // Sector sizes as powers of two: 1 << 9 is 512 and 1 << 6 is 64. They must agree with
    // SectorSize and MiniSectorSize.
    put16(header, 0x1E, 9);
    put16(header, 0x20, 6);
    put32(header, 0x2C, fatSectors);
    put32(header, 0x30, firstDir);
    put32(header, 0x38, MiniStreamCutoff);
    put32(header, 0x3C, miniFatSectors ? firstMiniFat : EndOfChain);
    put32(header, 0x40, miniFatSectors);
    put32(header, 0x44, difatSectors ? firstDifat : EndOfChain);
    put32(header, 0x48, difatSectors);
    // The 109 slots from 0x4C fill the header to its end: 76 + 109 * 4 = 512. Further FAT sectors
    // are listed in the DIFAT sectors.
    for (quint32 i = 0; i < HeaderDifatEntries; ++i)
        put32(header, 0x4C + int(i) * 4, i < fatSectors ? firstFat + i : FreeSect);

    auto write = [&](const QByteArray& b) { return out.write(b) == b.size(); };
    // Zero-fills up to the next multiple of unit: 5000 bytes get 120 more and end at 5120, ten
    // sectors as planned by ceilDiv. A full last unit gets no padding.
    auto writePadded = [&](const char* data, qint64 size, quint32 unit) {
        if (size > 0 && out.write(data, size) != size)
            return false;
        const qint64 pad = (unit - size % unit) % unit;
        return pad == 0 || out.write(QByteArray(pad, '\0')) == pad;
    };
    if (!write(header))
        return false;

    // The size test and the order must match the planning loop, or the sector numbers already in
    // chains would point to other data.
    for (int i = 0; i < streams.size(); ++i)
        if (entries[i + 1].size >= MiniStreamCutoff &&
            !writePadded(streams[i].data.constData(), streams[i].data.size(), SectorSize))
            return false;

    QByteArray mini;
    mini.reserve(miniStreamBytes);
    for (int i = 0; i < streams.size(); ++i) {
        const quint32 size = entries[i + 1].size;
        if (size == 0 || size >= MiniStreamCutoff)
            continue;
        mini.append(streams[i].data);
        // Each short stream is filled up to a whole mini sector, 100 bytes by 28, so that the next
        // one begins where its start says.
        mini.append(QByteArray((MiniSectorSize - size % MiniSectorSize) % MiniSectorSize, '\0'));
    }
    if (!writePadded(mini.constData(), mini.size(), SectorSize))
        return false;

    QByteArray table(miniFatSectors * SectorSize, char(0xFF));
    for (int i = 0; i < miniFat.size(); ++i)
        put32(table, i * 4, miniFat[i]);
    if (!write(table))
        return false;

    QByteArray dir(dirSectors * SectorSize, '\0');
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray e = encodeEntry(entries[i]);
        std::copy(e.begin(), e.end(), dir.begin() + i * DirEntrySize);
    }
    // Four entries fit in a sector, so five entries take two sectors and leave three blank slots.
    // Their links must be NoStream, as 0 would point to the root.
    for (quint32 i = entries.size(); i < dirSectors * (SectorSize / DirEntrySize); ++i) {
        put32(dir, int(i * DirEntrySize) + 68, NoStream);
        put32(dir, int(i * DirEntrySize) + 72, NoStream);
        put32(dir, int(i * DirEntrySize) + 76, NoStream);
    }
    if (!write(dir))
        return false;

    QByteArray fat(fatSectors * SectorSize, char(0xFF));
    for (int i = 0; i < chains.size(); ++i)
        put32(fat, i * 4, chains[i]);
    // The table and DIFAT sectors are in no chain; their own FAT entries carry marks so that they
    // do not read as free.
    for (quint32 i = 0; i < fatSectors; ++i)
        put32(fat, int(firstFat + i) * 4, FatSect);
    for (quint32 i = 0; i < difatSectors; ++i)
        put32(fat, int(firstDifat + i) * 4, DifSect);
    if (!write(fat))
        return false;

    QByteArray difat(difatSectors * SectorSize, char(0xFF));
    for (quint32 k = 0; k < difatSectors; ++k) {
        const int base = int(k * SectorSize);
        // 127 FAT sector numbers and a link to the next DIFAT sector fill the 128 slots. The first
        // number here is index 109, right after those in the header.
        for (quint32 j = 0; j < 127; ++j) {
            const quint32 idx = HeaderDifatEntries + k * 127 + j;
            if (idx < fatSectors)
                put32(difat, base + int(j) * 4, firstFat + idx);
        }
        put32(difat, base + 127 * 4, k + 1 < difatSectors ? firstDifat + k + 1 : EndOfChain);
    }
    return write(difat);
}

} // namespace CompoundFile
