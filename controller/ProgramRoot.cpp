/*
 * Builds the controller on the program's parts and ends their work once, keeping the first stop's
 * result for later calls.
 */
#include "controller/ProgramRoot.h"

#include "library/Library.h"

namespace sonavix {

ProgramRoot::ProgramRoot(PostedMessageQueue& queue) : client(queue, parts) {}

ProgramRoot::~ProgramRoot()
{
    stop(false);
}

bool ProgramRoot::stop(bool saveLibrary)
{
    if (stopped_)
        return saved_;
    stopped_ = true;
    client.stopWork();
    parts.devices.stop();
    Library* library = client.mainLibrary();
    // When one of these conditions rules the save out, saved_ keeps its initial true.
    if (saveLibrary && library && library->dirty && !library->cachePath().empty())
        saved_ = library->saveReplacing();
    return saved_;
}

} // namespace sonavix
