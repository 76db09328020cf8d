#pragma once
// Encrypting, decrypting and verifying from the main window: the questions
// asked on the interface thread, then the work on a worker behind a progress
// window (verification runs at once on the interface thread).
#include <QString>

#include <optional>
#include <string>

#include "core/constants.h"
#include "core/secret.h"

namespace kaldren {

class AppServices;

class OperationFlows {
  public:
    // Keeps a reference; builds nothing (the window may not exist yet).
    explicit OperationFlows(AppServices& app);

    // ENCRYPT, DECRYPT, VERIFY and their shortcuts.
    void encrypt_data();
    void decrypt_data();
    void verify_data();
    // One file or folder, with what is already known; asks for what is
    // missing, opens the progress window, starts the worker and returns.
    void _run_encrypt(const QString& path, const std::string& usb_id,
                      std::optional<SecretString> password = std::nullopt,
                      std::optional<long long> max_attempts = std::nullopt,
                      std::optional<SecretString> duress_password = std::nullopt,
                      SecretBytes duress_data = {}, int cipher_id = CIPHER_AES);
    void _run_decrypt(const QString& path, const std::string& usb_id,
                      std::optional<SecretString> password = std::nullopt);

  private:
    AppServices& app_;
};

}  // namespace kaldren
