#pragma once

// The full-text figures of one channel row as the index holds them, read from the row's own
// columns: for each phrase of a search (a folded word that tokens must start with), how many
// of the row's tokens start with it. The row's token count per column must equal its docsize
// sizes, so a row whose text would read differently from the index is never ranked this way.
// Pure; safe on any thread.

#include "base/text_arena.h"
#include "storage/live/live_channel_db_rows.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelv {

// A listing's ranking terms, stored beside it so that a search's tiers are ranked from the
// listing index alone: "1" or "0" (its channel is adult or not), then each token of the
// channel's full-text columns, folded, after a space. None when a column holds text beyond
// ASCII: the index's tokenizer may read that differently, so such a listing is ranked from its
// channel's columns and docsize sizes.
std::optional<QString> liveRankTerms(const LiveChannelRow& row);
// The same, made in the arena.
std::optional<QString> liveRankTermsIn(TextArena& arena, const LiveChannelRow& row);

class LiveSearchPhrases {
public:
    // The columns of live_fts, in its order.
    static constexpr int kColumns = 5;

    explicit LiveSearchPhrases(const QStringList& phrases);
    qsizetype size() const { return qsizetype(m_phrases.size()); }

    // Counts into freq (one per phrase) the tokens of the columns (UTF-8) that start with each
    // phrase; false when a column's token count differs from sizes.
    bool countRow(const std::array<std::string_view, kColumns>& columns, const std::vector<int>& sizes,
                  std::vector<double>& freq) const;

    // Counts into freq (one per phrase) the stored terms (the tokens of liveRankTerms, after its
    // flag) that start with each phrase; answers their number.
    int countTerms(std::string_view terms, std::vector<double>& freq) const;

private:
    void noteToken(std::string_view token, std::vector<double>& freq) const;

    std::vector<std::string> m_phrases; // UTF-8
};

} // namespace zelv
