#include "platform/SettingsStore.h"

#include "platform/DataFolder.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"

#include <fstream>
#include <sstream>

namespace sonavix {

namespace {

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

std::string SettingsStore::programPath()
{
    return dataFilePath("settings.txt");
}

bool SettingsStore::isValidKey(std::string_view key)
{
    if (key.empty() || key != trimmed(key))
        return false;
    for (const char c : key)
        if (c < 0x20 || c > 0x7E || c == '=')
            return false;
    return key.front() != '#';
}

bool SettingsStore::load()
{
    std::map<std::string, std::string, std::less<>> read;
    std::ifstream in(path_, std::ios::binary);
    const bool opened = !path_.empty() && in.is_open();
    std::string line;
    while (opened && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string_view key = trimmed(std::string_view(line).substr(0, equals));
        if (!isValidKey(key))
            continue;
        read[std::string(key)] = unescapeLineBreaks(std::string_view(line).substr(equals + 1));
    }
    std::lock_guard lock(mutex_);
    values_ = std::move(read);
    return opened;
}

bool SettingsStore::save() const
{
    std::string text;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : values_)
            text += key + "=" + escapeLineBreaks(value) + "\n";
    }
    if (path_.empty())
        return false;
    SavingFile file;
    if (!file.open(path_))
        return false;
    file.write(text);
    return file.commit();
}

std::optional<std::string> SettingsStore::get(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

std::string SettingsStore::value(std::string_view key, std::string_view fallback) const
{
    std::optional<std::string> found = get(key);
    return found ? std::move(*found) : std::string(fallback);
}

bool SettingsStore::set(std::string_view key, std::string_view value)
{
    if (!isValidKey(key))
        return false;
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), std::string(value));
    return true;
}

void SettingsStore::remove(std::string_view key)
{
    std::lock_guard lock(mutex_);
    if (const auto found = values_.find(key); found != values_.end())
        values_.erase(found);
}

} // namespace sonavix
