#pragma once

#include <QString>

#include <memory>
#include <utility>
#include <vector>

// The result list's lines for one view of the catalogue: line k is the
// heading, " - " and the subheading of the view's entry k + 1. The lines of
// every entry are made once when the catalogue is loaded; a ResultLines only
// records which of them the view shows, so handing ten thousand lines to the
// list copies no text.
class ResultLines final
{
public:
    ResultLines() = default;
    ResultLines(std::shared_ptr<const std::vector<QString>> lines, std::vector<qint16> shown)
        : m_lines(std::move(lines))
        , m_shown(std::move(shown))
    {
    }

    int size() const { return static_cast<int>(m_shown.size()); }
    bool isEmpty() const { return m_shown.empty(); }
    const QString& at(int index) const { return (*m_lines)[m_shown[index]]; }

private:
    std::shared_ptr<const std::vector<QString>> m_lines;
    std::vector<qint16> m_shown;
};
