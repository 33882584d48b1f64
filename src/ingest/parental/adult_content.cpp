/*
 * Reduces the different ways a source marks adult material to one yes or no. resolveIsAdult joins
 * the checks: the flag goes through a truthyAdultFlag overload, the rating through
 * isAdultContentRating, and labels, genres and tags through hasAdultToken. The functions keep no
 * state between calls apart from two constant word sets, built on first use, so they can be called
 * in any order.
 */
#include "ingest/parental/adult_content.h"

#include "base/json.h"

#include <QSet>

namespace zelv {

using namespace Qt::StringLiterals;

bool truthyAdultFlag(QStringView text) {
    const QString t = text.trimmed().toString().toLower();
    return t == u"1" || t == u"true" || t == u"yes" || t == u"adult";
}

bool truthyAdultFlag(const std::optional<QString>& text) {
    // The explicit view selects the text overload; a bare QString converts to a view and to an
    // optional alike.
    return text && truthyAdultFlag(QStringView(*text));
}

bool truthyAdultFlag(const JsonValue& value) {
    switch (value.type()) {
    case JsonType::Null:
        return false;
    case JsonType::Bool:
        return value.toBool();
    // Numbers are judged more loosely than strings: the number 2 is true, the string "2" is false.
    case JsonType::Int:
        return value.toInt() != 0;
    case JsonType::Double:
        return value.toDouble() != 0;
    case JsonType::String:
        return truthyAdultFlag(QStringView(value.toString()));
    default:
        return false;
    }
}

bool isAdultContentRating(const QString& rating) {
    const QString lower = rating.toLower();
    QString r = lower;
    r.remove(u' ').remove(u'\t').remove(u'_').remove(u'-');
    static const QSet<QString> kRatings{u"xxx"_s,  u"xx"_s,  u"x"_s,   u"ao"_s, u"adultsonly"_s, u"r18"_s,
                                        u"r18+"_s, u"18+"_s, u"+18"_s, u"18"_s, u"18rated"_s,    u"nc17"_s};
    // The whole squeezed rating has to match, so "NC-17" is found as "nc17", while a short entry
    // such as "x" cannot hit inside a longer rating.
    if (kRatings.contains(r)) return true;
    if (lower.contains(u"adults only") || r.contains(u"18+")) return true;
    // The word xxx: not inside a longer word.
    for (qsizetype at = lower.indexOf(u"xxx"); at >= 0; at = lower.indexOf(u"xxx", at + 1)) {
        // Either end of the text counts as a word edge: "xxx-rated" matches, "xxxl" does not.
        const bool before = at > 0 && lower.at(at - 1).isLetterOrNumber();
        const bool after = at + 3 < lower.size() && lower.at(at + 3).isLetterOrNumber();
        if (!before && !after) return true;
    }
    return false;
}

bool hasAdultToken(const QString& text) {
    static const QSet<QString> kTokens{u"adult"_s,   u"adults"_s, u"xxx"_s,  u"porn"_s, u"pornography"_s,
                                       u"erotica"_s, u"erotic"_s, u"nsfw"_s, u"18+"_s,  u"+18"_s};
    const QString t = text.trimmed().toLower();
    if (kTokens.contains(t)) return true;
    QString word;
    // Runs one step past the end, where a made-up blank closes the last word: "Movies|XXX" yields
    // "movies", then "xxx".
    for (qsizetype i = 0; i <= t.size(); ++i) {
        const QChar c = i < t.size() ? t.at(i) : QChar(u' ');
        if (c.isSpace() || c == u'|' || c == u'/' || c == u'_' || c == u',' || c == u'-') {
            if (kTokens.contains(word)) return true;
            word.clear();
        } else {
            word.append(c);
        }
    }
    return false;
}

bool resolveIsAdult(const JsonValue& flag, const std::optional<QString>& contentRating,
                    const QStringList& labels, const QStringList& genres, const QStringList& tags) {
    // Only a true flag settles the matter; with a flag of 0 and the rating "R18" the answer is
    // still true.
    if (truthyAdultFlag(flag)) return true;
    if (contentRating && isAdultContentRating(*contentRating)) return true;
    for (const QStringList* list : {&labels, &genres, &tags})
        for (const QString& t : *list)
            if (hasAdultToken(t)) return true;
    return false;
}

} // namespace zelv
