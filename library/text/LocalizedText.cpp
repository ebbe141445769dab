/*
 * Fetches texts on demand, keeps them, and fills in their placeholder. Each object enters itself
 * in one shared registry when built and leaves it when destroyed; the registry's lock covers both
 * the list and the kept texts. A language switch must call setLanguageTable before dropAll: the
 * other way round, a text fetched between the two calls would stay in the old language.
 */
#include "library/text/LocalizedText.h"

#include "library/text/LocaleFormat.h"
#include "library/text/StringTable.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace sonavix {

namespace {

// Built with the first text (possibly during static initialisation) and never destroyed,
// so texts built and destroyed in any order find it. The lock also guards every cached
// text: a worker may read a text while the user-interface thread changes the language.
struct Registry {
    std::mutex lock;
    std::vector<LocalizedText*> texts;
};

Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

} // namespace

LocalizedText::LocalizedText(int id) : id_(id)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.texts.push_back(this);
}

LocalizedText::~LocalizedText()
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const auto found = std::find(r.texts.begin(), r.texts.end(), this);
    if (found != r.texts.end())
        r.texts.erase(found);
}

std::u16string LocalizedText::text() const
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // The fetch runs under the registry's lock, which is not recursive, so loadString and the
    // tables behind it must not use a LocalizedText. Number 0 bypasses loadString, which answers
    // "null" for a number that no table has.
    if (!cached_)
        cached_ = id_ == 0 ? std::u16string() : loadString(id_);
    // Returned as a copy, because another thread may reset cached_ as soon as the lock is
    // released.
    return *cached_;
}

size_t LocalizedText::length() const
{
    return text().size();
}

void LocalizedText::drop()
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    cached_.reset();
}

void LocalizedText::dropAll()
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    for (LocalizedText* text : r.texts)
        text->cached_.reset();
}

std::u16string formatLocalized(std::u16string_view format, std::u16string_view argument)
{
    std::u16string result;
    result.reserve(format.size() + argument.size());
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            // Tested before "%s", so "%%s" gives a literal "%s" and does not use up the argument.
            if (format[i + 1] == u'%') {
                result += u'%';
                ++i;
                continue;
            }
            if (format[i + 1] == u's' && !filled) {
                // The argument is not scanned for '%'. "Loading tags %s of %s" with "3" gives
                // "Loading tags 3 of %s", ready for a second call.
                result += argument;
                filled = true;
                ++i;
                continue;
            }
        }
        result += format[i];
    }
    return result;
}

std::u16string formatLocalized(const LocalizedText& format, std::u16string_view argument)
{
    return formatLocalized(format.text(), argument);
}

std::u16string formatLocalizedDate(const LocalizedText& format, int32_t secondsSince1970)
{
    return formatLocalized(format, formatDate(secondsSince1970, true));
}

} // namespace sonavix
