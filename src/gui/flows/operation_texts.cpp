/*
 * Turns names, counts and cipher ids into the console lines, toast and batch messages of
 * encryption and decryption; every function is independent and returns a fresh QString, and the
 * separator below joins the parts of the multi-part lines.
 */
#include "gui/flows/operation_texts.h"

#include "core/constants.h"

namespace kaldren {

namespace {
const QString SEP = QStringLiteral("  \u00b7  ");
}

namespace detail {
QString CIPHER_LABEL(int cipher_id) {
    switch (cipher_id) {
        case CIPHER_AES:
            return QStringLiteral("AES-256-GCM");
        case CIPHER_CHACHA20:
            return QStringLiteral("ChaCha20-Poly1305");
        case CIPHER_CASCADE:
            return QStringLiteral("CASCADE");
        default:
            return QStringLiteral("?");
    }
}
}  // namespace detail

QString encrypted_line(const QString& name, long long max_attempts, bool dual, int cipher_id) {
    // A limit of zero or below reads as unlimited: max_attempts 3 gives "  ·  attempts: 3", while
    // 0 or -1 gives "  ·  unlimited".
    const QString limit = max_attempts > 0
                              ? SEP + QStringLiteral("attempts: ") + QString::number(max_attempts)
                              : SEP + QStringLiteral("unlimited");
    // Without a duress slot this part is empty, so no separator is added for it.
    const QString dual_part = dual ? SEP + QStringLiteral("DUAL-SLOT") : QString();
    return QStringLiteral("Encrypted \u2192 ") + name + limit + dual_part + SEP +
           detail::CIPHER_LABEL(cipher_id);
}

QString folder_encrypted_line(std::size_t ok, int cipher_id) {
    return QStringLiteral("Folder encrypted: %1 file(s)").arg(ok) + SEP +
           detail::CIPHER_LABEL(cipher_id);
}

QString decrypted_line(const QString& name) {
    return QStringLiteral("Decrypted \u2192 ") + name;
}

QString folder_decrypted_line(std::size_t ok) {
    return QStringLiteral("Folder decrypted: %1 file(s).").arg(ok);
}

QString success_toast(const QString& what) {
    return QStringLiteral("\u2713  ") + what;
}

QString error_detail_line(const QString& error) {
    return QStringLiteral("  ") + error;
}

QString batch_verb(bool encrypt) {
    return encrypt ? QStringLiteral("encrypted") : QStringLiteral("decrypted");
}

QString batch_line(bool encrypt, std::size_t ok) {
    // The chained arg calls fill %1 with the verb and %2 with the count: encrypt with 4 gives
    // "Batch encrypted: 4 item(s).".
    return QStringLiteral("Batch %1: %2 item(s).").arg(batch_verb(encrypt)).arg(ok);
}

QString batch_progress_verb(bool encrypt, std::size_t n) {
    return QStringLiteral("%1 %2 ITEMS")
        .arg(encrypt ? QStringLiteral("ENCRYPTING") : QStringLiteral("DECRYPTING"))
        .arg(n);
}

QString batch_limit_message(std::size_t dropped_files) {
    return QStringLiteral(
               "You dropped %1 files; one drop takes at most %2 files.\n\n"
               "Drop the folder that holds them instead: a folder counts as one item, "
               "however many files it holds.")
        .arg(dropped_files)
        .arg(MAX_DROPPED_FILES);
}

}  // namespace kaldren
