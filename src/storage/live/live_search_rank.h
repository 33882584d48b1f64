#pragma once

// The full-text figures of one channel row as the index holds them, read from the row's own
// columns: for each phrase of a search (a folded word that tokens must start with), how many
// of the row's tokens start with it. The row's token count per column must equal its docsize
// sizes, so a row whose text would read differently from the index is never ranked this way.
// Pure; safe on any thread.

#include <QString>
#include <QStringList>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zelv {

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

private:
    void noteToken(std::string_view token, std::vector<double>& freq) const;

    std::vector<std::string> m_phrases; // UTF-8
};

} // namespace zelv
