/*
 * Converts category kinds to their stored names and back through one table, whose entries follow
 * the order of the enumerators, so both must change together.
 */
#include "models/iptv_category_kind.h"

#include "models/enum_names.h"

namespace zelv {

namespace {
constexpr const char16_t* kNames[] = {u"live", u"vod", u"series"};
} // namespace

QString toName(IptvCategoryKind v) {
    return enumName(std::span(kNames), v);
}

std::optional<IptvCategoryKind> iptvCategoryKindFromName(QStringView name) {
    return enumFromName<IptvCategoryKind>(std::span(kNames), name);
}

QString toDiagnosticString(IptvCategoryKind v) {
    return QStringLiteral("IptvCategoryKind.") + toName(v);
}

} // namespace zelv
