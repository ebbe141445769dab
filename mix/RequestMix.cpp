#include "mix/RequestMix.h"

#include "library/GenreSetFilter.h"
#include "library/Library.h"
#include "mix/MixBuilder.h"
#include "platform/Random.h"

#include <algorithm>

namespace sonavix {

namespace {

constexpr size_t kMostSeeds = 4;
constexpr int kLeastStyle = 100;

bool usableSeed(const Song& song, const GenreSetFilter* filter)
{
    return song.isAnalysed() && (!filter || filter->accepts(song));
}

} // namespace

void mixForRequestSongs(const Library& library, std::span<Song* const> seeds,
                        std::vector<Song*>& out, const MixRequest& request)
{
    std::vector<Song*> chosen;
    if (seeds.size() > kMostSeeds) {
        std::vector<Song*> left(seeds.begin(), seeds.end());
        while (chosen.size() < kMostSeeds) {
            const size_t n = left.size();
            const size_t k =
                std::min(static_cast<size_t>(randomUnit() * static_cast<double>(n)), n - 1);
            chosen.push_back(left[k]);
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
        }
    } else {
        chosen.assign(seeds.begin(), seeds.end());
    }
    MixRequest raised = request;
    raised.style = std::max(request.style, kLeastStyle);
    raised.pinSeeds = false;
    mixForRequest(library, chosen, out, raised);
}

void mixForRequestAlbums(const Library& library, std::span<Album* const> albums,
                         std::vector<Song*>& out, const MixRequest& request)
{
    std::vector<Song*> seeds;
    for (const Album* album : albums) {
        for (Song* song : album->songs()) {
            if (usableSeed(*song, request.filter))
                seeds.push_back(song);
        }
    }
    if (!seeds.empty())
        mixForRequestSongs(library, seeds, out, request);
}

void mixForRequestArtists(const Library& library, std::span<Artist* const> artists,
                          std::vector<Song*>& out, const MixRequest& request)
{
    std::vector<Song*> seeds;
    std::vector<Song*> songs;
    for (const Artist* artist : artists) {
        songs.clear();
        artist->songs(songs, request.filter);
        for (Song* song : songs) {
            if (usableSeed(*song, request.filter))
                seeds.push_back(song);
        }
    }
    if (!seeds.empty())
        mixForRequestSongs(library, seeds, out, request);
}

} // namespace sonavix
