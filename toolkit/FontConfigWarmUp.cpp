// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <clocale>
#include <sys/mman.h>

namespace {

// Far more than parsing the configuration takes, above a guard page that
// stops an overflow. The stack is the thread's own and is unmapped once it
// ends: one the system's threads library made would be kept for a thread to
// come, with the pages it used.
constexpr size_t kStackBytes = 1024 * 1024;
constexpr size_t kGuardBytes = 64 * 1024;

} // namespace

FontConfigWarmUp::FontConfigWarmUp()
{
    // The configuration's numbers are read in the program's locale, which
    // the application sets from the environment as it starts: set here
    // first, so it is not changed while the thread reads it.
    std::setlocale(LC_ALL, "");
    // Should any of this fail, Qt reads the configuration itself, later.
    void* mapping = ::mmap(nullptr, kGuardBytes + kStackBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    m_stack = mapping;
    pthread_attr_t attributes;
    m_started = ::mprotect(mapping, kGuardBytes, PROT_NONE) == 0 && ::pthread_attr_init(&attributes) == 0;
    if (m_started) {
        m_started = ::pthread_attr_setstack(&attributes, static_cast<char*>(mapping) + kGuardBytes, kStackBytes) == 0
                    && ::pthread_create(&m_thread, &attributes, &FontConfigWarmUp::run, nullptr) == 0;
        ::pthread_attr_destroy(&attributes);
    }
    if (!m_started) {
        ::munmap(mapping, kGuardBytes + kStackBytes);
        m_stack = nullptr;
    }
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    if (!m_started)
        return;
    ::pthread_join(m_thread, nullptr);
    ::munmap(m_stack, kGuardBytes + kStackBytes);
}

void* FontConfigWarmUp::run(void*)
{
    FcInit();
    return nullptr;
}
