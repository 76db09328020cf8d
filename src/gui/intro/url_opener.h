#pragma once
// Opening a web address in the user's browser. The help and about windows go
// through open_url, so a test can put its own opener in place and check the
// address without starting a browser. Whether the browser could be started
// is not reported: the windows stay as they are either way.
#include <QUrl>

#include <functional>

namespace kaldren {

using UrlOpener = std::function<void(const QUrl&)>;

// Opens `url` with the current opener (by default the desktop's browser).
// Interface thread.
void open_url(const QUrl& url);

// Replaces the opener; an empty one restores the desktop's. Returns the
// opener that was in place.
UrlOpener set_url_opener(UrlOpener opener);

}  // namespace kaldren
