/*
 * Filters links by scheme and host; BrowsableUrl() trims and parses text, then applies
 * IsBrowsableUrl(), so both entry points share one rule.
 */
#include "web/weblink.h"

bool IsBrowsableUrl(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return !url.host().isEmpty();
}

QUrl BrowsableUrl(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return IsBrowsableUrl(url) ? url : QUrl();
}
