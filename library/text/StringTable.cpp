#include "library/text/StringTable.h"

#include <atomic>
#include <mutex>
#include <string>

namespace sonavix {

namespace {

constexpr size_t kMaxTextLength = 2046;

// Built on first use and never destroyed: texts may be loaded from static initialisers and
// from worker threads until the process ends.
struct LanguageState {
    std::mutex lock;
    std::shared_ptr<const StringTable> table;
    std::atomic<uint16_t> language{9};
};

LanguageState& languageState()
{
    static auto* state = new LanguageState;
    return *state;
}

} // namespace

void setLanguageTable(std::shared_ptr<const StringTable> table)
{
    LanguageState& state = languageState();
    std::lock_guard guard(state.lock);
    state.table = std::move(table);
}

std::u16string loadString(int id)
{
    std::shared_ptr<const StringTable> language;
    {
        LanguageState& state = languageState();
        std::lock_guard guard(state.lock);
        language = state.table;
    }
    std::optional<std::u16string_view> text;
    if (language)
        text = language->find(id);
    if (!text || text->empty())
        text = englishStringTable().find(id);
    if (!text || text->empty())
        return u"null";
    std::u16string_view found = text->substr(0, kMaxTextLength);
    // Never keep half of a surrogate pair.
    if (found.size() < text->size() && found.back() >= 0xD800 && found.back() <= 0xDBFF)
        found.remove_suffix(1);
    return std::u16string(found);
}

uint16_t uiLanguage()
{
    return languageState().language.load();
}

void setUiLanguage(uint16_t id)
{
    languageState().language.store(id);
}

} // namespace sonavix
