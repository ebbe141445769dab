#pragma once

#include <cstddef>

namespace sonavix {

// Asks the system to back the whole large pages (2 MiB) inside [data, data + bytes) with
// large pages when they are first touched. A buffer of megabytes that is written once then
// costs a few page faults instead of one every 4 KiB. Call it before the buffer is written;
// it changes nothing else, and a system without large pages ignores it.
void adviseLargePages(void* data, std::size_t bytes);

} // namespace sonavix
