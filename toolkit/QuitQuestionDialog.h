// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/MessagePresenter.h"

#include <QDialog>

// Asked when the user quits with downloads not over: Resume Later keeps them
// for the next start, Cancel Downloads removes them, Don't Quit stays.
class QuitQuestionDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitQuestionDialog)

public:
    explicit QuitQuestionDialog(int unfinished, QWidget* parent = nullptr);
    ~QuitQuestionDialog() override = default;

    // Don't Quit until a button says otherwise, so Escape and the window's
    // close button stay in the program.
    QuitAnswer answer() const { return m_answer; }

private:
    QuitAnswer m_answer = QuitAnswer::DontQuit;
};
