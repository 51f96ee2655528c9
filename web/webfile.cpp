/*
 * Downloads a resource into memory and derives a file name extension from its URL by text search
 * alone, without parsing the URL.
 */
#include "web/webfile.h"

#include "web/httpclient.h"

namespace TSWSystem {

QString WebFileExtension(const QString& url) {
    const qsizetype dot = url.lastIndexOf(QLatin1Char('.'));
    const qsizetype stop =
        std::max(url.lastIndexOf(QLatin1Char(':')), url.lastIndexOf(QLatin1Char('\\')));
    if (dot < 0 || dot < stop)
        return {};
    const QString ext = url.mid(dot);
    if (ext.size() > 5)
        return {};
    for (qsizetype i = 1; i < ext.size(); ++i) {
        const QChar c = ext.at(i);
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return {};
    }
    return ext;
}

bool DownloadWebFileToStream(const QString& url, QString& fileName,
                             std::unique_ptr<QBuffer>& stream, const TWebSettings& settings) {
    stream.reset();
    if (url.isEmpty())
        return false;
    THttpClient client(settings);
    stream = std::make_unique<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    // Appended before the request, so fileName keeps the extension even when the download fails.
    fileName += WebFileExtension(url);
    const THttpResponse r = client.Get(url);
    stream->write(r.body);
    return r.ok;
}

} // namespace TSWSystem
