// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/Label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A link label as a screen reader meets it: its text as its name, and
// pressing it clicks it.
class LinkAccessible final : public QAccessibleWidget
{
public:
    explicit LinkAccessible(Label* label)
        : QAccessibleWidget(label, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction())
            label()->activate();
        else
            QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        if (actionName == pressAction())
            return {QStringLiteral("Return"), QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    Label* label() const { return static_cast<Label*>(widget()); }
};

} // namespace

QAccessibleInterface* Label::accessibleFactory(const QString& className, QObject* object)
{
    if (className != QLatin1StringView(staticMetaObject.className()))
        return nullptr;
    auto* label = qobject_cast<Label*>(object);
    if (!label)
        return nullptr;
    // Whatever is made now, by this factory or by Qt's after it.
    label->m_accessibleMade = true;
    return label->isLink() ? new LinkAccessible(label) : nullptr;
}

Label::Label(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // Before any interface of a label can be made, so that every one made is
    // known (see setLink).
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&Label::accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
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

void Label::setLink(bool link)
{
    m_link = link;
    // An interface made before this (for a screen reader while the label was
    // being built, or for whoever asked) would keep its old role: drop it,
    // so the next query makes the right one. Without a reader, and with none
    // asked for, there is none, and asking would make one for nobody.
    if (m_accessibleMade || QAccessible::isActive()) {
        QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(this);
        if (existing && (existing->role() == QAccessible::Link) != link) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
            m_accessibleMade = false;
        }
    }
    // Tab only: a click on a link starts what it links to, and leaves the
    // focus where the user was typing.
    setFocusPolicy(link ? Qt::TabFocus : Qt::NoFocus);
}

void Label::activate()
{
    Q_EMIT Click();
}

bool Label::event(QEvent* event)
{
    if (event->type() != QEvent::Polish || focusPolicy() == Qt::NoFocus)
        return QLabel::event(event);
    // Polished as a label that cannot take the focus: Qt's label then draws
    // plain text itself, as it does for every other label, and makes its
    // text document (some tens of kilobytes each, and a layout for every
    // frame) only when the focus comes. Made while the window is built, it
    // would cost every start for a link the user may never Tab to.
    const Qt::FocusPolicy policy = focusPolicy();
    setFocusPolicy(Qt::NoFocus);
    const bool taken = QLabel::event(event);
    setFocusPolicy(policy);
    return taken;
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

void Label::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (m_link && !event->isAutoRepeat() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        activate();
        return;
    }
    QLabel::keyPressEvent(event);
}

void Label::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!m_link || !hasFocus())
        return;
    // Around the text, not the whole label: the download link is far wider
    // than most addresses. Dotted in the link's own colour, which is kept
    // readable on the background; some styles' focus frames are faint tints
    // that vanish on a dark one.
    const QRect text = fontMetrics().boundingRect(contentsRect(), int(alignment()), QLabel::text());
    const QRect frame = text.adjusted(-1, 0, 1, 0).intersected(rect()).adjusted(0, 0, -1, -1);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(foregroundRole()), 1, Qt::DotLine));
    painter.drawRect(frame);
}
