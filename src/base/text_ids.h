#pragma once

// Dense ids for texts: each distinct text gets the next id, 0, 1, 2 … For one-shot builds over
// hundreds of thousands of keys (families, aliases, item ids), where QHash's hash of every
// look-up and its rehashes while growing cost more than the work itself. Open addressing over
// a cheap hash of the UTF-16 units, seeded per process; the ids follow first appearance, so no
// result depends on the hash.

#include "base/text_arena.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace zelv {

class TextIds {
public:
    // Room for about this many texts before the table grows.
    explicit TextIds(qsizetype expected = 0);

    // The text's id, a new one when the text is new.
    int intern(const QString& text);
    // The same, copying the text only when it is new: for texts written into a reused buffer.
    int intern(QStringView text);
    // The text's id, or -1.
    int find(QStringView text) const;

    const QString& text(int id) const { return m_texts.at(id); }
    int size() const { return int(m_texts.size()); }

private:
    uint32_t slotOf(QStringView text, uint64_t hash) const;
    template <typename Text> int internText(const Text& text);
    void grow();

    QList<QString> m_texts;
    // The copies of new texts that came as views: a build interns tens of thousands of them,
    // and a heap block each cost more than the copy.
    TextArena m_copies;
    std::vector<uint64_t> m_hashes; // per id
    // The hash's upper half over id + 1 (0 when free): most probes end without touching a text.
    std::vector<uint64_t> m_slots;
    uint64_t m_mask = 0;
};

} // namespace zelv
