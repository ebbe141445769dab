// Answers of the update check, the music-source request, the recommendation request and the
// metadata look-up from arbitrary bytes; the first byte picks the reader. Whatever the
// answer, the list of sources is loaded only with the profile arrays set, a proposal names a
// song that was asked and never comes checked, and no reader crashes.
#include "library/Library.h"
#include "library/Song.h"
#include "library/records/MusicSource.h"
#include "server/Crateful.h"
#include "server/Metadata.h"
#include "server/MusicSources.h"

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
    const std::span<const uint8_t> answer(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        std::u16string newest;
        std::u16string notes;
        readUpdateAnswer(answer, newest, notes);
        break;
    }
    case 1: {
        MusicSourceList sources;
        MusicSourceState state(sources);
        if (readMusicSourceAnswer(answer, state) != state.musicSourcesLoaded())
            __builtin_trap();
        break;
    }
    case 2: {
        const CratefulAnswer ideas = readCratefulAnswer(answer);
        if (!ideas.albums.empty() && !ideas.songs.empty())
            __builtin_trap();
        break;
    }
    default: {
        Library library;
        std::vector<Song*> songs;
        for (int i = 0; i < 2; ++i) {
            auto song = std::make_unique<FileSong>();
            song->setPath(i ? u"/music/b.mp3" : u"/music/a.mp3", library);
            song->title = u"Title";
            song->artist = library.getArtist(u"Artist");
            song->genre = library.getGenre(u"Rock");
            song->track = 3;
            songs.push_back(library.appendSong(std::move(song)));
        }
        std::vector<TagProposal> proposals;
        applyMetaDataAnswer(answer, songs, proposals, data[0] & 4, data[0] & 8);
        for (const TagProposal& proposal : proposals) {
            if (proposal.checked != 0 ||
                (proposal.path != u"/music/a.mp3" && proposal.path != u"/music/b.mp3"))
                __builtin_trap();
        }
        break;
    }
    }
    return 0;
}
