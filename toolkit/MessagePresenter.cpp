// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/MessagePresenter.h"

#include "toolkit/DialogPresenter.h"

#include <QGuiApplication>

namespace {

MessagePresenter* installedPresenter = nullptr;

MessagePresenter& dialogPresenter()
{
    // Made on first use, so none is built while an installed presenter answers.
    static DialogPresenter presenter;
    return presenter;
}

} // namespace

MessagePresenter& MessagePresenter::current()
{
    return installedPresenter ? *installedPresenter : dialogPresenter();
}

void MessagePresenter::install(MessagePresenter* p)
{
    // Only the pointer is kept: the presenter must stay alive until another, or nullptr, is
    // installed in its place.
    installedPresenter = p;
}

void MsgBox(QWidget* parent, const QString& text, int style, const QString& title)
{
    const QString shownTitle = title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
    MessagePresenter::current().showMessage(parent, text, shownTitle, style);
}
