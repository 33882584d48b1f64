/*
 * Keeps any order of the content types a permutation of all three, on the way in and on the way
 * out. sanitizeOrder() repairs whatever it is given and encodeOrder() passes through it before
 * naming, while parseOrder() refuses a list that lacks a type, so the caller can tell a missing
 * order from a stored one.
 */
#include "models/recommendations/home_type_affinity.h"

#include "base/json.h"
#include "models/enum_names.h"

namespace zelv {

namespace {
// The names are the stored form and follow the enum's declaration order. A new type needs an entry
// here, a higher kTypeCount and a place in defaultOrder().
constexpr const char16_t* kTypeNames[] = {u"live", u"movies", u"series"};
constexpr int kTypeCount = 3;

int indexOf(HomeContentType t) {
    return static_cast<int>(t);
}
} // namespace

QString toName(HomeContentType v) {
    return enumName(std::span(kTypeNames), v);
}
std::optional<HomeContentType> homeContentTypeFromName(QStringView name) {
    return enumFromName<HomeContentType>(std::span(kTypeNames), name);
}
QString toDiagnosticString(HomeContentType v) {
    return QStringLiteral("HomeContentType.") + toName(v);
}

const QList<HomeContentType>& HomeTypeAffinity::defaultOrder() {
    static const QList<HomeContentType> order{HomeContentType::live, HomeContentType::movies,
                                              HomeContentType::series};
    return order;
}

QList<HomeContentType> HomeTypeAffinity::sanitizeOrder(const QList<HomeContentType>& order) {
    bool seen[kTypeCount] = {false, false, false};
    QList<HomeContentType> out;
    out.reserve(kTypeCount);
    for (HomeContentType t : order) {
        const int i = indexOf(t);
        // The range test must come before seen[i], because an enum variable can hold a value
        // outside its enumerators. For example series, series gives series here, and the loop
        // below completes it to series, live, movies.
        if (i < 0 || i >= kTypeCount || seen[i]) continue;
        seen[i] = true;
        out.append(t);
    }
    // An exact permutation comes out of the loop unchanged, so one path serves both rules.
    for (HomeContentType t : defaultOrder())
        if (!seen[indexOf(t)]) out.append(t);
    return out;
}

QStringList HomeTypeAffinity::encodeOrder(const QList<HomeContentType>& order) {
    QStringList names;
    names.reserve(kTypeCount);
    for (HomeContentType t : sanitizeOrder(order))
        names.append(toName(t));
    return names;
}

std::optional<QList<HomeContentType>> HomeTypeAffinity::parseOrder(const JsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    bool seen[kTypeCount] = {false, false, false};
    QList<HomeContentType> out;
    for (const JsonValue& element : value.toArray()) {
        const auto type = homeContentTypeFromName(element.textForm());
        // Unknown and repeated names are skipped, not refused: "series", "live", "series",
        // "movies" still parses as series, live, movies.
        if (!type || seen[indexOf(*type)]) continue;
        seen[indexOf(*type)] = true;
        out.append(*type);
    }
    // With repeats dropped, a count of three can only mean that each type occurs once.
    if (out.size() != kTypeCount) return std::nullopt;
    return out;
}

} // namespace zelv
