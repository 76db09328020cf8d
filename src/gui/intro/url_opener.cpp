/*
 * Keeps one replaceable opener in a function-local static; open_url drops invalid addresses, then
 * sends each remaining address to that opener, or to QDesktopServices when the opener is empty.
 */
#include "gui/intro/url_opener.h"

#include <QDesktopServices>

namespace kaldren {

namespace {

UrlOpener& current() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

void open_url(const QUrl& url) {
    if (!url.isValid()) return;
    if (current()) {
        current()(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

UrlOpener set_url_opener(UrlOpener opener) {
    UrlOpener previous = std::move(current());
    current() = std::move(opener);
    return previous;
}

}  // namespace kaldren
