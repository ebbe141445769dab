#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace sonavix {

class SettingsStore;

// The services server's key. A program on another machine shows it in the header
// "X-Sonavix-Key" to change something through the server; the server's own pages carry a
// page token made from it in their links to such requests. A browser never sends either of
// its own accord and another site's page cannot read them, so neither can come from a page
// of another site. Made from the system's random source when first needed and kept sealed
// (as the proxy password is) in the settings store as "ServicesKey"; never written to the
// log. Safe from any thread.
class ServicesKey {
public:
    // Kept in that store, sealed with the key file at keyPath; without a store the key is
    // made for this run and kept nowhere.
    explicit ServicesKey(SettingsStore* store = nullptr, std::string keyPath = {});
    ServicesKey(const ServicesKey&) = delete;
    ServicesKey& operator=(const ServicesKey&) = delete;

    // Keeps the key in that store and key file from now on (the program's: its settings store
    // and protectionKeyPath); before the key's first use only.
    void keepIn(SettingsStore* store, std::string keyPath);

    // The key as the user copies it (hex); made and stored when there is none yet.
    std::string value() const;
    // The token of the server's own pages: another secret, made from the key.
    std::string pageToken() const;
    // Whether the text is the key / the page token (compared in constant time).
    bool isKey(std::string_view text) const;
    bool isPageToken(std::string_view text) const;

private:
    // The key, loaded or made on first need; called with mutex_ held.
    const std::string& key() const;

    SettingsStore* store_;
    std::string keyPath_;
    mutable std::mutex mutex_;
    mutable std::string key_;
    mutable std::string token_;
};

} // namespace sonavix
