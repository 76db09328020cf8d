#include "gui/intro/web_addresses.h"

// The build passes both addresses; a build without them (a tool that
// compiles this file on its own) falls back to the defaults.
#ifndef KALDREN_PROJECT_URL
#define KALDREN_PROJECT_URL "https://kaldren.example.org/source"
#endif
#ifndef KALDREN_SITE_URL
#define KALDREN_SITE_URL "https://kaldren.example.org"
#endif

namespace kaldren {

QString project_url() {
    return QStringLiteral(KALDREN_PROJECT_URL);
}

QString project_site_url() {
    return QStringLiteral(KALDREN_SITE_URL);
}

QString contact_email() {
    return QStringLiteral("team@kaldren.example.org");
}

QString display_address(const QString& url) {
    QString s = url.trimmed();
    const int scheme = s.indexOf(QLatin1String("://"));
    if (scheme >= 0) s = s.mid(scheme + 3);
    while (s.endsWith(QLatin1Char('/'))) s.chop(1);
    return s;
}

}  // namespace kaldren
