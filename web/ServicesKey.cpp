/*
 * Gives out one secret key and a page token derived from it, and checks texts against both. Each
 * public reader takes mutex_ and goes through key(), which returns the cached key, or else opens
 * the stored one, or else makes a new one and tries to store it. The token is derived in the same
 * step and only the key goes to the store.
 */
#include "web/ServicesKey.h"

#include "library/core/ApplicationLog.h"
#include "platform/DataProtection.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"

#include <ctime>

namespace sonavix {

namespace {

constexpr std::string_view kStoreName = "ServicesKey";
// 128 bits: more than anyone can try over a network.
constexpr size_t kKeyBytes = 16;
constexpr std::string_view kPageLabel = "sonavix page links";

// 16 bytes make 32 lower-case hex digits. A stored text that opens but has another form counts as
// one that did not open.
bool isKeyText(std::string_view text)
{
    return text.size() == kKeyBytes * 2 &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

} // namespace

ServicesKey::ServicesKey(SettingsStore* store, std::string keyPath)
    : store_(store), keyPath_(std::move(keyPath))
{
}

void ServicesKey::keepIn(SettingsStore* store, std::string keyPath)
{
    // key_ is not cleared: once filled, key() returns it without looking at the new store.
    std::lock_guard lock(mutex_);
    store_ = store;
    keyPath_ = std::move(keyPath);
}

const std::string& ServicesKey::key() const
{
    if (!key_.empty())
        return key_;
    if (store_) {
        if (const std::optional<std::string> sealed = store_->get(kStoreName)) {
            std::optional<std::string> clear = unprotectSecret(*sealed, keyPath_);
            if (clear && isKeyText(*clear)) {
                key_ = std::move(*clear);
                token_ = deriveSecret(key_, kPageLabel);
                return key_;
            }
            writeLog(std::time(nullptr),
                     u"The stored services key cannot be opened: a new one is made.");
        }
    }
    key_ = makeSecret(kKeyBytes);
    // Nothing is cached without a key, so the next call tries again; until then isKey and
    // isPageToken refuse every text.
    if (key_.empty())
        return key_;
    token_ = deriveSecret(key_, kPageLabel);
    if (!store_)
        return key_;
    std::string error;
    if (const std::optional<std::string> sealed = protectSecret(key_, keyPath_, &error)) {
        if (!store_->set(kStoreName, *sealed) || !store_->save())
            error = "the settings cannot be written to " + store_->path();
        else
            error.clear();
    }
    // The key works for this run all the same; the next run makes another one.
    if (!error.empty())
        writeLog(std::time(nullptr), utf8ToWide("The services key is not kept: " + error));
    return key_;
}

std::string ServicesKey::value() const
{
    std::lock_guard lock(mutex_);
    return key();
}

std::string ServicesKey::pageToken() const
{
    std::lock_guard lock(mutex_);
    // Called only to fill token_, which is empty until then.
    key();
    return token_;
}

bool ServicesKey::isKey(std::string_view text) const
{
    std::lock_guard lock(mutex_);
    const std::string& wanted = key();
    return !wanted.empty() && sameSecret(text, wanted);
}

bool ServicesKey::isPageToken(std::string_view text) const
{
    std::lock_guard lock(mutex_);
    key();
    return !token_.empty() && sameSecret(text, token_);
}

} // namespace sonavix
