#pragma once

#include "library/SongField.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Library;
class Song;

// A named set of rules over the song fields, kept in the library. A filter can be the
// library's active filter, can be offered on the mix menu and can name other filters in its
// rules ("Filter is Rock").
//
// References between filters may form a cycle (a rename can close one, and a damaged cache
// can hold one): a reference back to a filter that is already being evaluated counts as a
// reference to a missing filter, and so does one past a depth of kMaxReferenceDepth.
class SongFilter {
public:
    static constexpr int kVersion = 3;
    static constexpr int kMaxReferenceDepth = 64;

    SongFilter() = default;
    SongFilter(const SongFilter&) = default;
    SongFilter& operator=(const SongFilter&) = default;
    ~SongFilter();

    // One rule: a song field, an operator numbered within the field's kind, and one or two
    // values (the second only for ranges).
    struct Rule {
        SongField field = SongField::Album; // as stored: may be a number that is no field
        int op = 0;
        std::u16string value;
        std::u16string value2;
        bool operator==(const Rule&) const = default;
    };

    std::u16string name;  // unique in the library
    bool matchAll = true; // every rule must pass; otherwise one rule is enough
    bool showOnMixMenu = true;

    const std::vector<Rule>& rules() const { return rules_; }
    int ruleCount() const { return static_cast<int>(rules_.size()); }
    // Replaces the rules as a whole.
    void setRules(std::vector<Rule> rules, bool all);
    // A copy of the rule's first value; empty for a rule that does not exist.
    std::u16string getValue(int rule) const;

    // A filter without rules passes every song, even no song; one with rules passes no
    // missing song.
    bool matches(const Library& library, const Song* song) const;
    bool matchRule(const Library& library, int rule, const Song& song) const;
    // Whether a filter-reference rule names the filter, directly or through the filters it
    // names.
    bool refersTo(const Library& library, std::u16string_view filterName) const;
    // Filter-reference rules naming the old name (exactly) name the new one.
    void renameReference(std::u16string_view oldName, std::u16string_view newName);
    // Filter-reference rules naming the filter get the empty value; true when one changed.
    bool dropReference(std::u16string_view filterName);

    // Reads versions 1 to 3; throws "Unsupported version (SongFilter)" for any other.
    void read(DataInput& in);
    void write(DataOutput& out) const;

private:
    using Path = std::vector<const SongFilter*>;
    bool matches(const Library& library, const Song* song, Path& path) const;
    bool matchRule(const Library& library, const Rule& rule, const Song& song, Path& path) const;
    bool matchReference(const Library& library, const Rule& rule, const Song& song,
                        Path& path) const;

    std::vector<Rule> rules_;
};

} // namespace sonavix
