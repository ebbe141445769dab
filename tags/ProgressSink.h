#pragma once

#include <string_view>

namespace sonavix {

// Where a long operation that runs on a thread of its own reports: the progress dialog, or a
// stand-in. Every operation may be called from that thread.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Replaces line `line` of the progress texts; erase clears the old text first.
    virtual void setLine(std::u16string_view text, int line, bool erase) = 0;
    // Whether the user asked the operation to stop.
    virtual bool stopRequested() const = 0;
    // The operation has ended with the result.
    virtual void close(int result) = 0;
};

} // namespace sonavix
