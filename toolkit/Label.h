#pragma once

#include <QLabel>

// A label, as the windows use it for text and for links: a Click when the left
// button is released over it, a MouseMove for every move of the mouse over
// it, and an underline that can be switched on and off.
class Label final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Label)

public:
    explicit Label(const QString& text, QWidget* parent = nullptr);
    ~Label() override = default;

    void setUnderline(bool underline);

Q_SIGNALS:
    void Click();
    void MouseMove();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
