#include "ingest/parental/adult_content.h"

#include "base/json.h"
#include "base/regex.h"

namespace zelv {

bool truthyAdultFlag(QStringView text) {
    const QString t = text.trimmed().toString().toLower();
    return t == u"1" || t == u"true" || t == u"yes" || t == u"adult";
}

bool truthyAdultFlag(const std::optional<QString>& text) {
    return text && truthyAdultFlag(QStringView(*text));
}

bool truthyAdultFlag(const JsonValue& value) {
    switch (value.type()) {
    case JsonType::Null:
        return false;
    case JsonType::Bool:
        return value.toBool();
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

namespace {

bool adultRating(const std::optional<QString>& rating) {
    if (!rating) return false;
    QString r = rating->toLower();
    const QString spaced = r;
    r.remove(u' ').remove(u'_').remove(u'-');
    for (const char16_t* t : {u"xxx", u"xx", u"x", u"ao", u"adultsonly", u"r18", u"r18+", u"18+", u"+18",
                              u"18", u"18rated", u"nc17"})
        if (r == QStringView(t)) return true;
    static const Regex word(u"(^|[^a-z0-9])xxx([^a-z0-9]|$)");
    return spaced.contains(u"adults only") || word.test(spaced) || r.contains(u"18+");
}

bool adultToken(const QString& text) {
    static const Regex token(
        u"(^|[\\s|/_,-])(adult|adults|xxx|porn|pornography|erotica|erotic|nsfw|18\\+|\\+18)"
        u"($|[\\s|/_,-])",
        Regex::CaseInsensitive);
    return token.test(text.trimmed());
}

} // namespace

bool resolveIsAdult(const JsonValue& flag, const std::optional<QString>& contentRating,
                    const QStringList& labels, const QStringList& genres, const QStringList& tags) {
    if (truthyAdultFlag(flag) || adultRating(contentRating)) return true;
    for (const QStringList* list : {&labels, &genres, &tags})
        for (const QString& t : *list)
            if (adultToken(t)) return true;
    return false;
}

} // namespace zelv
