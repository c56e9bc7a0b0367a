#include "toolkit/Application.h"

#include "toolkit/MessagePresenter.h"
#include "toolkit/ToolkitError.h"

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
    } catch (const ToolkitError& error) {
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
    const std::optional<QString> failure = failureOf([&] { handled = QApplication::notify(receiver, event); });
    if (!failure)
        return handled;
    // A failure while its box is up (a handler that fails again in the box's
    // own loop) must not stack box on box.
    if (!reportingFailure) {
        reportingFailure = true;
        showFailure(*failure);
        reportingFailure = false;
    }
    endProgram(1);
    return false;
}

void showFailure(const QString& message)
{
    MsgBox(QApplication::activeWindow(), message, MsgBoxStyle::Critical, QGuiApplication::applicationDisplayName());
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
    if (const std::optional<QString> failure = failureOf(startUp)) {
        showFailure(*failure);
        return 1;
    }
    if (pendingExitStatus)
        return *pendingExitStatus;
    return QApplication::exec();
}
