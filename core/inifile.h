#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// system.ini read the way the old program's INI reader read it, so that a file written by
// hand or by that program means the same here: section and key names ignore letter case,
// ";" starts a comment only at the start of a line (a value keeps its ";"), a value inside
// one pair of matching quotes loses them, a lone quote is text, and a file that is not valid
// UTF-8 is GBK. A section that appears twice is read as one, the first value winning.
class TIniFile {
public:
    // Reads the file now; a missing or unreadable file reads as empty.
    explicit TIniFile(const QString& path);
    // The file's bytes read the same way (Exists() is true).
    static TIniFile FromText(const QByteArray& text);

    bool Exists() const { return FExists; }
    std::optional<QString> Value(const QString& section, const QString& key) const;
    QString Text(const QString& section, const QString& key, const QString& def = {}) const;

    using TValues = QList<QPair<QString, QString>>;
    // Writes the keys into the section and leaves every other line as it was (comments,
    // order, other sections, the file's encoding and line breaks). A key is replaced in the
    // first section of that name and removed from any later one, so that it reads back as
    // written; a missing key goes after the section's last line, a missing section at the
    // end. The file is replaced atomically. False with `error` set when it cannot be written
    // or a value holds a line break.
    static bool SetValues(const QString& path, const QString& section, const TValues& values,
                          QString* error = nullptr);
    // What SetValues writes for a file of these bytes (an empty text for a missing file);
    // nothing, with error set, when a value holds a line break.
    static std::optional<QByteArray> Rewrite(const QByteArray& text, const QString& section,
                                             const TValues& values, QString* error = nullptr);

    // The parts of one line, decoded: a section header, a key with its value, or neither.
    struct TLine {
        enum Kind { Other, Section, Entry } kind = Other;
        QString name; // section name, or key
        QString value;
    };
    static TLine ParseLine(const QString& line);

    // Every key in file order, later copies of a key included (Value gives the first).
    struct TEntry {
        QString section;
        QString key;
        QString value;
    };
    const QList<TEntry>& Entries() const { return FEntries; }

private:
    TIniFile() = default;
    void Read(const QByteArray& text);

    QList<TEntry> FEntries;
    bool FExists = false;
};
