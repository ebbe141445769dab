#pragma once

#include "controller/MusicClient.h"
#include "controller/ProgramParts.h"

namespace sonavix {

class PostedMessageQueue;

// The root of a program with a controller, made in main: it owns the long-lived parts and the
// controller, which gets them by reference, and stops them in the reverse order of their
// work.
class ProgramRoot {
public:
    explicit ProgramRoot(PostedMessageQueue& queue);
    // stop(false) when it was not called.
    ~ProgramRoot();
    ProgramRoot(const ProgramRoot&) = delete;
    ProgramRoot& operator=(const ProgramRoot&) = delete;

    // In order: the services server stops taking requests and ends or cancels those under
    // way, folder watching and the controller's threads end, the analysis stops and its
    // workers are joined, the network players' listener stops, the devices shut down, then
    // (saveLibrary) the main library is saved when it has unsaved changes. Whether every
    // change is saved: false when a save failed. Only the first call does anything.
    bool stop(bool saveLibrary);

    ProgramParts parts;
    MusicClient client;

private:
    bool stopped_ = false;
    bool saved_ = true;
};

} // namespace sonavix
