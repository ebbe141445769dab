#pragma once

#include "library/Library.h"
#include "tests/library/SongMaker.h"

#include <memory>
#include <string>
#include <vector>

namespace sonavix::test {

// An analysed song whose component 0 is `position` and every other component 0, so that its
// distance to another such song is ((p - q) x 0.6155)^2: a song's place on a line.
inline FileSong* addSongAt(Library& library, int position, SongDraft draft = {})
{
    static int counter = 0;
    if (draft.path == SongDraft{}.path)
        draft.path = u"/music/" + std::u16string(1, u'a' + counter % 26) +
                     std::u16string(1, u'a' + counter / 26 % 26) + u".mp3";
    if (draft.title == SongDraft{}.title)
        draft.title = u"Song " + std::u16string(1, u'A' + counter % 26) +
                      std::u16string(1, u'A' + counter / 26 % 26);
    ++counter;
    draft.flags |= SongFlag::kAnalysed;
    FileSong* song = addSong(library, draft);
    song->values[0] = static_cast<int16_t>(position);
    return song;
}

// A print of recognisable values and keys; prints made with the same `shape` are the same
// recording.
inline std::unique_ptr<Print> makePrint(int shape, std::array<uint8_t, 4> keys = {9, 8, 7, 6})
{
    auto print = std::make_unique<Print>();
    for (int i = 0; i < Print::kValueCount; ++i)
        print->values[i] = static_cast<int16_t>((i * 37 + shape * 9001) % 20000);
    print->keys = keys;
    return print;
}

// The songs' titles, in order.
inline std::vector<std::u16string> titlesOf(const std::vector<Song*>& songs)
{
    std::vector<std::u16string> titles;
    for (const Song* song : songs)
        titles.push_back(song->title);
    return titles;
}

inline void givePrint(Song& song, std::unique_ptr<Print> print)
{
    song.print = std::move(print);
    song.flags |= SongFlag::kHasPrint;
}

} // namespace sonavix::test
