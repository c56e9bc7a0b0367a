// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// An image box: shows a picture, and tells when a mouse button goes down and
// comes up over it. What can be pressed is a button to the keyboard (Tab
// reaches it, Space presses it) and to a screen reader (its Press action).
class ImageBox final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageBox)

public:
    explicit ImageBox(QWidget* parent = nullptr);
    ~ImageBox() override = default;

Q_SIGNALS:
    void MouseDown();
    void MouseUp();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
