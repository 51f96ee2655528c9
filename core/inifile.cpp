#include "core/inifile.h"

#include "core/textcodec.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool IsUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString ignored = decoder(bytes);
    return !decoder.hasError();
}

QString Decode(const QByteArray& bytes, bool utf8) {
    return utf8 ? QString::fromUtf8(bytes) : TextCodec::FromGbk(bytes);
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool Quoted(const QString& v) {
    return v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
           v.back() == v.front();
}

// The text after "=": written so that ParseLine gives the value back.
QString Written(const QString& value) {
    const bool padded = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    if (padded || Quoted(value))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

// The raw lines of a file without their line ends, and which end it used.
struct TRawFile {
    QList<QByteArray> lines;
    QByteArray eol = "\n";
    bool utf8 = true;
};

TRawFile Split(const QByteArray& text) {
    TRawFile f;
    f.utf8 = IsUtf8(text);
    if (text.contains("\r\n"))
        f.eol = "\r\n";
    f.lines = text.split('\n');
    if (!f.lines.isEmpty() && f.lines.last().isEmpty())
        f.lines.removeLast(); // the final line break
    for (QByteArray& line : f.lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return f;
}

} // namespace

TIniFile::TLine TIniFile::ParseLine(const QString& raw) {
    TLine out;
    QString line = raw;
    if (line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
        return out;
    if (line.startsWith(QLatin1Char('['))) {
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        out.kind = TLine::Section;
        out.name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
        return out;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return out;
    out.kind = TLine::Entry;
    out.name = line.left(eq).trimmed();
    out.value = line.mid(eq + 1).trimmed();
    if (Quoted(out.value))
        out.value = out.value.mid(1, out.value.size() - 2);
    return out;
}

TIniFile::TIniFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    FExists = true;
    const TRawFile raw = Split(f.readAll());
    QString section;
    for (const QByteArray& bytes : raw.lines) {
        const TLine line = ParseLine(Decode(bytes, raw.utf8));
        if (line.kind == TLine::Section)
            section = line.name;
        else if (line.kind == TLine::Entry)
            FEntries.append({section, line.name, line.value});
    }
}

std::optional<QString> TIniFile::Value(const QString& section, const QString& key) const {
    for (const TEntry& e : FEntries)
        if (SameName(e.section, section) && SameName(e.key, key))
            return e.value;
    return std::nullopt;
}

QString TIniFile::Text(const QString& section, const QString& key, const QString& def) const {
    return Value(section, key).value_or(def);
}

bool TIniFile::SetValues(const QString& path, const QString& section, const TValues& values,
                         QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    for (const auto& [key, value] : values)
        if (key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r')) ||
            value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
            return fail(QStringLiteral("a setting cannot hold a line break"));

    QByteArray text;
    {
        QFile f(path);
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly))
                return fail(f.errorString());
            text = f.readAll();
        }
    }
    TRawFile raw = Split(text);
    // A GBK file stays GBK unless a new value has no GBK form; then it all becomes UTF-8.
    if (!raw.utf8) {
        bool encodable = TextCodec::IsGbkEncodable(section);
        for (const auto& [key, value] : values)
            encodable = encodable && TextCodec::IsGbkEncodable(key + value);
        if (!encodable) {
            for (QByteArray& line : raw.lines)
                line = TextCodec::FromGbk(line).toUtf8();
            raw.utf8 = true;
        }
    }
    auto encode = [&raw](const QString& line) {
        return raw.utf8 ? line.toUtf8() : TextCodec::ToGbk(line);
    };

    // Where each section of that name runs: [begin, end) of its lines after the header.
    QList<QPair<qsizetype, qsizetype>> spans;
    bool inside = false;
    for (qsizetype i = 0; i < raw.lines.size(); ++i) {
        const TLine line = ParseLine(Decode(raw.lines.at(i), raw.utf8));
        if (line.kind != TLine::Section)
            continue;
        if (inside)
            spans.last().second = i;
        inside = SameName(line.name, section);
        if (inside)
            spans.append({i + 1, raw.lines.size()});
    }
    if (spans.isEmpty()) {
        if (!raw.lines.isEmpty() && !raw.lines.last().trimmed().isEmpty())
            raw.lines << QByteArray();
        raw.lines << encode(QLatin1Char('[') + section + QLatin1Char(']'));
        spans.append({raw.lines.size(), raw.lines.size()});
    }

    // Later sections of the same name lose the keys, from the last line up so that the
    // indexes of the first section stay valid.
    for (qsizetype s = spans.size() - 1; s >= 1; --s)
        for (qsizetype i = spans.at(s).second - 1; i >= spans.at(s).first; --i) {
            const TLine line = ParseLine(Decode(raw.lines.at(i), raw.utf8));
            if (line.kind != TLine::Entry)
                continue;
            for (const auto& kv : values)
                if (SameName(line.name, kv.first)) {
                    raw.lines.removeAt(i);
                    break;
                }
        }

    const qsizetype begin = spans.first().first;
    qsizetype end = spans.first().second;
    qsizetype insertAt = end; // past the last non-blank line of the section
    while (insertAt > begin && raw.lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    for (const auto& [key, value] : values) {
        bool replaced = false;
        for (qsizetype i = begin; i < insertAt; ++i) {
            const TLine line = ParseLine(Decode(raw.lines.at(i), raw.utf8));
            if (line.kind == TLine::Entry && SameName(line.name, key)) {
                if (!replaced) {
                    raw.lines[i] = encode(line.name + QLatin1Char('=') + Written(value));
                    replaced = true;
                } else { // a second copy in the same section would be read first next time
                    raw.lines.removeAt(i--);
                    --insertAt;
                }
            }
        }
        if (!replaced)
            raw.lines.insert(insertAt++, encode(key + QLatin1Char('=') + Written(value)));
    }

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    for (const QByteArray& line : raw.lines)
        out.write(line + raw.eol);
    if (!out.commit())
        return fail(out.errorString());
    return true;
}
