// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/ImageBox.h"

#include <QMouseEvent>

// Turns presses and releases of any mouse button into signals, accepting each so parents don't
// receive it.
ImageBox::ImageBox(QWidget* parent)
    : QLabel(parent)
{
}

void ImageBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT MouseDown();
}

void ImageBox::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT MouseUp();
}
