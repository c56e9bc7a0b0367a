// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ModalWindows.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

// Polls every 5 ms from within the event loop that a modal window runs inside show(). A window
// that refuses to close is inspected and counted again at the next poll.
int showModal(const std::function<void()>& show, const std::function<void(QWidget*)>& inspect)
{
    int opened = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (QWidget* window = QApplication::activeModalWidget()) {
            ++opened;
            if (inspect)
                inspect(window);
            window->close();
        }
    });
    poll.start();
    show();
    return opened;
}
