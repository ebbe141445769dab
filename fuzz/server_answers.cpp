// Music-server answers from arbitrary bytes, applied to a small library. The first byte picks
// the reader: a SongResponse to one song or to a batch, or an ArtistResponse. Whatever the
// answer, a song keeps its print flag and print together, never has the confirmed flag
// without values, every song and artist stays in the library, and a stored artist profile
// holds finite numbers only.
#include "library/Artist.h"
#include "library/Library.h"
#include "library/Song.h"
#include "server/ServerRequests.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

using namespace sonavix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Library library;
    std::vector<Song*> songs;
    const uint32_t startFlags[] = {0, SongFlag::kAnalysed,
                                   SongFlag::kConfirmed | SongFlag::kAnalysed |
                                       SongFlag::kAnalysedHere,
                                   SongFlag::kAddedWithoutValues};
    for (uint32_t flags : startFlags) {
        auto song = std::make_unique<FileSong>();
        song->setPath(u"/music/" + std::u16string(1, static_cast<char16_t>(u'a' + songs.size())),
                      library);
        song->flags = flags;
        song->genre = library.getGenre(u"Rock");
        song->artist = library.getArtist(songs.size() % 2 ? u"One" : u"Two");
        FileSong* added = library.appendSong(std::move(song));
        added->setAlbum(library.getAlbum(u"Album", added));
        songs.push_back(added);
    }
    std::vector<Artist*> artists{library.findArtist(u"One"), library.findArtist(u"Two"), nullptr};
    const std::span<const uint8_t> answer(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        applySongAnswer(answer, std::span<Song* const>(songs.data(), 1), SongAnswerMode::Single,
                        &library);
        break;
    case 1:
        applySongAnswer(answer, songs, SongAnswerMode::Batch, &library);
        break;
    default:
        applyArtistAnswer(answer, artists, 1, &library);
        break;
    }
    if (library.songCount() != songs.size())
        __builtin_trap();
    for (const Song* song : songs) {
        const bool printFlag = (song->flags & SongFlag::kHasPrint) != 0;
        if (printFlag != static_cast<bool>(song->print))
            __builtin_trap();
        if ((song->flags & SongFlag::kConfirmed) && !(song->flags & SongFlag::kAnalysed))
            __builtin_trap();
    }
    for (const Artist* artist : artists) {
        if (artist && artist->storedProfile) {
            for (double value : *artist->storedProfile) {
                if (!std::isfinite(value))
                    __builtin_trap();
            }
        }
    }
    return 0;
}
