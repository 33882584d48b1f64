#pragma once

// The update channel a build follows, baked in at build time.

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

// The first value reads the stable manifest, any later one the dev manifest.
enum class UpdateChannel { stable, dev };

QString toName(UpdateChannel v);
QString toDiagnosticString(UpdateChannel v);

// The build-time channel name: the ZELV_UPDATE_CHANNEL definition, "stable" when not set.
QString bakedUpdateChannelName();

// Trimmed and lower-cased, "dev" and "development" give dev; anything else gives stable.
UpdateChannel parseUpdateChannel(const QString& name);
// The channel of the build-time name.
UpdateChannel parseUpdateChannel();

// parseUpdateChannel(name) when the name is not blank, else nullopt.
std::optional<UpdateChannel> bakedUpdateChannelOrNull(const QString& name);
// Of the build-time name.
std::optional<UpdateChannel> bakedUpdateChannelOrNull();

} // namespace zelv
