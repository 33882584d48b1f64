#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

// The service that enriches titles with metadata; `off` keeps the source's own metadata.
// Stored by name.
enum class MetadataProviderId { off, simkl, trakt, tmdb };

QString toName(MetadataProviderId v);
// Exact match of a value name (letter case included); nullopt otherwise.
std::optional<MetadataProviderId> metadataProviderIdFromName(QStringView name);
// "MetadataProviderId.simkl"
QString toDiagnosticString(MetadataProviderId v);

} // namespace zelv
