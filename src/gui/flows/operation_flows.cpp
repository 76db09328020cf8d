#include "gui/flows/operation_flows.h"

#include "gui/main/services.h"

namespace kaldren {

OperationFlows::OperationFlows(AppServices& app) : app_(app) {}

// Until the flows exist their entry points do nothing.
void OperationFlows::encrypt_data() {}
void OperationFlows::decrypt_data() {}
void OperationFlows::verify_data() {}
void OperationFlows::_run_encrypt(const QString&, const std::string&, std::optional<SecretString>,
                                  std::optional<long long>, std::optional<SecretString>,
                                  SecretBytes, int) {}
void OperationFlows::_run_decrypt(const QString&, const std::string&, std::optional<SecretString>) {
}

}  // namespace kaldren
