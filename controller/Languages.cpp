/*
 * Chooses the language of the interface, fetches its texts from a gettext catalogue and lists the
 * languages that can be offered. A language id leads through the module table to a file name, the
 * file to a string table, and that table becomes the process-wide one. At start-up the id comes
 * from the environment's locale variables. The folder, the language code and the offered list
 * share one mutex, while the chosen id is a separate atomic that loading leaves alone.
 */
#include "controller/Languages.h"

#include "library/core/ApplicationLog.h"
#include "library/text/LocalizedText.h"
#include "library/text/MoCatalogue.h"
#include "library/text/StringTable.h"
#include "platform/Locale.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

namespace sonavix {

namespace {

constexpr uint16_t kEnglish = 9;

constexpr LanguageModule kModules[] = {
    {7, "deutsch.mo"},   {10, "espanol.mo"}, {12, "francais.mo"},
    {16, "italiano.mo"}, {25, "russian.mo"}, {29, "svenska.mo"},
};

std::string_view moduleFile(uint16_t id)
{
    // English and unknown ids match no entry and get an empty view, which load takes as having no
    // catalogue to look for.
    for (const LanguageModule& module : kModules)
        if (module.id == id)
            return module.file;
    return {};
}

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::span<const LanguageModule> languageModules()
{
    return kModules;
}

void Languages::setFolder(std::string folder)
{
    std::lock_guard guard(lock_);
    folder_ = std::move(folder);
}

std::string Languages::folder() const
{
    {
        std::lock_guard guard(lock_);
        if (!folder_.empty())
            return folder_;
    }
    // Reached with the lock already released, as the fallback reads no member.
    return programFolder();
}

std::u16string nativeLanguageName(uint16_t id)
{
    const icu::Locale locale(localeNameForLanguage(id).c_str());
    icu::UnicodeString name;
    locale.getDisplayLanguage(locale, name);
    if (name.isEmpty())
        return languageCodeFor(id);
    // The first character may be a surrogate pair, so it is read as a code point and its length in
    // units decides where the rest begins: "français" becomes "Français".
    const UChar32 first = name.char32At(0);
    icu::UnicodeString upper;
    upper.append(u_toupper(first));
    upper.append(name, U16_LENGTH(first), name.length() - U16_LENGTH(first));
    return std::u16string(upper.getBuffer(), static_cast<size_t>(upper.length()));
}

std::u16string languageCodeFor(uint16_t id)
{
    const icu::Locale locale(localeNameForLanguage(id).c_str());
    std::u16string code;
    for (const char* c = locale.getLanguage(); *c && code.size() < 2; ++c)
        code += static_cast<char16_t>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
    return code;
}

bool Languages::load(uint16_t id)
{
    std::shared_ptr<const StringTable> table;
    const std::string_view file = moduleFile(id);
    if (!file.empty()) {
        // The parts are joined without a separator, so the folder has to end in '/'.
        const std::string path = folder() + std::string(file);
        std::string error;
        if (isRegularFile(path)) {
            table = loadMoCatalogue(path, &error);
            if (!table)
                writeLog(std::time(nullptr), utf8ToWide("Language file " + path + ": " + error));
        }
    }
    // Taken before the move below empties the pointer. It stays null for a missing file, which is
    // not logged, and for an unreadable one, which is.
    const bool loaded = table != nullptr;
    // The new table first, then the drop: a text fetched meanwhile is already the new one.
    setLanguageTable(std::move(table));
    setUiLanguage(id);
    {
        std::lock_guard guard(lock_);
        code_ = languageCodeFor(id);
    }
    LocalizedText::dropAll();
    return loaded;
}

void Languages::findModules()
{
    std::vector<LanguageEntry> found{{kEnglish, nativeLanguageName(kEnglish)}};
    const std::string where = folder();
    for (const LanguageModule& module : kModules)
        if (isRegularFile(where + std::string(module.file)))
            found.push_back({module.id, nativeLanguageName(module.id)});
    // The file checks and the names are done before locking, so readers wait only for the move.
    std::lock_guard guard(lock_);
    available_ = std::move(found);
}

std::vector<LanguageEntry> Languages::available() const
{
    std::lock_guard guard(lock_);
    return available_;
}

std::u16string Languages::code() const
{
    std::lock_guard guard(lock_);
    return code_;
}

uint16_t languageOfLocaleName(std::string_view name)
{
    // "de_DE.UTF-8" is cut at the underscore to "de"; a name without any of the three marks is
    // kept whole.
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    if (language.empty() || language == "C" || language == "POSIX")
        return kEnglish;
    for (const char c : language)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return kEnglish;
    const uint32_t lcid = uloc_getLCID(std::string(language).c_str());
    // The low ten bits of a Windows language id are the primary language, the bits above them the
    // regional variant: 0x0407 gives 7.
    const uint16_t primary = static_cast<uint16_t>(lcid & 0x3FF);
    return primary ? primary : kEnglish;
}

uint16_t defaultLanguage()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable with a value decides alone: LC_ALL=C gives English even when LANG
        // names German.
        if (value && *value)
            return languageOfLocaleName(value);
    }
    return kEnglish;
}

void Languages::chooseDefault()
{
    const uint16_t id = defaultLanguage();
    setCurrent(id);
    load(id);
}

} // namespace sonavix
