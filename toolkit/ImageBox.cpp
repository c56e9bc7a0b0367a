// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/ImageBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// A label that acts as a push button, reporting a press as MouseDown and its end as MouseUp. The
// mouse, the Space key and a screen reader's press action all lead to that same pair of signals,
// so a listener need not know which was used. The accessible interface here is handed out by a
// factory that the first box constructed installs.
class ImageBoxAccessible final : public QAccessibleWidget
{
public:
    explicit ImageBoxAccessible(ImageBox* box)
        : QAccessibleWidget(box, QAccessible::Button)
    {
    }

    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }

    void doAction(const QString& actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        auto* box = static_cast<ImageBox*>(widget());
        // A press action has no duration, so both signals go out back to back.
        Q_EMIT box->MouseDown();
        Q_EMIT box->MouseUp();
    }

    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        if (actionName == pressAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }
};

QAccessibleInterface* imageBoxAccessibleFactory(const QString& className, QObject* object)
{
    // Qt asks with the name of each class up the inheritance chain; null lets it look further.
    if (className != QLatin1StringView(ImageBox::staticMetaObject.className()))
        return nullptr;
    auto* box = qobject_cast<ImageBox*>(object);
    return box ? new ImageBoxAccessible(box) : nullptr;
}

} // namespace

ImageBox::ImageBox(QWidget* parent)
    : QLabel(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(imageBoxAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // A plain label takes no focus, and without it the Space key would never arrive here.
    setFocusPolicy(Qt::StrongFocus);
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

void ImageBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        QLabel::keyPressEvent(event);
        return;
    }
    // A held key repeats; the button goes down once, as under the mouse.
    event->accept();
    if (!event->isAutoRepeat())
        Q_EMIT MouseDown();
}

void ImageBox::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        QLabel::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Auto-repeat can send releases while the key is still down; skipping them leaves one MouseUp,
    // at the real release.
    if (!event->isAutoRepeat())
        Q_EMIT MouseUp();
}
