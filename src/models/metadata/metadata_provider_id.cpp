/*
 * Maps the metadata provider enum to its stored names and back through one table.
 */
#include "models/metadata/metadata_provider_id.h"

#include "models/enum_names.h"

namespace zelv {

namespace {
// Indexed by enumerator value, so the order must match the header: trakt is 2.
constexpr const char16_t* kNames[] = {u"off", u"simkl", u"trakt", u"tmdb"};
} // namespace

QString toName(MetadataProviderId v) {
    return enumName(std::span(kNames), v);
}
std::optional<MetadataProviderId> metadataProviderIdFromName(QStringView name) {
    return enumFromName<MetadataProviderId>(std::span(kNames), name);
}
QString toDiagnosticString(MetadataProviderId v) {
    return QStringLiteral("MetadataProviderId.") + toName(v);
}

} // namespace zelv
