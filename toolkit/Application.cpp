// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/Application.h"

#include "failure/Failure.h"
#include "toolkit/MessagePresenter.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <unistd.h>

namespace {

std::function<void(int)> endProgramHook;
// An end asked for before the event loop runs: exec() would forget it.
std::optional<int> pendingExitStatus;
bool ending = false;
struct EndAction
{
    QPointer<QObject> context;
    std::function<void()> action;
};
QList<EndAction> endActions;
bool reportingFailure = false;
// A signal handler may only write to a pipe; the event loop reads the other end.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int signal)
{
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
}

template<typename Action>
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

enum class FailureCost {
    Shown,      // the caller goes on
    EndsProgram // also on standard error, for whoever started the program from a terminal
};

bool report(QWidget* parent, const std::function<void()>& action, FailureCost cost)
{
    const std::optional<QString> failure = failureOf(action);
    if (!failure)
        return true;
    if (cost == FailureCost::EndsProgram) {
        const QString line =
            QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(": ") + *failure + u'\n';
        std::fputs(line.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    // A failure while its box is up (a handler that fails again in the box's
    // own loop) must not stack box on box.
    if (!reportingFailure) {
        reportingFailure = true;
        MsgBox(parent, *failure, MsgBoxStyle::Critical, QGuiApplication::applicationDisplayName());
        reportingFailure = false;
    }
    return false;
}

// An icon made by its style only when it is first drawn or measured. Making
// the overflow button's icon through QIcon::addFile loads every image format
// plugin and the SVG icon engine before the first frame, for a button that
// stays hidden while the menus fit.
class DeferredIconEngine final : public QIconEngine
{
public:
    DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap pixmap, const QWidget* widget)
        : m_style(const_cast<QStyle*>(style))
        , m_pixmap(pixmap)
        , m_widget(const_cast<QWidget*>(widget))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("deferred"); }
    QIconEngine* clone() const override
    {
        auto* copy = new DeferredIconEngine(m_style, m_pixmap, m_widget);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    const QIcon& icon()
    {
        if (!m_icon) {
            QStyle* style = m_style ? m_style.data() : QApplication::style();
            m_icon = style->standardIcon(m_pixmap, nullptr, m_widget);
        }
        return *m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_pixmap;
    QPointer<QWidget> m_widget;
    std::optional<QIcon> m_icon;
};

class ProgramStyle final : public QProxyStyle
{
public:
    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const override
    {
        if (pixmap == SP_ToolBarHorizontalExtensionButton && !option)
            return QIcon(new DeferredIconEngine(baseStyle(), pixmap, widget));
        return QProxyStyle::standardIcon(pixmap, option, widget);
    }
};

} // namespace

void returnStartupMemory()
{
    ::malloc_trim(0);
}

void useProgramFont(const QFont& font)
{
    // A new style sets the fonts of the classes afresh: it comes first.
    QApplication::setStyle(new ProgramStyle);
    // Everything outside the main window is a window of its own, which takes
    // the application's font for its class (once polished, before it shows),
    // not its parent's. Setting the application's font forgets the fonts of
    // the classes, so it comes next.
    const char* const windowClasses[] = {"QDialog", "QMenu", "QTipLabel", "DownloadProgressWindow", "QWhatsThat"};
    QList<QFont> classFonts;
    for (const char* windowClass : windowClasses)
        classFonts.append(QApplication::font(windowClass));
    QApplication::setFont(font);
    for (qsizetype i = 0; i < classFonts.size(); ++i)
        QApplication::setFont(classFonts.at(i), windowClasses[i]);
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    if (report(
            QApplication::activeWindow(), [&] { handled = QApplication::notify(receiver, event); },
            FailureCost::EndsProgram))
        return handled;
    endProgram(1);
    return false;
}

bool reportFailures(QWidget* parent, const std::function<void()>& action)
{
    return report(parent, action, FailureCost::Shown);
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
    ending = true;
    endActions.removeIf([](const EndAction& end) { return end.context.isNull(); });
    const QList<EndAction> actions = endActions;
    for (const EndAction& end : actions) {
        if (end.context)
            end.action();
    }
    QApplication::closeAllWindows();
    // A window that refuses to close is still hidden: the program is ending.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    QCoreApplication::exit(status);
}

bool programIsEnding()
{
    return ending;
}

void whenProgramEnds(QObject* context, std::function<void()> action)
{
    endActions.removeIf([](const EndAction& end) { return end.context.isNull(); });
    endActions.append(EndAction{context, std::move(action)});
}

void setEndProgramHook(std::function<void(int)> hook)
{
    endProgramHook = std::move(hook);
}

void endProgramOnTerminationSignals()
{
    if (signalPipe[0] >= 0 || !QCoreApplication::instance())
        return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char number = 0;
        int signal = 0;
        while (::read(signalPipe[0], &number, 1) == 1)
            signal = number;
        if (signal != 0)
            endProgram(128 + signal);
    });
    struct sigaction action
    {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

int runGuarded(const std::function<void()>& startUp)
{
    pendingExitStatus.reset();
    ending = false;
    if (!report(QApplication::activeWindow(), startUp, FailureCost::EndsProgram))
        return 1;
    if (pendingExitStatus)
        return *pendingExitStatus;
    return QApplication::exec();
}
