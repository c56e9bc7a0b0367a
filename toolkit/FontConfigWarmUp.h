// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <pthread.h>

// Reads the desktop's font configuration on a thread of its own, from before
// the display is opened until Qt first measures a text.
//
// fontconfig reads and parses every file of its configuration (/etc/fonts and
// the user's own) the first time a font is asked for: on a typical desktop
// that is nearly a third of the work before the main window's first frame.
// Qt asks only when the window's first text is measured, after opening the
// display, which takes longer; on another processor the configuration is
// ready by then. It is made once per process: Qt finds it made, and should
// Qt ask first, both make one and the first made is kept, as fontconfig does
// for any two threads.
class FontConfigWarmUp final
{
    Q_DISABLE_COPY_MOVE(FontConfigWarmUp)

public:
    FontConfigWarmUp();
    // Waits for the thread, and gives its stack back.
    ~FontConfigWarmUp();

private:
    static void* run(void*);

    void* m_stack = nullptr;
    pthread_t m_thread{};
    bool m_started = false;
};
