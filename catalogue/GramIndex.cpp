#include "catalogue/GramIndex.h"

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

void GramIndex::add(List& list, qint16 entry)
{
    // Entries are added in order, so a repeat of the run in the same entry is
    // always the last one on its list.
    if (list.empty() || list.back() != entry)
        list.push_back(entry);
}

std::size_t GramIndex::slotOf(quint32 key) const
{
    const std::size_t mask = m_keys.size() - 1;
    std::size_t slot = (key * 0x9E3779B1u) & mask;
    while (m_keys[slot] != kNoGram && m_keys[slot] != key)
        slot = (slot + 1) & mask;
    return slot;
}

void GramIndex::grow()
{
    std::vector<quint32> keys = std::move(m_keys);
    std::vector<quint32> lists = std::move(m_lists);
    m_keys.assign(keys.size() * 2, kNoGram);
    m_lists.assign(keys.size() * 2, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == kNoGram)
            continue;
        const std::size_t slot = slotOf(keys[i]);
        m_keys[slot] = keys[i];
        m_lists[slot] = lists[i];
    }
}

GramIndex::List& GramIndex::trigram(quint32 key)
{
    std::size_t slot = slotOf(key);
    if (m_keys[slot] == kNoGram) {
        if (2 * (m_used + 1) > m_keys.size()) {
            grow();
            slot = slotOf(key);
        }
        m_keys[slot] = key;
        m_lists[slot] = static_cast<quint32>(m_triple.size());
        m_triple.emplace_back();
        ++m_used;
    }
    return m_triple[m_lists[slot]];
}

void GramIndex::build(std::string_view text, std::span<const std::size_t> starts)
{
    m_single.assign(256, {});
    m_double.assign(256 * 256, {});
    m_keys.assign(kInitialSlots, kNoGram);
    m_lists.assign(kInitialSlots, 0);
    m_used = 0;
    m_triple.clear();

    for (std::size_t entry = 0; entry + 1 < starts.size(); ++entry) {
        const auto id = static_cast<qint16>(entry);
        const std::size_t end = starts[entry + 1];
        // Runs stop at the NUL that ends each field, and the entry's text ends
        // with one, so looking one and two bytes ahead stays inside it.
        for (std::size_t at = starts[entry]; at < end; ++at) {
            const unsigned a = byteAt(text, at);
            if (a == 0)
                continue;
            add(m_single[a], id);
            const unsigned b = byteAt(text, at + 1);
            if (b == 0)
                continue;
            add(m_double[a | (b << 8)], id);
            const unsigned c = byteAt(text, at + 2);
            if (c != 0)
                add(trigram(tripleKey(a, b, c)), id);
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
        const quint32 key = tripleKey(byteAt(gram, 0), byteAt(gram, 1), byteAt(gram, 2));
        const std::size_t slot = slotOf(key);
        if (m_keys[slot] != key)
            return {};
        return m_triple[m_lists[slot]];
    }
    default:
        return {};
    }
}
