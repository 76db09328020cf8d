/*
 * Supplies the fixed strings shown by the first-run wizard and the about window. Most are
 * constants; wizard_done_text assembles the success message from the bound path, the device
 * identifier and the portable flag, and about_cipher_line takes its iteration count from the same
 * constant and grouping the help text uses.
 */
#include "gui/intro/intro_texts.h"

#include "core/constants.h"
#include "gui/intro/help_text.h"

namespace kaldren {

QString wizard_welcome_heading() {
    return QString::fromUtf8("\u2B21  WELCOME TO KALDREN");
}

QString wizard_welcome_body() {
    return QString::fromUtf8(
        "KALDREN encrypts your files using AES-256-GCM \u2014 the same\n"
        "standard used by banks and governments.\n\n"
        "Your USB drive acts as a hardware key: even with the correct\n"
        "password, decryption is IMPOSSIBLE without the exact USB.\n\n"
        "This wizard will guide you through the 3-minute setup.");
}

QString wizard_bind_heading() {
    return QString::fromUtf8("STEP 1 / 2  \u00B7  BIND YOUR USB DRIVE");
}

QString wizard_bind_body() {
    return QString::fromUtf8(
        "Insert your USB drive and select it below.\n"
        "This drive will become your hardware decryption key.\n"
        "Keep it safe \u2014 without it, your files cannot be opened.");
}

QString wizard_invalid_drive_text() {
    return QStringLiteral("Select a valid drive first.");
}

QString wizard_no_identifier_text() {
    return QStringLiteral("Could not read device identifier. Try a different drive.");
}

// Only the first 16 characters of the identifier are shown, followed by an ellipsis; a shorter
// identifier is shown whole, since substr stops at its end, and the explicit length means no
// terminating zero is needed. When portable is false the last line is empty and the text ends with
// the two newlines before it.
QString wizard_done_text(const QString& path, std::string_view usb_id, bool portable) {
    const QString id16 = QString::fromLatin1(usb_id.substr(0, 16).data(),
                                             static_cast<qsizetype>(usb_id.substr(0, 16).size()));
    const QString portable_line =
        portable ? QString::fromUtf8("  \u26A1 PORTABLE MODE ACTIVE \u2014 config stored on USB")
                 : QString();
    return QString::fromUtf8("USB drive bound successfully!\n\nDrive: ") + path +
           QStringLiteral("\nID: ") + id16 +
           QString::fromUtf8(
               "\u2026\n\nYou can now encrypt files.\n"
               "Remember: this USB drive must be plugged in to decrypt.\n\n") +
           portable_line;
}

QString about_description() {
    return QStringLiteral(
        "AES-256-GCM encryption suite with hardware USB key binding.\n"
        "Files can only be decrypted with the original USB drive.\n"
        "Supports files, folders, multi-file drop, attempt limits,\n"
        "USB analysis and cleanup.");
}

QString about_cipher_line() {
    // With an iteration count of 1000000, for example, this reads "AES-256-GCM · PBKDF2-SHA256 ·
    // 1,000,000 iter".
    return QString::fromUtf8("AES-256-GCM \u00B7 PBKDF2-SHA256 \u00B7 ") +
           group_thousands(PBKDF2_ITERS) + QStringLiteral(" iter");
}

}  // namespace kaldren
