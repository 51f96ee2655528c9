#include "core/inifile.h"

#include "core/savefile.h"
#include "core/textcodec.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// Stateless, so that a sequence cut off at the end of the file counts as an error too (a
// stateful decoder keeps it for a next chunk that never comes).
bool IsUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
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

// The raw lines of a file without their line ends, which end it used and its encoding.
struct TRawFile {
    QList<QByteArray> lines;
    QByteArray eol = "\n";
    bool utf8 = true;

    TIniFile::TLine Parsed(qsizetype i) const {
        return TIniFile::ParseLine(Decode(lines.at(i), utf8));
    }
    QByteArray Encoded(const QString& line) const {
        return utf8 ? line.toUtf8() : TextCodec::ToGbk(line);
    }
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

using TValues = TIniFile::TValues;
// Lines [first, end) of one section, after its header.
using TSpan = QPair<qsizetype, qsizetype>;

bool HasLineBreak(const TValues& values) {
    auto broken = [](const QString& s) {
        return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
    };
    for (const auto& [key, value] : values)
        if (broken(key) || broken(value))
            return true;
    return false;
}

// A missing file reads as empty.
bool ReadRaw(const QString& path, QByteArray* text, QString* error) {
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    *text = f.readAll();
    return true;
}

// A GBK file stays GBK unless a new value has no GBK form; then it all becomes UTF-8.
void KeepEncodable(TRawFile& raw, const QString& section, const TValues& values) {
    if (raw.utf8)
        return;
    bool encodable = TextCodec::IsGbkEncodable(section);
    for (const auto& [key, value] : values)
        encodable = encodable && TextCodec::IsGbkEncodable(key + value);
    if (encodable)
        return;
    for (QByteArray& line : raw.lines)
        line = TextCodec::FromGbk(line).toUtf8();
    raw.utf8 = true;
}

// Where each section of that name runs.
QList<TSpan> SectionSpans(const TRawFile& raw, const QString& section) {
    QList<TSpan> spans;
    bool inside = false;
    for (qsizetype i = 0; i < raw.lines.size(); ++i) {
        const TIniFile::TLine line = raw.Parsed(i);
        if (line.kind != TIniFile::TLine::Section)
            continue;
        if (inside)
            spans.last().second = i;
        inside = SameName(line.name, section);
        if (inside)
            spans.append({i + 1, raw.lines.size()});
    }
    return spans;
}

// A new empty section at the end, after a blank line.
TSpan AppendSection(TRawFile& raw, const QString& section) {
    if (!raw.lines.isEmpty() && !raw.lines.last().trimmed().isEmpty())
        raw.lines << QByteArray();
    raw.lines << raw.Encoded(QLatin1Char('[') + section + QLatin1Char(']'));
    return {raw.lines.size(), raw.lines.size()};
}

bool IsOneOf(const TIniFile::TLine& line, const TValues& values) {
    if (line.kind != TIniFile::TLine::Entry)
        return false;
    for (const auto& kv : values)
        if (SameName(line.name, kv.first))
            return true;
    return false;
}

// Later sections of the same name lose the keys, from the last line up so that the
// indexes of the first section stay valid.
void DropFromLaterSections(TRawFile& raw, const QList<TSpan>& spans, const TValues& values) {
    for (qsizetype s = spans.size() - 1; s >= 1; --s)
        for (qsizetype i = spans.at(s).second - 1; i >= spans.at(s).first; --i)
            if (IsOneOf(raw.Parsed(i), values))
                raw.lines.removeAt(i);
}

// Replaces the key's first line in [begin, *end) and removes any later copy there (it would
// be read first next time); false when there is none. *end follows the removals.
bool ReplaceInSection(TRawFile& raw, qsizetype begin, qsizetype* end, const QString& key,
                      const QString& value) {
    bool replaced = false;
    for (qsizetype i = begin; i < *end; ++i) {
        const TIniFile::TLine line = raw.Parsed(i);
        if (line.kind != TIniFile::TLine::Entry || !SameName(line.name, key))
            continue;
        if (replaced) {
            raw.lines.removeAt(i--);
            --*end;
            continue;
        }
        raw.lines[i] = raw.Encoded(line.name + QLatin1Char('=') + Written(value));
        replaced = true;
    }
    return replaced;
}

// Each key replaced where it stands, or added after the section's last non-blank line.
void WriteIntoSection(TRawFile& raw, const TSpan& span, const TValues& values) {
    const qsizetype begin = span.first;
    qsizetype insertAt = span.second;
    while (insertAt > begin && raw.lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    for (const auto& [key, value] : values)
        if (!ReplaceInSection(raw, begin, &insertAt, key, value))
            raw.lines.insert(insertAt++, raw.Encoded(key + QLatin1Char('=') + Written(value)));
}

// The lines joined again. A GBK file whose bytes now happen to be valid UTF-8 (the lines
// that were not are gone) would read as UTF-8 next time: it becomes UTF-8 in earnest.
QByteArray Joined(const TRawFile& raw) {
    QByteArray out;
    for (const QByteArray& line : raw.lines)
        out += line + raw.eol;
    if (raw.utf8 || !IsUtf8(out))
        return out;
    out.clear();
    for (const QByteArray& line : raw.lines)
        out += TextCodec::FromGbk(line).toUtf8() + raw.eol;
    return out;
}

bool WriteRaw(const QString& path, const QByteArray& text, QString* error) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = SaveFile::FailureText(out);
        return false;
    }
    out.write(text);
    return SaveFile::Commit(out, error);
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
    if (f.open(QIODevice::ReadOnly))
        Read(f.readAll());
}

TIniFile TIniFile::FromText(const QByteArray& text) {
    TIniFile ini;
    ini.Read(text);
    return ini;
}

void TIniFile::Read(const QByteArray& text) {
    FExists = true;
    const TRawFile raw = Split(text);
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

std::optional<QByteArray> TIniFile::Rewrite(const QByteArray& text, const QString& section,
                                            const TValues& values, QString* error) {
    if (HasLineBreak(values)) {
        if (error)
            *error = QStringLiteral("a setting cannot hold a line break");
        return std::nullopt;
    }
    TRawFile raw = Split(text);
    KeepEncodable(raw, section, values);
    QList<TSpan> spans = SectionSpans(raw, section);
    if (spans.isEmpty())
        spans.append(AppendSection(raw, section));
    DropFromLaterSections(raw, spans, values);
    WriteIntoSection(raw, spans.first(), values);
    return Joined(raw);
}

bool TIniFile::SetValues(const QString& path, const QString& section, const TValues& values,
                         QString* error) {
    QString why;
    QByteArray text;
    std::optional<QByteArray> written;
    if (ReadRaw(path, &text, &why))
        written = Rewrite(text, section, values, &why);
    if (written && WriteRaw(path, *written, &why))
        return true;
    if (error)
        *error = why;
    return false;
}
