#pragma once
// The fixed texts of the first-run wizard and the about window, and the
// wizard's closing text built from the bound drive.
#include <QString>

#include <string_view>

namespace kaldren {

// Wizard, page 0.
QString wizard_welcome_heading();
QString wizard_welcome_body();
// Wizard, page 1.
QString wizard_bind_heading();
QString wizard_bind_body();
QString wizard_invalid_drive_text();  // "Select a valid drive first."
QString wizard_no_identifier_text();  // "Could not read device identifier. ..."
// Wizard, page 2: "USB drive bound successfully! ..." for the path as chosen
// and the identifier (its first 16 characters and "…"), ending with the
// portable-mode line in portable mode and with an empty line otherwise.
QString wizard_done_text(const QString& path, std::string_view usb_id, bool portable);

// About window.
QString about_description();
// "AES-256-GCM · PBKDF2-SHA256 · 1,000,000 iter"
QString about_cipher_line();

}  // namespace kaldren
