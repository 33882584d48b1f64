#include "storage/live/live_search_rank.h"

#include "base/text.h"

#include <algorithm>

namespace zelv {

LiveSearchPhrases::LiveSearchPhrases(const QStringList& phrases) {
    for (const QString& p : phrases)
        m_phrases.push_back(p.toStdString());
}

void LiveSearchPhrases::noteToken(std::string_view token, std::vector<double>& freq) const {
    for (size_t i = 0; i < m_phrases.size(); ++i)
        if (token.starts_with(m_phrases[i])) freq[i] += 1.0;
}

bool LiveSearchPhrases::countRow(const std::array<std::string_view, kColumns>& columns,
                                 const std::vector<int>& sizes, std::vector<double>& freq) const {
    freq.assign(m_phrases.size(), 0.0);
    std::string token;
    for (int c = 0; c < kColumns; ++c) {
        const std::string_view text = columns[size_t(c)];
        int count = 0;
        const bool ascii = std::all_of(text.begin(), text.end(), [](char ch) { return uchar(ch) < 0x80; });
        if (ascii) {
            // The folding of the ASCII characters, without a conversion to UTF-16.
            token.clear();
            for (const char ch : text) {
                const char32_t cp = char32_t(uchar(ch));
                if (text::isSearchTokenChar(cp)) {
                    token.push_back(char(text::foldSearchChar(cp)));
                    continue;
                }
                if (!token.empty()) {
                    noteToken(token, freq);
                    ++count;
                    token.clear();
                }
            }
            if (!token.empty()) {
                noteToken(token, freq);
                ++count;
            }
        } else {
            const QStringList tokens =
                text::searchTokens(QString::fromUtf8(text.data(), qsizetype(text.size())));
            for (const QString& t : tokens) {
                const QByteArray utf8 = t.toUtf8();
                noteToken(std::string_view(utf8.constData(), size_t(utf8.size())), freq);
            }
            count = int(tokens.size());
        }
        if (size_t(c) >= sizes.size() || sizes[size_t(c)] != count) return false;
    }
    return true;
}

} // namespace zelv
