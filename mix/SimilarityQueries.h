#pragma once

#include <cstddef>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class GenreSetFilter;
class Library;
struct Profile;
class ProfileMeasure;

// The "similar artists" and "similar albums" answers: at most `count` records, nearest first
// (equal scores in no defined order). Records without a current profile never qualify; with a
// genre filter, only records it accepts do.

// By squared profile distance to the profile; artists hidden by the active filter are left
// out. The record whose profile is the reference itself comes first.
std::vector<Artist*> nearestArtists(const Library& library, const GenreSetFilter* filter,
                                    const Profile& profile, size_t count);
std::vector<Album*> nearestAlbums(const Library& library, const GenreSetFilter* filter,
                                  const Profile& profile, size_t count);

// By the measure's distance, hidden records included; a record the measure answers a negative
// distance for is left out.
std::vector<Artist*> rankArtists(const Library& library, const GenreSetFilter* filter, size_t count,
                                 ProfileMeasure& measure);
std::vector<Album*> rankAlbums(const Library& library, const GenreSetFilter* filter, size_t count,
                               ProfileMeasure& measure);

} // namespace sonavix
