/*
 * Maps the channel name set at build time to an UpdateChannel and back to text.
 */
#include "models/update/update_channel.h"

#include "base/text.h"
#include "models/enum_names.h"

namespace zelv {

namespace {
// In the order of the enumerators; keep both in step.
constexpr const char16_t* kNames[] = {u"stable", u"dev"};
} // namespace

QString toName(UpdateChannel v) {
    return enumName(std::span(kNames), v);
}
QString toDiagnosticString(UpdateChannel v) {
    return QStringLiteral("UpdateChannel.") + toName(v);
}

QString bakedUpdateChannelName() {
#ifdef ZELV_UPDATE_CHANNEL
    // The definition has to expand to a quoted string literal, or this does not compile.
    return QStringLiteral(ZELV_UPDATE_CHANNEL);
#else
    return QStringLiteral("stable");
#endif
}

UpdateChannel parseUpdateChannel(const QString& name) {
    const QString n = text::trim(name).toLower();
    return n == u"dev" || n == u"development" ? UpdateChannel::dev : UpdateChannel::stable;
}

UpdateChannel parseUpdateChannel() {
    return parseUpdateChannel(bakedUpdateChannelName());
}

std::optional<UpdateChannel> bakedUpdateChannelOrNull(const QString& name) {
    // Here a blank name stays distinguishable from stable, which parseUpdateChannel would give for
    // it.
    if (text::isBlank(name)) return std::nullopt;
    return parseUpdateChannel(name);
}

std::optional<UpdateChannel> bakedUpdateChannelOrNull() {
    return bakedUpdateChannelOrNull(bakedUpdateChannelName());
}

} // namespace zelv
