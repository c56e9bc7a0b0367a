/*
 * Maps runs of one, two or three bytes to the ascending numbers of the entries that hold them.
 * One- and two-byte runs index plain arrays directly; three-byte runs go through an open-addressed
 * hash table whose slots name a list. build() fills everything in one pass over the text, and
 * lookups before it return nothing. The spans handed out point into the index's own lists, so
 * another build() invalidates them.
 */
#include "catalogue/GramIndex.h"

#include <algorithm>

namespace {

constexpr std::size_t kInitialSlots = std::size_t(1) << 16;

unsigned byteAt(std::string_view text, std::size_t at)
{
    return static_cast<unsigned char>(text[at]);
}

// A three-byte run as a number: never 0 inside a field, which holds no NUL.
quint32 tripleKey(unsigned a, unsigned b, unsigned c)
{
    return a | (b << 8) | (c << 16);
}

} // namespace

// Probes linearly from the key's hash; the mask works only while the slot count is a power of two.
// Returns the key's slot or the free one where it belongs, and is sure to end because addTriple
// keeps at least half the slots free.
std::size_t GramIndex::slotOf(quint32 key) const
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = (key * 0x9E3779B1u) & mask;
    while (m_slots[slot].key != kNoGram && m_slots[slot].key != key)
        slot = (slot + 1) & mask;
    return slot;
}

// Keys are placed again because their home slot depends on the mask. List numbers travel with the
// slots, so the lists stay put.
void GramIndex::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(old.size() * 2, Slot{});
    for (const Slot& slot : old) {
        if (slot.key != kNoGram)
            m_slots[slotOf(slot.key)] = slot;
    }
}

void GramIndex::addTriple(quint32 key, qint16 entry, std::size_t offset)
{
    std::size_t slot = slotOf(key);
    if (m_slots[slot].key == kNoGram) {
        // With 65536 slots, the 32769th key makes 2 * 32769 exceed the size; the table doubles and
        // the slot found before is stale.
        if (2 * (m_used + 1) > m_slots.size()) {
            grow();
            slot = slotOf(key);
        }
        m_slots[slot] = {key, static_cast<quint32>(m_triple.size()), -1};
        m_triple.emplace_back();
        m_tripleFirst.emplace_back();
        ++m_used;
    }
    Slot& found = m_slots[slot];
    // Entries arrive in ascending order, so comparing with the last one keeps the list sorted and
    // free of repeats. The offset stored is thus the entry's first, capped at kFar.
    if (found.lastEntry != entry) {
        found.lastEntry = entry;
        m_triple[found.list].push_back(entry);
        m_tripleFirst[found.list].push_back(static_cast<quint16>(std::min<std::size_t>(offset, kFar)));
    }
}

void GramIndex::build(std::string_view text, std::span<const std::size_t> starts)
{
    m_single.assign(256, {});
    m_double.assign(256 * 256, {});
    m_slots.assign(kInitialSlots, Slot{});
    m_used = 0;
    m_triple.clear();
    m_tripleFirst.clear();
    // The last entry added to each one- and two-byte list: most runs repeat
    // within an entry, and this says so without touching the list.
    std::vector<qint16> lastSingle(m_single.size(), -1);
    std::vector<qint16> lastDouble(m_double.size(), -1);

    for (std::size_t entry = 0; entry + 1 < starts.size(); ++entry) {
        const auto id = static_cast<qint16>(entry);
        const std::size_t start = starts[entry];
        const std::size_t end = starts[entry + 1];
        // Runs stop at the NUL that ends each field, and the entry's text ends
        // with one, so looking one and two bytes ahead stays inside it.
        for (std::size_t at = start; at < end; ++at) {
            const unsigned a = byteAt(text, at);
            if (a == 0)
                continue;
            if (lastSingle[a] != id) {
                lastSingle[a] = id;
                m_single[a].push_back(id);
            }
            const unsigned b = byteAt(text, at + 1);
            if (b == 0)
                continue;
            const unsigned pair = a | (b << 8);
            if (lastDouble[pair] != id) {
                lastDouble[pair] = id;
                m_double[pair].push_back(id);
            }
            const unsigned c = byteAt(text, at + 2);
            if (c != 0)
                addTriple(tripleKey(a, b, c), id, at - start);
        }
    }
}

std::span<const qint16> GramIndex::entries(std::string_view gram) const
{
    if (m_single.empty())
        return {};
    switch (gram.size()) {
    case 1:
        return m_single[byteAt(gram, 0)];
    case 2:
        return m_double[byteAt(gram, 0) | (byteAt(gram, 1) << 8)];
    case 3: {
        const Slot* slot = findTriple(gram);
        return slot ? std::span<const qint16>(m_triple[slot->list]) : std::span<const qint16>();
    }
    // Other lengths have no list, so an empty result here does not mean that no entry holds the
    // text.
    default:
        return {};
    }
}

const GramIndex::Slot* GramIndex::findTriple(std::string_view gram) const
{
    if (gram.size() != 3 || m_slots.empty())
        return nullptr;
    const quint32 key = tripleKey(byteAt(gram, 0), byteAt(gram, 1), byteAt(gram, 2));
    const Slot& slot = m_slots[slotOf(key)];
    return slot.key == key ? &slot : nullptr;
}

// Element i belongs to element i of entries() for the same three-byte gram.
std::span<const quint16> GramIndex::firstPositions(std::string_view gram) const
{
    const Slot* slot = findTriple(gram);
    return slot ? std::span<const quint16>(m_tripleFirst[slot->list]) : std::span<const quint16>();
}
