#pragma once

#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

// One marketplace category of the category file: its public id (sent as "&cat=") and name.
struct TCategory {
    int32_t id = 0;
    QString name;
    friend bool operator==(const TCategory&, const TCategory&) = default;
};

namespace CategoryFile {

// "xml/goodlist.xml" below the program folder.
QString PathIn(const QString& appPath);

// Reads a recordset saved in the ADO XML persistence format: one z:row per category inside
// rs:data, with the attributes "id" and "name" (missing: 0 or empty). A missing file gives
// an empty list; a malformed one the rows read before the fault. error (when given) says
// what went wrong; it stays empty for a good file.
QVector<TCategory> Load(const QString& path, QString* error = nullptr);
QVector<TCategory> Parse(const QByteArray& xml, QString* error = nullptr);

std::optional<TCategory> Find(const QVector<TCategory>& categories, int32_t id);

} // namespace CategoryFile
