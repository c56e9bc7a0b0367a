// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/PlainLabel.h"

#include <QLabel>

// Builds a QLabel owned by parent, fixing the format as plain text before any text is set.
QLabel* plainLabel(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}
