/*
 * Encodes images as GIF89a, either one still picture or a looping animation. Write first turns
 * each image into a Frame, a colour table plus one index per pixel, and gives up with an empty
 * result if one cannot be converted. It then puts out the header, the frames and the trailer.
 * PutFrame compresses the indexes through Lzw, whose variable-width codes BitWriter packs into
 * bytes.
 */
#include "ui/gifwriter.h"

#include <QHash>
#include <QList>
#include <cstdint>
#include <unordered_map>

namespace GifWriter {

namespace {

// Packs codes lowest bit first. Writing 4, 1 and 5 at 3 bits each gathers 0x14C in 9 bits: byte
// 0x4C goes out and one bit waits. Fewer than 8 bits are left between calls, so a 12-bit code fits
// the accumulator easily. Finish pads the last byte with zero bits.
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

// Low byte first, as GIF requires: 300 becomes 2C 01. Only the low 16 bits are kept.
void PutWord(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Grows the longest known run of pixels and writes its code when the next pixel makes it unknown.
// With minCodeSize 2, clear is 4, end is 5 and new runs start at 6: for pixels 1, 1, 1 it writes
// 1, stores the pair as 6, then writes 6 for the remaining two.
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
        // A code has at most 12 bits and a pixel 8, so the pair is a unique key.
        const uint32_t key = (static_cast<uint32_t>(current) << 8) | px;
        const auto it = dict.find(key);
        if (it != dict.end()) {
            current = it->second;
            continue;
        }
        bits.Write(static_cast<uint32_t>(current), codeSize);
        ++maxCode;
        dict.emplace(key, maxCode);
        // Adding entry 8 while codes are 3 bits wide moves the next code to 4 bits; the decoder
        // widens at the same point.
        if (maxCode >= (1u << codeSize))
            ++codeSize;
        // 4095 is the last 12-bit code, the widest GIF allows, so the dictionary starts afresh.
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

namespace {

struct Frame {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 1;
    QList<QRgb> table;
    QList<uint8_t> pixels;
};

// Flattens to opaque colours or transparent, then reduces the colour depth until the picture
// fits in 255 colours (index 0 is the transparent one).
bool BuildFrame(const QImage& source, const QColor& matte, Frame& frame) {
    if (source.isNull())
        return false;
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    if (w > 0xFFFF || h > 0xFFFF)
        return false;
    QList<QRgb> flat(static_cast<qsizetype>(w) * h);
    QList<bool> clear(flat.size());
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            const qsizetype i = static_cast<qsizetype>(y) * w + x;
            clear[i] = a < 64;
            // Weighs colour against matte by alpha: 200 over 100 at alpha 128 gives 150.
            const auto mix = [a](int c, int m) { return (c * a + m * (255 - a)) / 255; };
            flat[i] = qRgb(mix(qRed(p), matte.red()), mix(qGreen(p), matte.green()),
                           mix(qBlue(p), matte.blue()));
        }
    }
    QHash<QRgb, int> index;
    int shift = 0;
    // Drops the low `shift` bits and puts the middle of the step in their place: at shift 3, 200
    // to 207 all become 204. It reads shift by reference, so it follows the loop below.
    const auto quantize = [&shift](QRgb c) {
        const int mask = (0xFF << shift) & 0xFF;
        const int half = shift > 0 ? 1 << (shift - 1) : 0;
        return qRgb((qRed(c) & mask) | half, (qGreen(c) & mask) | half, (qBlue(c) & mask) | half);
    };
    // Ends by shift 6 at the latest, where four levels per channel leave at most 64 colours. Clear
    // pixels take no table entry.
    for (;; ++shift) {
        index.clear();
        bool fits = true;
        for (qsizetype i = 0; i < flat.size() && fits; ++i) {
            if (clear[i])
                continue;
            const QRgb q = quantize(flat[i]);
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
    frame.width = w;
    frame.height = h;
    frame.bitsPerPixel = 1;
    // The table size must be a power of two: 5 colours plus the transparent index need 6 places,
    // so 3 bits and 8 entries.
    while ((1 << frame.bitsPerPixel) < index.size() + 1)
        ++frame.bitsPerPixel;
    frame.table = QList<QRgb>(1 << frame.bitsPerPixel, qRgb(0, 0, 0));
    frame.table[0] = matte.rgb();
    for (auto it = index.cbegin(); it != index.cend(); ++it)
        frame.table[it.value()] = it.key();
    frame.pixels = QList<uint8_t>(flat.size());
    // The shift is still the one that fitted, so each opaque pixel finds its colour in the index.
    for (qsizetype i = 0; i < flat.size(); ++i)
        frame.pixels[i] = clear[i] ? 0 : static_cast<uint8_t>(index.value(quantize(flat[i])));
    return true;
}

void PutTable(QByteArray& out, const QList<QRgb>& table) {
    for (const QRgb c : table) {
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
}

// Graphic control extension, image descriptor with a local table, and the LZW data.
void PutFrame(QByteArray& out, const Frame& frame, int delayCs) {
    out.append("\x21\xF9\x04", 3);
    out.append('\x09'); // restore to background, index 0 transparent
    PutWord(out, delayCs);
    out.append('\0');
    out.append('\0');
    out.append('\x2C');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, frame.width);
    PutWord(out, frame.height);
    // The high bit announces a local table and the low bits hold its depth minus one: 8 entries
    // give 0x82.
    out.append(static_cast<char>(0x80 | (frame.bitsPerPixel - 1)));
    PutTable(out, frame.table);
    // GIF does not allow a code size below 2, even for a two-colour table.
    const int minCodeSize = qMax(2, frame.bitsPerPixel);
    out.append(static_cast<char>(minCodeSize));
    const QByteArray data = Lzw(frame.pixels, minCodeSize);
    // Data goes in blocks of at most 255 bytes, each led by its length: 600 bytes become 255, 255
    // and 90. The zero length after the loop ends the data.
    for (qsizetype pos = 0; pos < data.size(); pos += 255) {
        const qsizetype n = qMin<qsizetype>(255, data.size() - pos);
        out.append(static_cast<char>(n));
        out.append(data.constData() + pos, n);
    }
    out.append('\0');
}

QByteArray Write(const QList<QImage>& images, const QColor& matte, int delayCs, bool loop) {
    QList<Frame> frames;
    for (const QImage& image : images) {
        Frame frame;
        if (!BuildFrame(image, matte, frame))
            return {};
        frames.append(frame);
    }
    if (frames.isEmpty())
        return {};
    QByteArray out("GIF89a");
    // The first frame sets the canvas size, so the caller must pass frames of equal size.
    PutWord(out, frames.first().width);
    PutWord(out, frames.first().height);
    out.append('\0'); // no global table: every frame carries its own
    out.append('\0');
    out.append('\0');
    if (loop) {
        // The length is given because the block contains zero bytes; its repeat count of 0 means
        // endless looping.
        out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    }
    for (const Frame& frame : frames)
        PutFrame(out, frame, delayCs);
    out.append('\x3B');
    return out;
}

} // namespace

QByteArray Encode(const QImage& image, const QColor& matte) {
    return Write({image}, matte, 0, false);
}

QByteArray EncodeAnimation(const QList<QImage>& frames, const QColor& matte, int delayCs) {
    return Write(frames, matte, delayCs, true);
}

} // namespace GifWriter
