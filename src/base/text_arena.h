#pragma once

// Many short texts made in a row (a playlist's fields, a plan's columns), each an ordinary
// QString but written into a shared block instead of an allocation of its own: a heap block per
// text costs its header and the allocator's rounding, about as much again as a short text, and
// a malloc and a free each. The texts share their block's count, so a block is freed with the
// last text in it; a text that is changed is copied out first, as any shared QString is.
//
// One thread makes the texts; the texts themselves go anywhere, like any QString. Keep an arena
// for texts that live and die together (rows of one load): one text kept longer keeps its
// whole block.

#include <QString>
#include <QStringView>

namespace zelv {

class TextArena {
public:
    // Each block holds this many UTF-16 units (about 8 KiB); a longer text gets its own.
    static constexpr qsizetype kBlockUnits = 4080;

    TextArena() = default;
    ~TextArena();
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    // Room for a text of up to `units` units; finish() makes the text of the first `size`.
    char16_t* room(qsizetype units);
    QString finish(qsizetype size);

    QString copy(QStringView text);
    QString fromLatin1(const char* bytes, qsizetype size);
    // Bytes already checked to be UTF-8 (QByteArrayView::isValidUtf8), read as fromUtf8 reads
    // them; other bytes go through fromUtf8 itself.
    QString fromValidUtf8(const char* bytes, qsizetype size);

private:
    void release();

    // The arena's own hold on its block and one for each text it may still make from it.
    static constexpr int kHoldsPerBlock = int(kBlockUnits / 2) + 1;

    QArrayData* m_block = nullptr;
    int m_holds = 0; // of the block's count, those the arena holds
    char16_t* m_at = nullptr;
    qsizetype m_left = 0;
    QString m_own; // a text too long for a block
    bool m_ownRoom = false;
};

} // namespace zelv
