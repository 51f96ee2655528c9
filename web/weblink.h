#pragma once

#include <QString>
#include <QUrl>

// Links taken from pages or typed by the user are opened in the browser only when they are
// web addresses: http or https with a host. Anything else (file:, javascript:, a custom
// scheme, a local path) could start a program or open a local file.
bool IsBrowsableUrl(const QUrl& url);

// Parses the text strictly as a URL; an invalid or refused link gives an empty QUrl. The
// screens pass a non-empty result to QDesktopServices::openUrl.
QUrl BrowsableUrl(const QString& text);
