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

    // For a three-byte gram, where it first stands in each of its entries,
    // counted from the entry's start and parallel to entries(gram); kFar
    // where that lies too far in to be kept.
    static constexpr quint16 kFar = 0xFFFF;
    std::span<const quint16> firstPositions(std::string_view gram) const;

private:
    using List = std::vector<qint16>;
    static constexpr quint32 kNoGram = 0;

    // A slot of the three-byte table: the run, its list, and the last entry
    // added to that list, kept together so that a repeat within one entry is
    // told without touching the list.
    struct Slot
    {
        quint32 key = kNoGram;
        quint32 list = 0;
        qint32 lastEntry = -1;
    };

    std::size_t slotOf(quint32 key) const;
    const Slot* findTriple(std::string_view gram) const;
    void addTriple(quint32 key, qint16 entry, std::size_t offset);
    void grow();

    // Runs of one and two bytes index their lists directly; three-byte runs
    // go through an open-addressing table from the run to its list.
    std::vector<List> m_single;
    std::vector<List> m_double;
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
    std::vector<List> m_triple;
    std::vector<std::vector<quint16>> m_tripleFirst;
};
