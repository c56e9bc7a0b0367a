// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/Label.h"

#include <QMouseEvent>

Label::Label(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setMouseTracking(true);
}

void Label::setUnderline(bool underline)
{
    QFont shown = font();
    if (shown.underline() == underline)
        return;
    shown.setUnderline(underline);
    setFont(shown);
}

void Label::setPointerOnFirstVisit(std::function<QCursor()> make)
{
    m_makePointer = std::move(make);
}

void Label::enterEvent(QEnterEvent* event)
{
    if (m_makePointer) {
        setCursor(m_makePointer());
        m_makePointer = nullptr;
    }
    QLabel::enterEvent(event);
}

void Label::mouseMoveEvent(QMouseEvent* event)
{
    // Taken here, so the window's surface behind the label does not see the
    // move as its own.
    event->accept();
    Q_EMIT MouseMove();
}

void Label::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the label before it is let go is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT Click();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
