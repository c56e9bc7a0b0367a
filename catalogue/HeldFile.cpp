// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/HeldFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mappings the handlers guard. A handler may run at any moment in any
// thread, so it finds them in a fixed table of atomics, never through
// anything that allocates or locks. A slot's end is claimed first and its
// start set last, and its start is cleared first: a start that is not 0 has
// its end and descriptor.
struct Region
{
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<int> leased{-1}; // the descriptor whose lease break copies it
};

// Far more catalogues than the program ever holds at once; a file mapped
// when all are taken is read instead.
constexpr int kRegions = 64;
Region g_regions[kRegions];
std::uintptr_t g_pageSize = 0;
struct sigaction g_previousBus = {};
struct sigaction g_previousIo = {};

// Hands a signal that is not ours to whoever handled it before, or to the
// default action: the signal, raised again, is delivered as soon as this
// handler returns and ends the program with its usual verdict.
void forward(const struct sigaction& previous, int signal, siginfo_t* info, void* context)
{
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN)
        return;
    if (previous.sa_handler != SIG_DFL) {
        previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// Only what is async-signal-safe here and in the SIGIO handler: atomics,
// mmap and its kin, memcpy, fcntl, sigaction and raise.
void onBusError(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    // A SIGBUS sent by a process (si_code <= 0) names no faulting address.
    if (info && info->si_code > 0) {
        const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (Region& region : g_regions) {
            const std::uintptr_t start = region.start.load(std::memory_order_acquire);
            if (start == 0 || address < start || address >= region.end.load(std::memory_order_acquire))
                continue;
            // Zero pages from the faulting page to the end of the mapping:
            // whatever the file lost reads as NULs, and the faulting read,
            // tried again, succeeds.
            const std::uintptr_t from = address & ~(g_pageSize - 1);
            const std::uintptr_t end = region.end.load(std::memory_order_acquire);
            if (mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                     0)
                != MAP_FAILED) {
                errno = savedErrno;
                return;
            }
            break;
        }
    }
    errno = savedErrno;
    forward(g_previousBus, signal, info, context);
}

// A lease is breaking: someone waits to write to a held file or to cut it
// short. The mapping becomes a copy of itself, the same bytes at the same
// addresses, before the lease is let go and the writer goes on.
void onLeaseBreak(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    bool ours = false;
    for (Region& region : g_regions) {
        const std::uintptr_t start = region.start.load(std::memory_order_acquire);
        const int descriptor = region.leased.load(std::memory_order_acquire);
        if (start == 0 || descriptor < 0 || !info || info->si_fd != descriptor)
            continue;
        ours = true;
        const std::size_t length = region.end.load(std::memory_order_acquire) - start;
        void* const copy = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy != MAP_FAILED) {
            std::memcpy(copy, reinterpret_cast<const void*>(start), length);
            mprotect(copy, length, PROT_READ);
            if (mremap(copy, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(start))
                == MAP_FAILED)
                munmap(copy, length);
        }
        // Copied or not, the writer is not kept waiting: a mapping left
        // uncopied is still guarded against faults.
        region.leased.store(-1, std::memory_order_release);
        fcntl(descriptor, F_SETLEASE, F_UNLCK);
    }
    errno = savedErrno;
    if (!ours)
        forward(g_previousIo, signal, info, context);
}

bool install(int signal, void (*handler)(int, siginfo_t*, void*), struct sigaction& previous)
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    // A writer that opens a held file waits in open() for the lease to go;
    // a call interrupted by the handler starts again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(signal, &action, &previous) == 0;
}

bool handlersInstalled()
{
    static const bool installed = [] {
        g_pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        return install(SIGBUS, onBusError, g_previousBus) && install(SIGIO, onLeaseBreak, g_previousIo);
    }();
    return installed;
}

int guard(std::uintptr_t start, std::uintptr_t end, int leased)
{
    for (int i = 0; i < kRegions; ++i) {
        std::uintptr_t expected = 0;
        // The end is claimed first, so no two mappings take one slot.
        if (g_regions[i].end.compare_exchange_strong(expected, end, std::memory_order_acq_rel)) {
            g_regions[i].leased.store(leased, std::memory_order_release);
            g_regions[i].start.store(start, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void unguard(int slot)
{
    g_regions[slot].start.store(0, std::memory_order_release);
    g_regions[slot].leased.store(-1, std::memory_order_release);
    g_regions[slot].end.store(0, std::memory_order_release);
}

} // namespace

std::shared_ptr<const HeldFile> HeldFile::map(int descriptor)
{
    return mapLeased(descriptor, true);
}

std::shared_ptr<const HeldFile> HeldFile::mapUnleased(int descriptor)
{
    return mapLeased(descriptor, false);
}

std::shared_ptr<const HeldFile> HeldFile::mapLeased(int descriptor, bool leased)
{
    if (!handlersInstalled())
        return nullptr;
    // A descriptor of its own, which holds the lease as long as the mapping
    // lives, whatever becomes of the caller's.
    std::shared_ptr<HeldFile> held(new HeldFile);
    held->m_leased = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    const int own = held->m_leased;
    struct stat status = {};
    if (own < 0 || fstat(own, &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0)
        return held;
    const std::size_t length = (size + g_pageSize - 1) & ~(g_pageSize - 1);
    void* const data = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, own, 0);
    if (data == MAP_FAILED)
        return nullptr;
    held->m_data = static_cast<const char*>(data);
    held->m_size = static_cast<qsizetype>(size);
    held->m_mappedLength = length;
    // Guarded before the lease is taken, so that its break finds the mapping.
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    held->m_region = guard(start, start + length, leased ? own : -1);
    if (held->m_region < 0)
        return nullptr; // unmapped by its destructor: it cannot be guarded
    if (!leased)
        return held;
    // Refused (another owner's file, root's included: cp into the program's
    // folder rewrites it in place), it would change under the texts shown.
    if (fcntl(own, F_SETSIG, SIGIO) != 0 || fcntl(own, F_SETLEASE, F_RDLCK) != 0)
        return nullptr;
    // A file that changed size before the lease held is read instead: the
    // mapping would not cover it as it is.
    struct stat leasedStatus = {};
    if (fstat(own, &leasedStatus) != 0 || leasedStatus.st_size != status.st_size)
        return nullptr;
    return held;
}

HeldFile::HeldFile(QByteArray bytes)
    : m_data(bytes.constData())
    , m_size(bytes.size())
    , m_read(std::move(bytes))
{
}

HeldFile::~HeldFile()
{
    // Unguarded first: no signal may take these addresses or that
    // descriptor for this mapping once they are free for anything else.
    if (m_region >= 0)
        unguard(m_region);
    if (m_mappedLength != 0)
        munmap(const_cast<char*>(m_data), m_mappedLength);
    if (m_leased >= 0) {
        fcntl(m_leased, F_SETLEASE, F_UNLCK);
        close(m_leased);
    }
}
