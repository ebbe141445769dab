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

// The program's key file: "proxy.key" in the data folder (the name it had when the proxy
// password was the only sealed secret); "" when there is no data folder.
std::string protectionKeyPath();

// Seals the text (UTF-8 bytes); none when there is no usable key, with the reason in *error.
std::optional<std::string> protectSecret(std::string_view clear, const std::string& keyPath,
                                         std::string* error = nullptr);
// Opens a sealed text; none when it is not base64 of a nonce and a ciphertext that the key
// opens, or when there is no key.
std::optional<std::string> unprotectSecret(std::string_view sealed, const std::string& keyPath);

// A new secret of that many bytes from the system's random source, as lower-case hex; empty
// when libsodium cannot be initialised.
std::string makeSecret(size_t bytes);
// Whether the two texts are the same secret, compared in a time that does not tell where
// they differ (only their lengths show).
bool sameSecret(std::string_view a, std::string_view b);
// A secret for one use of a key (at least 16 bytes): the hex of the key's keyed hash of the
// label, 16 bytes. It tells nothing of the key, and another label gives another one; empty
// for a shorter key.
std::string deriveSecret(std::string_view key, std::string_view label);

} // namespace sonavix
