#include "toolkit/ListBox.h"

ListBox::ListBox(QWidget* parent)
    : QListView(parent)
{
    setModel(&m_model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    // Refilling the list resets the selection quietly; only a move made by
    // the user or the program afterwards is a click.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            Q_EMIT Click();
    });
}

void ListBox::Clear()
{
    m_model.setStringList({});
}

void ListBox::AddItem(const QString& line)
{
    const int row = m_model.rowCount();
    m_model.insertRows(row, 1);
    m_model.setData(m_model.index(row), line);
}

void ListBox::setItems(QStringList lines)
{
    m_model.setStringList(std::move(lines));
}

int ListBox::ListCount() const
{
    return m_model.rowCount();
}

QString ListBox::List(int index) const
{
    return m_model.data(m_model.index(index), Qt::DisplayRole).toString();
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
