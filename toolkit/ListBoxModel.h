// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QString>

#include <functional>

// The lines of a ListBox. A whole list is given as a count and a function
// that makes line i, so the view asks only for the lines it shows.
class ListBoxModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListBoxModel)

public:
    using LineAt = std::function<QString(int)>;

    explicit ListBoxModel(QObject* parent = nullptr);
    ~ListBoxModel() override = default;

    void setLines(int count, LineAt lineAt);
    QString line(int row) const;

    // The list lays out every row on each refill; an index made without the
    // base class's round of virtual row and column counts keeps that cheap.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int m_count = 0;
    LineAt m_lineAt;
};
