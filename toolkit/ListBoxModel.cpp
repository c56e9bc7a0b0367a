// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/ListBoxModel.h"

ListBoxModel::ListBoxModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void ListBoxModel::setLines(int count, LineAt lineAt)
{
    // Both members change inside the reset, so an attached view drops its old indexes before it
    // asks for new lines.
    beginResetModel();
    // A negative count or an empty function gives an empty list, so line() can call m_lineAt for a
    // row in range. The function is tested here, before it is moved from.
    m_count = lineAt ? qMax(0, count) : 0;
    m_lineAt = std::move(lineAt);
    endResetModel();
}

QString ListBoxModel::line(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    return m_lineAt(row);
}

QModelIndex ListBoxModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= rowCount())
        return QModelIndex();
    return createIndex(row, column);
}

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    // Rows exist only under the invisible root; a line has no children.
    return parent.isValid() ? 0 : m_count;
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QVariant();
    return line(index.row());
}
