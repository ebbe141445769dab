#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// The languages the user interface can be shown in. English is part of the program; every
// other language is a gettext catalogue in the program folder, made with msgfmt from a
// catalogue whose entries have the text number in decimal as context, the English text as
// msgid and the translation as msgstr.

// A language the program has a catalogue name for, by its Windows primary language id.
struct LanguageModule {
    uint16_t id;
    std::string_view file;
};
std::span<const LanguageModule> languageModules();

// A language offered by the chooser: its id and its name in its own language.
struct LanguageEntry {
    uint16_t id = 9;
    std::u16string name;
};

// The languages of one program run: the one the user chose, the code of the loaded one and
// those the chooser offers. The loaded texts themselves are process-wide (the string table);
// the controller owns this record (MusicClient::languages()).
class Languages {
public:
    // The language the user chose (9 English until start-up picks the default); the chooser
    // marks it and the preferences store it. load does not change it.
    uint16_t current() const { return current_.load(); }
    void setCurrent(uint16_t id) { current_.store(id); }

    // Where the catalogues are looked for: the program folder unless a folder (ending in '/')
    // is set here.
    void setFolder(std::string folder);
    std::string folder() const;

    // Makes the language's texts current: its catalogue when the language has one and it
    // reads, else the program's own texts. Every text fetched before is dropped, so each is
    // fetched again in the new language. Also sets the language code and the language of
    // dates and numbers. True when a catalogue was loaded.
    bool load(uint16_t id);

    // The language list: English first, then each language whose catalogue is in the
    // language folder, in the order of languageModules().
    void findModules();
    std::vector<LanguageEntry> available() const;

    // The two-letter ISO code of the loaded language, upper case ("EN", "DE"); the skins look
    // for pictures of a language under it.
    std::u16string code() const;

    // Start-up's first step: the current language becomes the default language, which is
    // loaded.
    void chooseDefault();

private:
    std::atomic<uint16_t> current_{9};
    mutable std::mutex lock_;
    std::string folder_;
    std::u16string code_ = u"EN";
    std::vector<LanguageEntry> available_{{9, u"English"}};
};

// The language's name in its own language, its first letter upper case ("Deutsch").
std::u16string nativeLanguageName(uint16_t id);
// The upper-case two-letter code of a language id ("EN" for 9, "DE" for 7).
std::u16string languageCodeFor(uint16_t id);

// The language of a POSIX locale name ("de_DE.UTF-8", "fr", "sv_SE@euro"): 9 for an empty
// name, "C" or "POSIX", or a language that has no Windows id; else its primary language id.
uint16_t languageOfLocaleName(std::string_view name);
// The user's default language: languageOfLocaleName of the first non-empty of LC_ALL,
// LC_MESSAGES and LANG.
uint16_t defaultLanguage();

} // namespace sonavix
