// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/EntryTexts.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

// The result list's lines for one view of the catalogue: line k is the
// heading, " - " and the subheading of the view's entry k + 1. It records
// only which entries the view shows; a line is made from the catalogue's
// texts when it is asked for, so handing ten thousand lines to the list
// copies no text and the list makes only the lines on screen.
class ResultLines final
{
public:
    ResultLines() = default;
    ResultLines(std::shared_ptr<const EntryTexts> texts, std::vector<qint16> shown)
        : m_texts(std::move(texts))
        , m_shown(std::move(shown))
    {
    }

    int size() const { return static_cast<int>(m_shown.size()); }
    QString at(int index) const { return m_texts->line(m_shown[index] - 1); }

private:
    std::shared_ptr<const EntryTexts> m_texts;
    std::vector<qint16> m_shown; // catalogue slots, from 1
};
