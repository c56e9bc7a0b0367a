// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

#include <functional>

// The program's application object. A failure escaping any event handler is
// shown (reportFailures), printed on standard error and ends the program with
// status 1, instead of unwinding through Qt.
class Application final : public QApplication
{
public:
    Application(int& argc, char** argv);
    ~Application() override = default;

    bool notify(QObject* receiver, QEvent* event) override;
};

// Once the first frame is drawn: hands back to the system the memory that
// building the window used and freed, which the allocator would otherwise
// keep for later.
void returnStartupMemory();

// For main(), before the first window is built: makes `font` the font of the
// main window's controls, set on the application so that every control
// resolves the same font once, while the windows made later (dialogs, menus,
// message boxes, tooltips, the download windows) keep the desktop's font as
// they had it. Also leaves out of the first frame the icon of a menu bar's
// overflow button, which only shows when the menus do not fit.
void useProgramFont(const QFont& font);

// Ends the program at once, closing all windows; also from inside a modal
// window's loop, which returns at once, as does any loop started afterwards.
void endProgram(int status = 0);
// Whether endProgram has begun ending the program: nothing may be asked then,
// and what is unfinished is kept rather than lost.
bool programIsEnding();
// Runs action when endProgram begins, before any window is closed (closing
// one may mean giving up what it shows), for as long as context lives.
void whenProgramEnds(QObject* context, std::function<void()> action);
// SIGTERM and SIGINT end the program through endProgram(128 + signal) from the
// event loop, so windows close and every unfinished download is kept for the
// next start, as Resume Later keeps them, without a question (a logout cannot
// wait for an answer). Call once the application exists.
void endProgramOnTerminationSignals();
// Replaces what endProgram does (for tests); nullptr restores it.
void setEndProgramHook(std::function<void(int)> hook);

// For main(): runs startUp, which builds and loads the main window. A failure
// there is printed on standard error, shown (reportFailures) and gives status 1 without the event loop
// ever running; otherwise the event loop runs and its status is returned.
int runGuarded(const std::function<void()>& startUp);

// The one place a failure is caught and shown: runs `action`, and when a
// Failure (or anything else) escapes it, shows its message in a message box
// over `parent` (critical style, titled with the application's name) and
// returns false. The caller decides what a failure costs: the handlers above
// end the program; the site window only stays closed.
bool reportFailures(QWidget* parent, const std::function<void()>& action);
