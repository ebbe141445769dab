#pragma once

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace sonavix {

// Helpers of the controller's browse panes, whose row 0 is "All" and row n + 1 shows record n.

// Sets a guard for the life of the scope and restores what it was.
class GuardScope {
public:
    explicit GuardScope(bool& guard) : guard_(guard), saved_(guard) { guard_ = true; }
    ~GuardScope() { guard_ = saved_; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    bool& guard_;
    bool saved_;
};

// The rows of the wanted records that the pane lists, ascending, each once.
template <typename Record>
std::vector<int> rowsOf(const std::vector<Record*>& listed, const std::vector<Record*>& wanted)
{
    std::unordered_map<const Record*, int> rowOf;
    for (size_t i = 0; i < listed.size(); ++i)
        rowOf.emplace(listed[i], static_cast<int>(i) + 1);
    std::vector<int> rows;
    for (const Record* record : wanted) {
        const auto found = rowOf.find(record);
        if (found != rowOf.end())
            rows.push_back(found->second);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The row of the record; -1 when the pane does not list it.
template <typename Record> int rowOf(const std::vector<Record*>& listed, const Record* record)
{
    const auto found = std::find(listed.begin(), listed.end(), record);
    return found == listed.end() ? -1 : static_cast<int>(found - listed.begin()) + 1;
}

} // namespace sonavix
