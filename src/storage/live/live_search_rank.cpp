/*
 * Turns a channel row into folded tokens and counts how many of them start with each phrase of a
 * search. One path writes the tokens of an ASCII row as a single string, which countTerms later
 * splits at the spaces; the other, countRow, tokenizes the columns themselves and accepts the
 * counts only when the number of tokens per column matches the given sizes. Both paths split ASCII
 * text with asciiTokens, and both counters add up through noteToken.
 */
#include "storage/live/live_search_rank.h"

#include "base/text.h"
#include "base/text_arena.h"

#include <algorithm>

namespace zelv {

namespace {

bool isAscii(std::string_view text) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // as ASCII.
    return std::all_of(text.begin(), text.end(), [](char ch) { return uchar(ch) < 0x80; });
}

// Calls onToken with each token of ASCII text, folded as the index folds it.
template <typename OnToken> int asciiTokens(std::string_view text, std::string& token, OnToken onToken) {
    int count = 0;
    token.clear();
    for (const char ch : text) {
        const char32_t cp = char32_t(uchar(ch));
        if (text::isSearchTokenChar(cp)) {
            token.push_back(char(text::foldSearchChar(cp)));
            continue;
        }
        if (!token.empty()) {
            // The view points into the reused buffer, so onToken must use or copy it before the
            // clear below.
            onToken(std::string_view(token));
            ++count;
            token.clear();
        }
    }
    // Text that ends inside a token has no separator to flush it: "news 24" hands out "news" in
    // the loop and "24" here.
    if (!token.empty()) {
        onToken(std::string_view(token));
        ++count;
    }
    return count;
}

// The terms of the row, its columns already found ASCII, in `out`.
const std::string& rankTermsOf(const LiveChannelRow& row, const QString* const (&columns)[5]) {
    // The buffers stay with the thread: a plan makes the terms of every listing in turn.
    thread_local std::string out, token, latin;
    // A row that is not adult, with "news 24" as its only text, becomes "0 news 24". The caller
    // gets a reference to this buffer, which the next call on the thread overwrites.
    out.assign(1, row.isAdult != 0 ? '1' : '0');
    for (const QString* column : columns) {
        if (!column) continue;
        // One byte per UTF-16 unit loses nothing, because rankColumnsOf let through ASCII only.
        latin.resize(size_t(column->size()));
        const char16_t* units = reinterpret_cast<const char16_t*>(column->constData());
        for (qsizetype i = 0; i < column->size(); ++i)
            latin[size_t(i)] = char(units[i]);
        asciiTokens(std::string_view(latin), token, [](std::string_view t) {
            out.push_back(' ');
            out.append(t);
        });
    }
    return out;
}

// The columns of the row the terms are read from, none when one of them is not ASCII (which
// most listings of an accented playlist settle at their title).
bool rankColumnsOf(const LiveChannelRow& row, const QString* (&columns)[5]) {
    const QString* const all[] = {
        &row.title, row.channelName ? &*row.channelName : nullptr, row.groupName ? &*row.groupName : nullptr,
        row.streamId ? &*row.streamId : nullptr, row.epgChannelId ? &*row.epgChannelId : nullptr};
    for (size_t k = 0; k < 5; ++k) {
        // On false the later entries of columns stay unset, so callers return before reading them.
        if (all[k] && !text::isAscii(*all[k])) return false;
        columns[k] = all[k];
    }
    return true;
}

} // namespace

std::optional<QString> liveRankTerms(const LiveChannelRow& row) {
    const QString* columns[5];
    if (!rankColumnsOf(row, columns)) return std::nullopt;
    const std::string& out = rankTermsOf(row, columns);
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

std::optional<QString> liveRankTermsIn(TextArena& arena, const LiveChannelRow& row) {
    const QString* columns[5];
    if (!rankColumnsOf(row, columns)) return std::nullopt;
    const std::string& out = rankTermsOf(row, columns);
    return arena.fromLatin1(out.data(), qsizetype(out.size()));
}

LiveSearchPhrases::LiveSearchPhrases(const QStringList& phrases) {
    for (const QString& p : phrases)
        m_phrases.push_back(p.toStdString());
}

// A token counts once for each phrase it starts with: "sports" adds one to both "sp" and "sport".
// An empty phrase matches every token.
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
        if (isAscii(text)) {
            // The folding of the ASCII characters, without a conversion to UTF-16.
            count = asciiTokens(text, token, [&](std::string_view t) { noteToken(t, freq); });
        } else {
            const QStringList tokens =
                text::searchTokens(QString::fromUtf8(text.data(), qsizetype(text.size())));
            for (const QString& t : tokens) {
                const QByteArray utf8 = t.toUtf8();
                noteToken(std::string_view(utf8.constData(), size_t(utf8.size())), freq);
            }
            count = int(tokens.size());
        }
        // A missing size counts as a mismatch. After false, freq holds partial counts that must
        // not be used.
        if (size_t(c) >= sizes.size() || sizes[size_t(c)] != count) return false;
    }
    return true;
}

// The flag must be cut off first, or it counts as a token: " news 24" answers 2, "0 news 24"
// answers 3.
int LiveSearchPhrases::countTerms(std::string_view terms, std::vector<double>& freq) const {
    freq.assign(m_phrases.size(), 0.0);
    int count = 0;
    size_t at = 0;
    while (at < terms.size()) {
        if (terms[at] == ' ') {
            ++at;
            continue;
        }
        // The last term has no space after it; min turns npos into the end of the text.
        const size_t end = std::min(terms.find(' ', at), terms.size());
        noteToken(terms.substr(at, end - at), freq);
        ++count;
        at = end;
    }
    return count;
}

} // namespace zelv
