#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace sonavix {

// Every text the user sees is an entry of a string table, identified by a number. The
// English table is part of the program; other languages come as data.
class StringTable {
public:
    virtual ~StringTable() = default;
    // The entry's text, or nothing when the table has no entry of that number. The text
    // stays valid as long as the table lives.
    virtual std::optional<std::u16string_view> find(int id) const = 0;
};

// The program's own (English) table.
const StringTable& englishStringTable();

// The table of the current language, consulted before the English one; null for none
// (English). The language switch sets it and then drops every fetched text
// (LocalizedText::dropAll).
void setLanguageTable(std::shared_ptr<const StringTable> table);

// The text of a string-table number: from the current language's table, else from the
// English table, else "null". At most 2046 characters. Safe from any thread.
std::u16string loadString(int id);

// The current user-interface language as a Windows primary language id (9 English, 7
// German, 12 French, ...); 9 at start. Dates and numbers are formatted in its locale. The
// language switch sets it with the table.
uint16_t uiLanguage();
void setUiLanguage(uint16_t id);

} // namespace sonavix
