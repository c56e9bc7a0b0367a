// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/DisplayStart.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

QString xDisplayPhrase(const QString& display)
{
    if (display.isEmpty())
        return QStringLiteral("an X display (DISPLAY is not set)");
    return QStringLiteral("the X display \"%1\"").arg(display);
}

QString waylandDisplayPhrase(const QString& display)
{
    // The compositor's socket a Wayland client looks for when none is named.
    if (display.isEmpty())
        return QStringLiteral("the Wayland display \"wayland-0\" (WAYLAND_DISPLAY is not set)");
    return QStringLiteral("the Wayland display \"%1\"").arg(display);
}

// While the display is being opened, standard error goes to this file, so
// that what Qt and the window system's libraries print of a failed attempt
// (some write to it directly) is dropped, and passed on after a good one.
int capturedErrors = -1;
int realStandardError = -1;
QByteArray noDisplayLine;
QtMessageHandler previousHandler = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Qt reports a platform it could not start as a fatal message and aborts
    // right after it; ending here first leaves only the program's own line.
    if (type == QtFatalMsg) {
        if (realStandardError >= 0)
            ::dup2(realStandardError, STDERR_FILENO);
        std::fputs(noDisplayLine.constData(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    previousHandler(type, context, text);
}

void captureStandardError()
{
    // Where a warning is made fatal to debug it, Qt aborts with no fatal
    // message first: what it said must not be left in the file.
    if (qEnvironmentVariableIsSet("QT_FATAL_WARNINGS") || qEnvironmentVariableIsSet("QT_FATAL_CRITICALS"))
        return;
    std::fflush(stderr);
    capturedErrors = ::memfd_create("display-start-errors", MFD_CLOEXEC);
    realStandardError = capturedErrors >= 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    if (realStandardError < 0 || ::dup2(capturedErrors, STDERR_FILENO) < 0) {
        if (realStandardError >= 0)
            ::close(realStandardError);
        if (capturedErrors >= 0)
            ::close(capturedErrors);
        capturedErrors = realStandardError = -1;
    }
}

void releaseStandardError()
{
    if (capturedErrors < 0)
        return;
    std::fflush(stderr);
    ::dup2(realStandardError, STDERR_FILENO);
    ::close(realStandardError);
    char buffer[4096];
    ::lseek(capturedErrors, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(capturedErrors, buffer, sizeof buffer)) > 0;)
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, buffer, static_cast<size_t>(got));
    ::close(capturedErrors);
    capturedErrors = realStandardError = -1;
}

} // namespace

DisplayRequest DisplayRequest::of(const QString& platformOption, const QString& displayOption)
{
    DisplayRequest request;
    request.platform = platformOption.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platformOption;
    request.x11Display = displayOption.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayOption;
    request.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    request.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    return request;
}

QString noDisplayText(const QString& programName, const DisplayRequest& request)
{
    QStringList tried;
    const QStringList platforms = request.platform.split(u';', Qt::SkipEmptyParts);
    if (platforms.isEmpty()) {
        if (!request.waylandDisplay.isEmpty() || request.sessionType == u"wayland")
            tried.append(waylandDisplayPhrase(request.waylandDisplay));
        tried.append(xDisplayPhrase(request.x11Display));
    }
    for (const QString& entry : platforms) {
        // A platform may carry its own arguments after a colon.
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (name == u"xcb")
            tried.append(xDisplayPhrase(request.x11Display));
        else if (name.startsWith(u"wayland"))
            tried.append(waylandDisplayPhrase(request.waylandDisplay));
        else
            tried.append(QStringLiteral("the window system platform \"%1\"").arg(name));
    }
    tried.removeDuplicates();
    return QStringLiteral("%1: cannot open %2; start it in a desktop session, or set DISPLAY to a running X server "
                          "or WAYLAND_DISPLAY to a running Wayland compositor")
        .arg(programName, tried.join(QStringLiteral(" or ")));
}

void openDisplay(const std::function<void()>& open, const QString& programName, const DisplayRequest& request)
{
    noDisplayLine = (noDisplayText(programName, request) + u'\n').toLocal8Bit();
    captureStandardError();
    previousHandler = qInstallMessageHandler(onMessage);
    const auto restore = qScopeGuard([] {
        qInstallMessageHandler(previousHandler);
        releaseStandardError();
    });
    open();
}
