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

} // namespace sonavix
