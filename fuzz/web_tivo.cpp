// TiVoConnect request texts (query arguments, container paths, anchors, links, ranges)
// through the TiVo service's dispatch over a small library; no sockets. Input: the text after
// "TiVoConnect?". The library's records have the identity numbers 1 and up, so that paths
// built from small numbers reach them.
#include "library/Library.h"
#include "library/RecordIds.h"
#include "tests/library/SongMaker.h"
#include "web/TiVoService.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace sonavix;

namespace {

Library& fuzzLibrary()
{
    static Library* library = [] {
        auto* made = new Library();
        const char16_t* paths[] = {u"/nonexistent-sonavix/a.mp3", u"/nonexistent-sonavix/b.MP3",
                                   u"/nonexistent-sonavix/c.wma", u"/nonexistent-sonavix/d.mp3"};
        int n = 0;
        for (const char16_t* path : paths) {
            FileSong* song = test::addSong(*made, {.path = path,
                                                   .title = n % 2 ? u"The \u20ac & <x>" : u"Two",
                                                   .artist = n % 2 ? u"One" : u"Two",
                                                   .album = n < 2 ? u"A" : u"B",
                                                   .genre = n % 3 ? u"Jazz" : u"Rock",
                                                   .track = static_cast<uint8_t>(n),
                                                   .flags = n % 2 ? SongFlag::kAnalysed : 0u});
            song->kbps = static_cast<int16_t>(n * 100);
            ++n;
        }
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->name = u"P";
        playlist->loaded = true;
        playlist->addSong(made->songAt(0));
        playlist->addSong(made->songAt(1));
        made->addPlaylist(std::move(playlist));
        auto filter = std::make_unique<SongFilter>();
        filter->name = u"F";
        made->addFilter(std::move(filter));
        // Numbers in the order of the records, from 1.
        for (size_t i = 0; i < made->songCount(); ++i)
            recordId(*made->songAt(i));
        for (size_t i = 0; i < made->artistCount(); ++i)
            recordId(*made->artistAt(i));
        for (size_t i = 0; i < made->albumCount(); ++i)
            recordId(*made->albumAt(i));
        for (size_t i = 0; i < made->genreCount(); ++i)
            recordId(*made->genreAt(i));
        recordId(*made->playlistAt(0));
        recordId(*made->filterAt(0));
        return made;
    }();
    return *library;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = "TiVoConnect?";
    path.append(reinterpret_cast<const char*>(data), size);
    HttpAnswer answer;
    static TiVoService service;
    service.dispatch(&fuzzLibrary(), path, answer);
    return 0;
}
