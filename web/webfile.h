#pragma once

#include "core/smsystem.h"
#include "core/swglobal.h"
#include "web/endpoints.h"

#include <QBuffer>
#include <QString>
#include <memory>

namespace TSWSystem {

// The extension of a URL as a picture download names it: from the last "." (searching back
// no further than the last ":" or "\"), empty when longer than 5 characters or when it
// holds anything but letters and digits after the dot (so no path or query reaches a name).
QString WebFileExtension(const QString& url);

// Downloads one resource into a new memory stream. An empty url gives false and no stream;
// otherwise the caller owns the stream whatever the result (empty or partial on failure),
// left positioned at its end. The extension of url is appended to fileName.
bool DownloadWebFileToStream(const QString& url, QString& fileName,
                             std::unique_ptr<QBuffer>& stream,
                             const TWebSettings& settings = CurrentWebSettings());

} // namespace TSWSystem
