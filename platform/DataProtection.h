#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sonavix {

// Keeps a secret that must be stored (the proxy password) out of the clear: it is sealed
// with libsodium's secret box under a random 32-byte key that lives in a file of its own,
// readable by the user only. The sealed form is the base64 text of the 24-byte nonce
// followed by the ciphertext.

// The key file: 32 bytes, made once (exclusively, mode 0600) when protecting needs it.
inline constexpr size_t kProtectionKeyBytes = 32;

// Seals the text (UTF-8 bytes); none when there is no usable key, with the reason in *error.
std::optional<std::string> protectSecret(std::string_view clear, const std::string& keyPath,
                                         std::string* error = nullptr);
// Opens a sealed text; none when it is not base64 of a nonce and a ciphertext that the key
// opens, or when there is no key.
std::optional<std::string> unprotectSecret(std::string_view sealed, const std::string& keyPath);

} // namespace sonavix
