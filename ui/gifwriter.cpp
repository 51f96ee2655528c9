#include "ui/gifwriter.h"

#include <QHash>
#include <QList>
#include <cstdint>
#include <unordered_map>

namespace GifWriter {

namespace {

class BitWriter {
public:
    void Write(uint32_t code, int bits) {
        FAcc |= code << FCount;
        FCount += bits;
        while (FCount >= 8) {
            FBytes.append(static_cast<char>(FAcc & 0xFF));
            FAcc >>= 8;
            FCount -= 8;
        }
    }
    QByteArray Finish() {
        if (FCount > 0)
            FBytes.append(static_cast<char>(FAcc & 0xFF));
        FAcc = 0;
        FCount = 0;
        return FBytes;
    }

private:
    QByteArray FBytes;
    uint32_t FAcc = 0;
    int FCount = 0;
};

void PutWord(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

QByteArray Lzw(const QList<uint8_t>& pixels, int minCodeSize) {
    const uint32_t clearCode = 1u << minCodeSize;
    BitWriter bits;
    std::unordered_map<uint32_t, uint32_t> dict;
    int codeSize = minCodeSize + 1;
    uint32_t maxCode = clearCode + 1;
    bits.Write(clearCode, codeSize);
    int64_t current = -1;
    for (const uint8_t px : pixels) {
        if (current < 0) {
            current = px;
            continue;
        }
        const uint32_t key = (static_cast<uint32_t>(current) << 8) | px;
        const auto it = dict.find(key);
        if (it != dict.end()) {
            current = it->second;
            continue;
        }
        bits.Write(static_cast<uint32_t>(current), codeSize);
        ++maxCode;
        dict.emplace(key, maxCode);
        if (maxCode >= (1u << codeSize))
            ++codeSize;
        if (maxCode == 4095) {
            bits.Write(clearCode, codeSize);
            dict.clear();
            codeSize = minCodeSize + 1;
            maxCode = clearCode + 1;
        }
        current = px;
    }
    if (current >= 0)
        bits.Write(static_cast<uint32_t>(current), codeSize);
    bits.Write(clearCode, codeSize);
    bits.Write(clearCode + 1, minCodeSize + 1);
    return bits.Finish();
}

} // namespace

QByteArray Encode(const QImage& source, const QColor& matte) {
    if (source.isNull())
        return {};
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    if (w > 0xFFFF || h > 0xFFFF)
        return {};

    // Flatten to opaque colours or transparent, then reduce the colour depth until the
    // picture fits in 255 colours (index 0 is the transparent one).
    QList<QRgb> flat(static_cast<qsizetype>(w) * h);
    QList<bool> clear(flat.size());
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            const qsizetype i = static_cast<qsizetype>(y) * w + x;
            clear[i] = a < 64;
            const auto mix = [a](int c, int m) { return (c * a + m * (255 - a)) / 255; };
            flat[i] = qRgb(mix(qRed(p), matte.red()), mix(qGreen(p), matte.green()),
                           mix(qBlue(p), matte.blue()));
        }
    }
    QHash<QRgb, int> index;
    int shift = 0;
    for (;; ++shift) {
        index.clear();
        const int mask = (0xFF << shift) & 0xFF;
        const int half = shift > 0 ? 1 << (shift - 1) : 0;
        bool fits = true;
        for (qsizetype i = 0; i < flat.size() && fits; ++i) {
            if (clear[i])
                continue;
            const QRgb c = flat[i];
            const QRgb q =
                qRgb((qRed(c) & mask) | half, (qGreen(c) & mask) | half, (qBlue(c) & mask) | half);
            if (!index.contains(q)) {
                if (index.size() == 255)
                    fits = false;
                else
                    index.insert(q, static_cast<int>(index.size()) + 1);
            }
        }
        if (fits)
            break;
    }
    const int mask = (0xFF << shift) & 0xFF;
    const int half = shift > 0 ? 1 << (shift - 1) : 0;

    int bitsPerPixel = 1;
    while ((1 << bitsPerPixel) < index.size() + 1)
        ++bitsPerPixel;
    const int tableSize = 1 << bitsPerPixel;
    QList<QRgb> table(tableSize, qRgb(0, 0, 0));
    table[0] = matte.rgb();
    for (auto it = index.cbegin(); it != index.cend(); ++it)
        table[it.value()] = it.key();

    QList<uint8_t> pixels(flat.size());
    for (qsizetype i = 0; i < flat.size(); ++i) {
        if (clear[i]) {
            pixels[i] = 0;
            continue;
        }
        const QRgb c = flat[i];
        pixels[i] = static_cast<uint8_t>(index.value(
            qRgb((qRed(c) & mask) | half, (qGreen(c) & mask) | half, (qBlue(c) & mask) | half)));
    }

    QByteArray out("GIF89a");
    PutWord(out, w);
    PutWord(out, h);
    out.append(static_cast<char>(0x80 | ((bitsPerPixel - 1) << 4) | (bitsPerPixel - 1)));
    out.append('\0'); // background index
    out.append('\0'); // aspect ratio
    for (const QRgb c : table) {
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    // Graphic control extension: index 0 is transparent.
    out.append("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);
    out.append('\x2C');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, w);
    PutWord(out, h);
    out.append('\0');
    const int minCodeSize = qMax(2, bitsPerPixel);
    out.append(static_cast<char>(minCodeSize));
    const QByteArray data = Lzw(pixels, minCodeSize);
    for (qsizetype pos = 0; pos < data.size(); pos += 255) {
        const qsizetype n = qMin<qsizetype>(255, data.size() - pos);
        out.append(static_cast<char>(n));
        out.append(data.constData() + pos, n);
    }
    out.append('\0');
    out.append('\x3B');
    return out;
}

} // namespace GifWriter
