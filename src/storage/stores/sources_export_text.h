#pragma once

// The sources export document as the JSON text of its file (kept apart from the document's
// header, which the whole library includes).

#include "storage/stores/sources_export.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zelv {

// The document's encode: indented by two spaces, keys in the format's order, and outside
// plaintext mode no "password" or "plexAccountToken" in any source.
QString encodeSourcesExport(const SourcesExportDocument& document);
// The document's tryDecode: none when the text is not JSON, not an object, not of kind
// "zelv-sources", of a newer schema, or encrypted without a readable secrets block. Never throws.
std::optional<SourcesExportDocument> tryDecodeSourcesExport(const QByteArray& utf8);

} // namespace zelv
