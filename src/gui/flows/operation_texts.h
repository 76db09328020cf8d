#pragma once
// The console lines and toasts of encryption, decryption and dropped
// batches, built in one place so that the window and its tests agree.
#include <QString>

#include <cstddef>

namespace kaldren {

namespace detail {
// "AES-256-GCM", "ChaCha20-Poly1305", "CASCADE"; any other id "?".
QString CIPHER_LABEL(int cipher_id);
}  // namespace detail

// "Encrypted → {name}" with "  ·  attempts: {max}" or "  ·  unlimited", then
// "  ·  DUAL-SLOT" when a duress slot was written, then "  ·  {cipher}".
QString encrypted_line(const QString& name, long long max_attempts, bool dual, int cipher_id);
// "Folder encrypted: {ok} file(s)  ·  {cipher}".
QString folder_encrypted_line(std::size_t ok, int cipher_id);
// "Decrypted → {name}".
QString decrypted_line(const QString& name);
// "Folder decrypted: {ok} file(s).".
QString folder_decrypted_line(std::size_t ok);
// "✓  {what}": the success toast.
QString success_toast(const QString& what);
// "  {error}": a per-file error under a summary line.
QString error_detail_line(const QString& error);

// "encrypted" / "decrypted".
QString batch_verb(bool encrypt);
// "Batch {verb}: {ok} item(s).".
QString batch_line(bool encrypt, std::size_t ok);
// The progress window's verb of a batch: "{ENCRYPTING|DECRYPTING} {n} ITEMS".
QString batch_progress_verb(bool encrypt, std::size_t n);

// The most files one drop may hold; more are refused with the message below.
inline constexpr std::size_t MAX_DROPPED_FILES = 100;
QString batch_limit_message(std::size_t dropped_files);

}  // namespace kaldren
