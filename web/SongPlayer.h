#pragma once

namespace sonavix {

class Song;

// What the web pages' "play" asks of the program: play a library song on this computer. The
// web pages call it on a server thread, under the analysis lock.
class SongPlayer {
public:
    virtual ~SongPlayer() = default;
    virtual void playSong(Song* song) = 0;
};

} // namespace sonavix
