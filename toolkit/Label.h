// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCursor>
#include <QLabel>

#include <functional>

class QAccessibleInterface;

// A label, as the windows use it for text and for links: a Click when the left
// button is released over it, a MouseMove for every move of the mouse over
// it, an underline that can be switched on and off, and a mouse pointer of
// its own that is made only when the mouse first comes over it.
//
// A label made a link is also reached with Tab, draws a focus frame around
// its text while it has the focus, takes Enter and Space as a click, and is
// presented to assistive technology as a link whose press action clicks it.
// It draws its text as any label does until it first takes the focus or is
// given a new text: only then does Qt make the text document it keeps for a
// label that can take the focus.
class Label final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Label)

public:
    explicit Label(const QString& text, QWidget* parent = nullptr);
    ~Label() override = default;

    void setUnderline(bool underline);
    // The pointer shown over the label; `make` runs on the first visit.
    void setPointerOnFirstVisit(std::function<QCursor()> make);

    // Set before the label is first shown.
    void setLink(bool link);
    bool isLink() const { return m_link; }
    // What a click does: raises Click.
    void activate();

Q_SIGNALS:
    void Click();
    void MouseMove();

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QAccessibleInterface* accessibleFactory(const QString& className, QObject* object);

    std::function<QCursor()> m_makePointer;
    bool m_link = false;
    bool m_accessibleMade = false;
};
