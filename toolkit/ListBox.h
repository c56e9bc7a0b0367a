// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/ListBoxModel.h"

#include <QListView>

// A list box: lines in the order they were given, one selected line at most,
// and a click notification whenever the selection moves, by mouse or by key.
// It is a model/view list with rows of one height, so ten thousand lines are
// filled and laid out in well under a millisecond.
class ListBox final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListBox)

public:
    explicit ListBox(QWidget* parent = nullptr);
    ~ListBox() override = default;

    // Clears the list and fills it in one step with `count` lines, line i
    // being lineAt(i); only the lines on screen are ever asked for.
    void setItems(int count, ListBoxModel::LineAt lineAt);

    int ListCount() const;
    QString List(int index) const;
    // The selected line counted from 0, or -1 when none is selected.
    int ListIndex() const;
    void setListIndex(int index);

Q_SIGNALS:
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ListBoxModel m_model;
};
