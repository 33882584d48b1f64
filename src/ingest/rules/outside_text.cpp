/*
 * Cleans and shortens texts from outside and filters artwork addresses by scheme. The boundServer
 * functions apply this in place to the fields of an item, row or category, and the name and
 * description helpers lead to the first boundText, which does the work. Its return value matters
 * to the callers: blank results are replaced or dropped only when the text was changed.
 */
#include "ingest/rules/outside_text.h"

#include "base/text.h"

namespace zelv::outside {

namespace {

// Tab and line feed fall in this range too, so boundText has to make its exceptions for them
// itself.
bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool startsWithNoCase(QStringView text, QStringView prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

bool boundText(QString& text, qsizetype maxLength, bool keepLineBreaks) {
    const qsizetype n = text.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype firstControl = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (isControl(p[i]) && !(keepLineBreaks && p[i] == u'\n')) {
            firstControl = i;
            break;
        }
    }
    // The usual case leaves here before anything is copied or detached.
    if (firstControl < 0 && n <= maxLength) return false;
    QString out;
    if (firstControl < 0) {
        out = text;
    } else {
        out.reserve(std::min(n, maxLength + 1));
        out.append(QStringView(p, firstControl));
        // Runs until out is one unit over the limit, which is enough for the check below to see
        // that a cut is due, however long the input is.
        for (qsizetype i = firstControl; i < n && out.size() <= maxLength; ++i) {
            const char16_t c = p[i];
            if (c == u'\t')
                out.append(QChar(u' '));
            else if (!isControl(c) || (keepLineBreaks && c == u'\n'))
                out.append(QChar(c));
        }
    }
    if (out.size() > maxLength) {
        qsizetype cut = maxLength;
        // If the last unit kept were the first half of a pair, it goes too: with a limit of 4 and
        // a pair in units 4 and 5, three units remain.
        if (cut > 0 && QChar::isHighSurrogate(out.at(cut - 1).unicode())) --cut;
        out.truncate(cut);
    }
    text = std::move(out);
    return true;
}

void boundText(std::optional<QString>& text, qsizetype maxLength, bool keepLineBreaks) {
    if (!text) return;
    // A text that was already blank and needed no change stays present.
    if (boundText(*text, maxLength, keepLineBreaks) && text::trim(*text).isEmpty()) text.reset();
}

std::optional<QString> safeArtworkUrl(const std::optional<QString>& url, bool allowLocalFiles) {
    if (!url) return std::nullopt;
    // Blanks around the address are ignored for the scheme test only; the address is returned as
    // it came.
    const QStringView t = QStringView(*url).trimmed();
    if (startsWithNoCase(t, u"http://") || startsWithNoCase(t, u"https://")) return url;
    if (allowLocalFiles && startsWithNoCase(t, u"file:")) return url;
    return std::nullopt;
}

void boundName(QString& text, const QString& fallback) {
    // The fallback is stored as given, without being bounded itself.
    if (boundText(text, kMaxNameLength) && text::trim(text).isEmpty()) text = fallback;
}

void boundServerItem(MediaItem::Data& item, const QString& fallbackTitle) {
    boundName(item.title, fallbackTitle);
    boundName(item.subtitle);
    boundName(item.group);
    boundName(item.channelName);
    boundName(item.originalTitle);
    boundDescription(item.plot);
    for (QString& genre : item.genres)
        boundText(genre, kMaxNameLength);
    item.thumbnailUrl = safeArtworkUrl(item.thumbnailUrl, false);
    item.posterUrl = safeArtworkUrl(item.posterUrl, false);
    item.backdropUrl = safeArtworkUrl(item.backdropUrl, false);
}

void boundServerRow(LiveChannelRow& row, const QString& fallbackTitle) {
    boundName(row.title, fallbackTitle);
    boundName(row.groupName);
    boundName(row.channelName);
    row.thumbnailUrl = safeArtworkUrl(row.thumbnailUrl, false);
}

void boundServerCategory(IptvCategory::Fields& category, const QString& fallbackName) {
    boundName(category.name, fallbackName);
}

} // namespace zelv::outside
