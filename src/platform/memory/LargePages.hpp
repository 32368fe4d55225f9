#pragma once

#include <cstddef>

namespace platform {

// Asks the system to back the whole pages within [bytes, bytes + count) with
// large pages when they are first touched: a large buffer then costs a few
// hundred page faults instead of one per 4 KiB. Only advice, and only for
// buffers of at least one large page (2 MiB); nothing fails.
void PreferLargePages(void* bytes, size_t count);

}  // namespace platform
