#include "toolkit/Application.h"

#include "failure/Failure.h"
#include "toolkit/MessagePresenter.h"

#include <QWidget>

#include <cstdlib>
#include <optional>

namespace {

std::function<void(int)> endProgramHook;
// An end asked for before the event loop runs: exec() would forget it.
std::optional<int> pendingExitStatus;
bool reportingFailure = false;

template <typename Action>
std::optional<QString> failureOf(Action&& action)
{
    try {
        action();
    } catch (const Failure& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
    return std::nullopt;
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    if (reportFailures(QApplication::activeWindow(), [&] { handled = QApplication::notify(receiver, event); }))
        return handled;
    endProgram(1);
    return false;
}

bool reportFailures(QWidget* parent, const std::function<void()>& action)
{
    const std::optional<QString> failure = failureOf(action);
    if (!failure)
        return true;
    // A failure while its box is up (a handler that fails again in the box's
    // own loop) must not stack box on box.
    if (!reportingFailure) {
        reportingFailure = true;
        MsgBox(parent, *failure, MsgBoxStyle::Critical, QGuiApplication::applicationDisplayName());
        reportingFailure = false;
    }
    return false;
}

void endProgram(int status)
{
    if (endProgramHook) {
        endProgramHook(status);
        return;
    }
    if (!QCoreApplication::instance())
        std::exit(status);
    pendingExitStatus = status;
    QApplication::closeAllWindows();
    // A window that refuses to close is still hidden: the program is ending.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    QCoreApplication::exit(status);
}

void setEndProgramHook(std::function<void(int)> hook)
{
    endProgramHook = std::move(hook);
}

int runGuarded(const std::function<void()>& startUp)
{
    pendingExitStatus.reset();
    if (!reportFailures(QApplication::activeWindow(), startUp))
        return 1;
    if (pendingExitStatus)
        return *pendingExitStatus;
    return QApplication::exec();
}
