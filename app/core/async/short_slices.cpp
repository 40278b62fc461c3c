#include "core/async/short_slices.h"

#if defined(__linux__)
#include <cerrno>
#include <cstdint>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace velmora {

#if defined(__linux__)
void askForShortSlices()
{
    thread_local bool asked = false;
    if (asked)
        return;
    asked = true;
    struct {
        std::uint32_t size;
        std::uint32_t policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime;
        std::uint64_t deadline;
        std::uint64_t period;
    } attr{};
    attr.size = sizeof attr;
    attr.flags = 0x08; // SCHED_FLAG_KEEP_POLICY: a batch or idle policy the user chose stays
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0); // this thread's; the call below resets it
    if (errno != 0)
        return;
    attr.nice = nice;
    attr.runtime = 100'000; // nanoseconds: the shortest slice the scheduler takes
    syscall(SYS_sched_setattr, 0, &attr, 0u);
}
#else
void askForShortSlices() {}
#endif

} // namespace velmora
