#pragma once

// The title details a catalogue sync files into the library's details cache.

#include "models/media_details.h"

#include <QMap>
#include <QString>

namespace zelv {

// The old details with the new laid over them, each new one also filed under its own id.
QMap<QString, MediaDetails> mergeCatalogDetails(const QMap<QString, MediaDetails>& cache,
                                                const QMap<QString, MediaDetails>& details);

} // namespace zelv
