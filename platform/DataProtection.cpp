/*
 * Seals short texts with a key kept in a file, opens them again, and makes, compares and derives
 * secrets, all with libsodium. protectSecret reads the key file or creates it on first use;
 * unprotectSecret only reads it, so a lost key file means that the texts sealed with it cannot be
 * opened. The functions that use libsodium first ask sodiumReady.
 */
#include "platform/DataProtection.h"

#include "platform/DataFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sonavix {

namespace {

using Key = unsigned char[kProtectionKeyBytes];

bool readAll(int fd, unsigned char* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // An end of file before count bytes is a failure too, so true means the buffer is full.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A key file is a regular file of exactly the key's size.
bool readKey(const std::string& path, Key key, std::string* error)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (error)
            *error = "cannot open the key file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size == static_cast<off_t>(kProtectionKeyBytes) &&
              readAll(fd, key, kProtectionKeyBytes);
    ::close(fd);
    if (!ok && error)
        *error = "the key file " + path + " is not a key of " +
                 std::to_string(kProtectionKeyBytes) + " bytes";
    return ok;
}

// Creates the key file once; when another process made it first, its key is taken.
bool createKey(const std::string& path, Key key, std::string* error)
{
    // O_EXCL lets only one process create the file; the others get EEXIST and read the key that is
    // there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return readKey(path, key, error);
        if (error)
            *error = "cannot create the key file " + path + ": " + std::strerror(errno);
        return false;
    }
    randombytes_buf(key, kProtectionKeyBytes);
    // One write must take the whole key; a short count is treated as a failure.
    bool ok = ::write(fd, key, kProtectionKeyBytes) == static_cast<ssize_t>(kProtectionKeyBytes);
    // The call stands before "&& ok" so that fsync, and close after it, run even when an earlier
    // step failed.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        // A key that did not reach the disk whole must not be used: what it seals could
        // never be opened again.
        ::unlink(path.c_str());
        if (error)
            *error = "cannot write the key file " + path;
    }
    return ok;
}

bool sodiumReady()
{
    // The static runs sodium_init once, even with several threads; it returns 1 when the library
    // was already initialised, which counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<std::string> protectSecret(std::string_view clear, const std::string& keyPath,
                                         std::string* error)
{
    if (!sodiumReady()) {
        if (error)
            *error = "libsodium could not be initialised";
        return std::nullopt;
    }
    Key key;
    if (keyPath.empty()) {
        if (error)
            *error = "no data folder for the key file";
        return std::nullopt;
    }
    struct stat info {};
    // lstat also sees a link that leads nowhere, so such a path goes to readKey, which refuses it,
    // and no key is created.
    const bool exists = ::lstat(keyPath.c_str(), &info) == 0;
    if (!(exists ? readKey(keyPath, key, error) : createKey(keyPath, key, error)))
        return std::nullopt;
    // The layout is nonce (24 bytes), authentication tag (16), ciphertext as long as the text. Ten
    // bytes of text give 50 sealed bytes and 68 base64 characters.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      clear.size());
    // Each call needs a fresh nonce, because one must not be used twice under the same key;
    // sealing the same text again therefore gives a different result.
    randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                          sealed.data(), key);
    sodium_memzero(key, sizeof key);
    std::string text(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL),
                     '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the closing null byte, which is cut off here.
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<std::string> unprotectSecret(std::string_view sealed, const std::string& keyPath)
{
    if (!sodiumReady() || sealed.empty() || keyPath.empty())
        return std::nullopt;
    // Decoded data is shorter than its base64 text, so a buffer of the text's size is enough.
    std::vector<unsigned char> bytes(sealed.size());
    size_t length = 0;
    // With no end pointer given, characters left over after the base64 text make the decoding
    // fail. At least 40 bytes are needed, which also keeps the subtraction for the clear text's
    // length from wrapping; exactly 40 stand for an empty text.
    if (sodium_base642bin(bytes.data(), bytes.size(), sealed.data(), sealed.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    Key key;
    if (!readKey(keyPath, key, nullptr))
        return std::nullopt;
    std::string clear(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The tag is checked as part of opening: a wrong key or a changed byte gives a non-zero result
    // and no text.
    const int result = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(clear.data()), bytes.data() + crypto_secretbox_NONCEBYTES,
        length - crypto_secretbox_NONCEBYTES, bytes.data(), key);
    sodium_memzero(key, sizeof key);
    if (result != 0)
        return std::nullopt;
    return clear;
}

std::string protectionKeyPath()
{
    return dataFilePath("proxy.key");
}

namespace {

std::string hexOf(const unsigned char* bytes, size_t count)
{
    // sodium_bin2hex also writes a closing null byte, so two bytes need room for 5 characters, and
    // the last is dropped afterwards.
    std::string text(count * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, count);
    text.pop_back();
    return text;
}

} // namespace

// The text is twice as long as the number asked for: 16 bytes give 32 characters. Zero bytes give
// an empty text.
std::string makeSecret(size_t bytes)
{
    if (!sodiumReady() || bytes == 0)
        return {};
    std::vector<unsigned char> secret(bytes);
    randombytes_buf(secret.data(), secret.size());
    std::string text = hexOf(secret.data(), secret.size());
    sodium_memzero(secret.data(), secret.size());
    return text;
}

bool sameSecret(std::string_view a, std::string_view b)
{
    // sodium_memcmp takes a single length for both sides, so the sizes must be equal before it
    // runs.
    return a.size() == b.size() && sodiumReady() &&
           sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string deriveSecret(std::string_view key, std::string_view label)
{
    constexpr size_t kDerivedBytes = 16;
    if (!sodiumReady() || key.size() < crypto_generichash_KEYBYTES_MIN)
        return {};
    // A longer key is hashed down to one the hash takes.
    unsigned char shortened[crypto_generichash_KEYBYTES];
    // The key's characters are used as they stand; a key in hex is not decoded first.
    const unsigned char* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    size_t keyLength = key.size();
    // The hash takes keys of 16 to 64 bytes directly. A key of 100 bytes is first hashed to 32,
    // while one of 64 is still used whole.
    if (keyLength > crypto_generichash_KEYBYTES_MAX) {
        crypto_generichash(shortened, sizeof shortened, keyBytes, keyLength, nullptr, 0);
        keyBytes = shortened;
        keyLength = sizeof shortened;
    }
    unsigned char out[kDerivedBytes];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(label.data()),
                       label.size(), keyBytes, keyLength);
    sodium_memzero(shortened, sizeof shortened);
    return hexOf(out, sizeof out);
}

} // namespace sonavix
