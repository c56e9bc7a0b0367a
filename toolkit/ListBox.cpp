// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/ListBox.h"

#include <QKeyEvent>

ListBox::ListBox(QWidget* parent)
    : QListView(parent)
{
    setModel(&m_model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    // Refilling the list resets the selection quietly; only a line selected
    // by the user or the program afterwards is a click.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& selected) {
        if (selected.isEmpty())
            return;
        // A screen reader selects a line without making it the current one;
        // the current line follows, so ListIndex and the arrow keys agree
        // with what is selected.
        const QModelIndex line = selected.indexes().constFirst();
        if (selectionModel()->currentIndex() != line)
            selectionModel()->setCurrentIndex(line, QItemSelectionModel::NoUpdate);
        Q_EMIT Click();
    });
}

void ListBox::setItems(int count, ListBoxModel::LineAt lineAt)
{
    m_model.setLines(count, std::move(lineAt));
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    // Focus alone marks the first line without selecting it; the first Down
    // then selects that line instead of passing over it.
    const QModelIndex current = currentIndex();
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && current.isValid()
        && !selectionModel()->isSelected(current)) {
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

int ListBox::ListCount() const
{
    return m_model.rowCount();
}

QString ListBox::List(int index) const
{
    return m_model.line(index);
}

int ListBox::ListIndex() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

void ListBox::setListIndex(int index)
{
    if (index < 0 || index >= m_model.rowCount()) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
        return;
    }
    setCurrentIndex(m_model.index(index));
}
