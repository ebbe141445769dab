#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sonavix {

// The program's own small settings that the desktop keeps nowhere else (a port, the help
// site): "settings.txt" in the data folder, one "key=value" a line in UTF-8. Keys are
// printable ASCII without '=' (leading and trailing blanks dropped); in values a backslash,
// a line feed and a carriage return are written "\\", "\n" and "\r". Lines that are empty,
// begin with '#' or hold no '=' are skipped when read, so a damaged file loses only its
// damaged lines. Every save rewrites the whole file atomically. All members may be called
// from any thread. The program's store is made at start-up by its owner and handed to its
// readers.
class SettingsStore {
public:
    // A store over that file (UTF-8 path); nothing is read until load.
    explicit SettingsStore(std::string path);

    // The file of the program's store: "settings.txt" in the data folder ("" without one).
    static std::string programPath();

    // Reads the file, replacing what the store held; false when it cannot be read (a missing
    // file leaves the store empty and answers false).
    bool load();
    // Writes every setting; false when the file could not be written (the old one stays).
    bool save() const;

    std::optional<std::string> get(std::string_view key) const;
    // The value, or the fallback when the key is not set.
    std::string value(std::string_view key, std::string_view fallback) const;
    // False (and nothing changes) for a key that cannot be stored.
    bool set(std::string_view key, std::string_view value);
    void remove(std::string_view key);

    const std::string& path() const { return path_; }

    // Whether the text can be a key: not empty, printable ASCII, no '=', no outer blanks.
    static bool isValidKey(std::string_view key);

private:
    std::string path_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> values_;
};

} // namespace sonavix
