// Memory advice for the host's large tables.
#pragma once

#include <cstddef>

namespace hst {

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with large pages, so that tables
// read at random (the element store while its id index is built, the index itself) need far fewer address
// translations. Only advice: nothing happens where large pages are not offered. Best called before the
// memory is first written.
void adviseLargePages(const void* data, size_t bytes);

}  // namespace hst
