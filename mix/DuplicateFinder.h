#pragma once

#include <atomic>
#include <vector>

namespace sonavix {

class Library;
class Song;

// The duplicate search's setting, read by searches on other threads.
struct DuplicateSettings {
    // How much wider than usual the search takes "close" for prints: a factor on the print
    // tolerance, 1.0 unless the command line sets it.
    std::atomic<double> duplicateFactor{1.0};
};

// Finds the songs that are the same recording by their prints and appends them to out, group
// after group. A group is a song and every song whose print is close to it (at the print
// tolerance times the duplicate factor) among those that share three key bytes with it in
// place; it is sorted by compareSongs, and the groups by their first songs. Excluded songs
// take no part. Songs marked to ignore as duplicates form no group of their own: a group is
// reported only when one of its members is not so marked. Every song met in a group is
// flagged as a found duplicate (flags of the other songs that are not excluded are cleared).
// The library's listener hears one progress step per song examined and may stop the search,
// which then returns the groups found so far. The process-wide print tolerance is only read.
void findDuplicates(Library& library, std::vector<Song*>& out, double duplicateFactor = 1.0);

// What findDuplicates finds, before anything is flagged: the groups to report, one after
// another, and every song met in a group, reported or not.
struct DuplicateSearch {
    std::vector<Song*> groups;
    std::vector<Song*> met;
    // The search was stopped before its end: what it holds is part of the answer only.
    bool stopped = false;
};

// The search of findDuplicates alone: it changes nothing in the library, so that it may run
// while others read the library (under the analysis lock for reading), and the flags are set
// after it with markDuplicates, as long as the library has not changed in between. A stop set
// from another thread ends it within a song's comparisons, marked stopped.
DuplicateSearch searchDuplicates(const Library& library, double duplicateFactor = 1.0,
                                 const std::atomic<bool>* stop = nullptr);

// Flags the songs met as found duplicates and clears the flag of the other songs that are not
// excluded; marks the library changed.
void markDuplicates(Library& library, const DuplicateSearch& found);

} // namespace sonavix
