#pragma once
// The project's two web addresses, set when the program is built (CMake
// cache variables KALDREN_PROJECT_URL and KALDREN_SITE_URL), and the
// contact address of the help text. Windows show them without their scheme.
#include <QString>

namespace kaldren {

// The project's source page, e.g. "https://kaldren.example.org/source".
QString project_url();
// The project's site, e.g. "https://kaldren.example.org".
QString project_site_url();
// The authors' e-mail address, shown in the help text.
QString contact_email();

// An address as the windows show it: without "scheme://" and without a
// trailing "/" ("https://kaldren.example.org/" -> "kaldren.example.org").
QString display_address(const QString& url);

}  // namespace kaldren
