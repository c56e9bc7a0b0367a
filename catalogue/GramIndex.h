#pragma once

#include <QtGlobal>

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

// For every run of one, two or three bytes that occurs inside a field, the
// entries that hold it. A needle of up to three bytes is answered by its own
// list; a longer one need only be checked in the entries on the shortest list
// of its three-byte runs.
class GramIndex final
{
public:
    // `text` holds the entries' fields, each ended by a NUL; entry i occupies
    // [starts[i], starts[i + 1]).
    void build(std::string_view text, std::span<const std::size_t> starts);

    // The entries (from 0, ascending) that hold `gram`, one to three bytes long.
    std::span<const qint16> entries(std::string_view gram) const;

private:
    using List = std::vector<qint16>;
    static constexpr quint32 kNoGram = 0;

    static void add(List& list, qint16 entry);
    std::size_t slotOf(quint32 key) const;
    List& trigram(quint32 key);
    void grow();

    // Runs of one and two bytes index their lists directly; three-byte runs
    // go through an open-addressing table from the run to its list.
    std::vector<List> m_single;
    std::vector<List> m_double;
    std::vector<quint32> m_keys;
    std::vector<quint32> m_lists;
    std::size_t m_used = 0;
    std::vector<List> m_triple;
};
