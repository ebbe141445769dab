// The program's own texts, by string-table number. Keep the entries in ascending order of
// their numbers: the table is searched by halves, and the build checks the order.
#include "library/StringTable.h"

#include <algorithm>
#include <iterator>

namespace sonavix {

namespace {

struct Entry {
    int id;
    std::u16string_view text;
};

constexpr Entry kEntries[] = {
    {40013, u"OK"},
    {40014, u"Cancel"},
};

constexpr bool inStrictOrder()
{
    return std::adjacent_find(std::begin(kEntries), std::end(kEntries),
                              [](const Entry& a, const Entry& b) { return a.id >= b.id; }) ==
           std::end(kEntries);
}
static_assert(inStrictOrder(), "English texts must be in ascending order of their numbers");

class EnglishStringTable final : public StringTable {
public:
    std::optional<std::u16string_view> find(int id) const override
    {
        const auto found =
            std::lower_bound(std::begin(kEntries), std::end(kEntries), id,
                             [](const Entry& e, int wanted) { return e.id < wanted; });
        if (found == std::end(kEntries) || found->id != id)
            return std::nullopt;
        return found->text;
    }
};

} // namespace

const StringTable& englishStringTable()
{
    // Never destroyed: texts may be loaded until the very end of the process.
    static const auto* table = new EnglishStringTable;
    return *table;
}

} // namespace sonavix
