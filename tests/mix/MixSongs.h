#pragma once

#include "library/Library.h"
#include "tests/library/SongMaker.h"

#include <memory>
#include <string>

namespace sonavix::test {

// An analysed song whose component 0 is `position` and every other component 0, so that its
// distance to another such song is ((p - q) x 0.6155)^2: a song's place on a line.
inline FileSong* addSongAt(Library& library, int position, SongSpec spec = {})
{
    static int counter = 0;
    if (spec.path == SongSpec{}.path)
        spec.path = u"/music/" + std::u16string(1, u'a' + counter % 26) +
                    std::u16string(1, u'a' + counter / 26 % 26) + u".mp3";
    if (spec.title == SongSpec{}.title)
        spec.title = u"Song " + std::u16string(1, u'A' + counter % 26) +
                     std::u16string(1, u'A' + counter / 26 % 26);
    ++counter;
    spec.flags |= SongFlag::kAnalysed;
    FileSong* song = addSong(library, spec);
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

inline void givePrint(Song& song, std::unique_ptr<Print> print)
{
    song.print = std::move(print);
    song.flags |= SongFlag::kHasPrint;
}

} // namespace sonavix::test
