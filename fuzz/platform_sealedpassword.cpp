// The proxy password is kept sealed in the preferences under a key of its own file; both
// files can be damaged or swapped. The first byte gives the key file's length (a usable key
// has 32 bytes), the key file's bytes follow, the rest is the sealed text. Opening never
// gives more than the sealed text held, and under a usable key whatever is sealed opens to
// itself.
#include "fuzz/FuzzFiles.h"
#include "platform/DataProtection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace sonavix;
    if (size < 1)
        return 0;
    const size_t keyLength = std::min<size_t>(data[0] % 64, size - 1);
    const std::string key = fuzz::writeFuzzInput("proxy.key", data + 1, keyLength);
    const std::string_view sealed(reinterpret_cast<const char*>(data + 1 + keyLength),
                                  size - 1 - keyLength);
    const std::optional<std::string> clear = unprotectSecret(sealed, key);
    if (clear && clear->size() >= sealed.size())
        __builtin_trap();
    if (keyLength != kProtectionKeyBytes)
        return 0;
    const std::optional<std::string> again = protectSecret(sealed, key);
    if (!again || unprotectSecret(*again, key) != std::optional<std::string>(sealed))
        __builtin_trap();
    return 0;
}
