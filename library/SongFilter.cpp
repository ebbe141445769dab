#include "library/SongFilter.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/RecordIds.h"
#include "library/Song.h"
#include "library/core/NameRules.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace sonavix {

SongFilter::~SongFilter()
{
    forgetRecordId(this);
}

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// A field, an operator and two empty values take at least this many bytes.
constexpr size_t kMinimumRuleBytes = 12;

// The first and last second (local time) of the day written "mm/dd/yyyy"; none when the text
// does not read as that date. Daylight saving is whatever the zone has on that day.
std::optional<std::pair<int64_t, int64_t>> dayBounds(std::u16string_view text)
{
    int month = 0;
    int day = 0;
    int year = 0;
    const std::string narrow = wideToAnsi(text);
    if (std::sscanf(narrow.c_str(), "%02d/%02d/%04d", &month, &day, &year) != 3)
        return std::nullopt;
    const auto at = [&](int hour, int minute, int second) -> std::optional<int64_t> {
        std::tm fields{};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        fields.tm_isdst = -1;
        const std::time_t t = std::mktime(&fields);
        if (t == static_cast<std::time_t>(-1))
            return std::nullopt;
        return static_cast<int64_t>(t);
    };
    const auto start = at(0, 0, 0);
    const auto end = at(23, 59, 59);
    if (!start || !end)
        return std::nullopt;
    return std::pair{*start, *end};
}

bool startsWithCaseBlind(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && equalsCaseBlind(text.substr(0, prefix.size()), prefix);
}

bool endsWithCaseBlind(std::u16string_view text, std::u16string_view suffix)
{
    return text.size() >= suffix.size() &&
           equalsCaseBlind(text.substr(text.size() - suffix.size()), suffix);
}

bool matchText(const std::u16string& text, const SongFilter::Rule& rule)
{
    switch (rule.op) {
    case FilterOperator::kContains:
        return indexOfFolded(text, rule.value) >= 0;
    case FilterOperator::kDoesNotContain:
        return indexOfFolded(text, rule.value) < 0;
    case FilterOperator::kTextIs:
        return equalsCaseBlind(text, rule.value);
    case FilterOperator::kTextIsNot:
        return !equalsCaseBlind(text, rule.value);
    case FilterOperator::kStartsWith:
        return startsWithCaseBlind(text, rule.value);
    case FilterOperator::kEndsWith:
        return endsWithCaseBlind(text, rule.value);
    case FilterOperator::kTextIsMissing:
        return text.empty();
    default:
        return true;
    }
}

bool matchNumber(int64_t n, const SongFilter::Rule& rule, bool matchAll)
{
    const int64_t v = textToInt(rule.value);
    switch (rule.op) {
    case FilterOperator::kNumberIs:
        return n == v;
    case FilterOperator::kNumberIsNot:
        return n != v;
    case FilterOperator::kGreaterThan:
        return n > v;
    case FilterOperator::kLessThan:
        return n < v;
    case FilterOperator::kNumberInRange:
        return v <= n && n <= textToInt(rule.value2);
    case FilterOperator::kNumberIsMissing:
        return n == 0;
    default:
        return matchAll;
    }
}

bool matchDate(int64_t t, const SongFilter::Rule& rule, bool matchAll)
{
    if (rule.op == FilterOperator::kInLastDays || rule.op == FilterOperator::kNotInLastDays) {
        const int64_t since =
            static_cast<int64_t>(std::time(nullptr)) - textToInt(rule.value) * kSecondsPerDay;
        return rule.op == FilterOperator::kInLastDays ? t >= since : t < since;
    }
    if (rule.op < FilterOperator::kDateIs || rule.op > FilterOperator::kDateInRange)
        return matchAll;
    // A date that does not read as one gives the rule nothing to compare: it fails.
    const auto day = dayBounds(rule.value);
    if (!day)
        return false;
    const auto [start, end] = *day;
    switch (rule.op) {
    case FilterOperator::kDateIs:
        return start <= t && t <= end;
    case FilterOperator::kDateIsNot:
        return t < start || t > end;
    case FilterOperator::kAfter:
        return t > end;
    case FilterOperator::kBefore:
        return t < start;
    case FilterOperator::kDateInRange: {
        const auto last = dayBounds(rule.value2);
        return last && t >= start && t <= last->second;
    }
    default:
        return matchAll;
    }
}

} // namespace

void SongFilter::setRules(std::vector<Rule> rules, bool all)
{
    for (Rule& rule : rules) {
        fitToCacheField(rule.value);
        fitToCacheField(rule.value2);
    }
    rules_ = std::move(rules);
    matchAll = all;
}

std::u16string SongFilter::getValue(int rule) const
{
    if (rule < 0 || rule >= ruleCount())
        return {};
    return rules_[static_cast<size_t>(rule)].value;
}

bool SongFilter::matches(const Library& library, const Song* song) const
{
    Path path;
    return matches(library, song, path);
}

bool SongFilter::matches(const Library& library, const Song* song, Path& path) const
{
    if (rules_.empty())
        return true;
    if (!song)
        return false;
    path.push_back(this);
    bool result = matchAll;
    for (const Rule& rule : rules_) {
        const bool passes = matchRule(library, rule, *song, path);
        if (passes != matchAll) {
            result = passes;
            break;
        }
    }
    path.pop_back();
    return result;
}

bool SongFilter::matchRule(const Library& library, int rule, const Song& song) const
{
    if (rule < 0 || rule >= ruleCount())
        return matchAll;
    Path path{this};
    return matchRule(library, rules_[static_cast<size_t>(rule)], song, path);
}

bool SongFilter::matchRule(const Library& library, const Rule& rule, const Song& song,
                           Path& path) const
{
    const SongFieldRow* row = songFieldRow(rule.field);
    if (!row)
        return matchAll;
    switch (row->kind) {
    case SongFieldKind::Text:
        return matchText(songFieldText(song, rule.field, true, library.settings().musicSources),
                         rule);
    case SongFieldKind::Number:
    case SongFieldKind::Date: {
        const int64_t n = row->ruleNumber ? row->ruleNumber(song) : 0;
        return row->kind == SongFieldKind::Number ? matchNumber(n, rule, matchAll)
                                                  : matchDate(n, rule, matchAll);
    }
    case SongFieldKind::FilterReference:
        return matchReference(library, rule, song, path);
    case SongFieldKind::PresentOrMissing: {
        const bool present = (song.flags & row->presenceFlag) != 0;
        return rule.op == FilterOperator::kPresent ? present : !present;
    }
    }
    return matchAll;
}

bool SongFilter::matchReference(const Library& library, const Rule& rule, const Song& song,
                                Path& path) const
{
    const SongFilter* named = library.findFilter(rule.value);
    // A missing filter, one that closes a cycle and one nested too deep all pass.
    if (!named || std::find(path.begin(), path.end(), named) != path.end() ||
        path.size() >= static_cast<size_t>(kMaxReferenceDepth))
        return true;
    switch (rule.op) {
    case FilterOperator::kFilterIs:
        return named->matches(library, &song, path);
    case FilterOperator::kFilterIsNot:
        return !named->matches(library, &song, path);
    default:
        return matchAll;
    }
}

bool SongFilter::refersTo(const Library& library, std::u16string_view filterName) const
{
    // A walk over the filters reachable through references, each looked at once, so that
    // neither a cycle nor a long chain can run away.
    std::unordered_set<const SongFilter*> seen{this};
    std::vector<const SongFilter*> pending{this};
    while (!pending.empty()) {
        const SongFilter* filter = pending.back();
        pending.pop_back();
        for (const Rule& rule : filter->rules_) {
            if (rule.field != SongField::Filter)
                continue;
            if (rule.value == filterName)
                return true;
            const SongFilter* named = library.findFilter(rule.value);
            if (named && seen.insert(named).second)
                pending.push_back(named);
        }
    }
    return false;
}

void SongFilter::renameReference(std::u16string_view oldName, std::u16string_view newName)
{
    for (Rule& rule : rules_) {
        if (rule.field == SongField::Filter && rule.value == oldName)
            rule.value = newName;
    }
}

bool SongFilter::dropReference(std::u16string_view filterName)
{
    bool changed = false;
    for (Rule& rule : rules_) {
        if (rule.field == SongField::Filter && rule.value == filterName) {
            rule.value.clear();
            changed = true;
        }
    }
    return changed;
}

void SongFilter::read(DataInput& in)
{
    const int version = in.readByte();
    if (version < 1 || version > kVersion)
        throw std::runtime_error("Unsupported version (SongFilter)");
    // What older forms lack keeps the value of a new filter.
    showOnMixMenu = version >= 3 ? in.readBoolean() : true;
    name = version >= 2 ? in.readUTF() : std::u16string();
    matchAll = in.readBoolean();
    const int32_t count = in.readInt();
    rules_.clear();
    if (!in.checkCount(count, kMinimumRuleBytes))
        return;
    for (int32_t i = 0; i < count && !in.failed(); ++i) {
        Rule rule;
        rule.field = static_cast<SongField>(in.readInt());
        rule.op = in.readInt();
        rule.value = in.readUTF();
        rule.value2 = in.readUTF();
        rules_.push_back(std::move(rule));
    }
}

void SongFilter::write(DataOutput& out) const
{
    out.writeByte(kVersion);
    out.writeBoolean(showOnMixMenu);
    out.writeUTF(name);
    out.writeBoolean(matchAll);
    out.writeInt(static_cast<int32_t>(rules_.size()));
    for (const Rule& rule : rules_) {
        out.writeInt(fieldNumber(rule.field));
        out.writeInt(rule.op);
        out.writeUTF(rule.value);
        out.writeUTF(rule.value2);
    }
}

} // namespace sonavix
