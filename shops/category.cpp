#include "shops/category.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

const QString kRowsetNs = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString kRowNs = QStringLiteral("#RowsetSchema");

// The file ships with the program; a few thousand categories is already far beyond it.
constexpr qsizetype kMaxRows = 100000;

} // namespace

namespace CategoryFile {

QString PathIn(const QString& appPath) {
    QString base = appPath;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("xml/goodlist.xml");
}

QVector<TCategory> Parse(const QByteArray& xml, QString* error) {
    QVector<TCategory> rows;
    QXmlStreamReader reader(xml);
    int dataDepth = 0; // > 0 while inside rs:data
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (reader.namespaceUri() == kRowsetNs && reader.name() == u"data") {
                if (dataDepth == 0)
                    dataDepth = depth;
            } else if (dataDepth > 0 && depth == dataDepth + 1 && reader.namespaceUri() == kRowNs &&
                       reader.name() == u"row") {
                const auto attrs = reader.attributes();
                TCategory c;
                bool ok = false;
                const int id = attrs.value(QStringLiteral("id")).toInt(&ok);
                c.id = ok ? id : 0;
                c.name = attrs.value(QStringLiteral("name")).toString();
                rows.append(c);
                if (rows.size() >= kMaxRows) {
                    if (error)
                        *error = QStringLiteral("too many categories");
                    return rows;
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == dataDepth)
                dataDepth = 0;
            --depth;
        }
    }
    if (reader.hasError() && error)
        *error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
    return rows;
}

QVector<TCategory> Load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    // Read whole: the reader then never waits for more data.
    return Parse(file.readAll(), error);
}

std::optional<TCategory> Find(const QVector<TCategory>& categories, int32_t id) {
    for (const TCategory& c : categories)
        if (c.id == id)
            return c;
    return std::nullopt;
}

} // namespace CategoryFile
