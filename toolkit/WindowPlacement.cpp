// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

// Places a window by its frame rectangle, borders included, and passes the resulting top-left
// corner to move(), which counts the frame too; the size stays as it is. centreOver and centreAt
// share one clamping helper and differ in the screen they clamp to. keepNormalState handles the
// window's state instead of its place.
void centreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

namespace {

void moveCentre(QWidget* window, QPoint centre, const QScreen* screen)
{
    QRect frame = window->frameGeometry();
    frame.moveCenter(centre);
    if (screen) {
        const QRect room = screen->availableGeometry();
        // With room from 0 to 1919 and a frame 400 wide, the largest left is 1919 - 400 + 1 =
        // 1520, so a wish for 1700 becomes 1520. The outer max wins when the frame is wider than
        // the room, keeping its left edge on screen.
        frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() - frame.width() + 1)));
        frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() - frame.height() + 1)));
    }
    window->move(frame.topLeft());
}

} // namespace

void centreOver(QWidget* window, const QWidget* over)
{
    moveCentre(window, over->frameGeometry().center(), over->screen());
}

void centreAt(QWidget* window, QPoint centre)
{
    moveCentre(window, centre, window->screen());
}

void keepNormalState(QWidget* window)
{
    constexpr Qt::WindowStates kLarger = Qt::WindowMaximized | Qt::WindowFullScreen;
    // setWindowState sends another change event, so a caller in changeEvent arrives here again;
    // this test ends that second pass.
    if (!(window->windowState() & kLarger))
        return;
    window->setWindowState(window->windowState() & ~kLarger);
    if (window->isVisible() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        window->hide();
        window->show();
    }
}
