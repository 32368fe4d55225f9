/*
 * Advises the kernel to back the whole pages inside a buffer with huge pages, and does nothing
 * where MADV_HUGEPAGE is undefined.
 */
#include "platform/memory/LargePages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

void PreferLargePages(void* bytes, size_t count) {
#ifdef MADV_HUGEPAGE
    if (count < (size_t{2} << 20)) {
        return;  // less than one large page: nothing to gain
    }
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start: with 4096-byte pages, 5000 rounds up to 8192.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(bytes) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(bytes) + count) / page * page;
    if (to > from) {
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#else
    (void)bytes;
    (void)count;
#endif
}

}  // namespace platform
