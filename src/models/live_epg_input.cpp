/*
 * Maps the guide choice of a live source to three saved fields and back, and picks the guide
 * address to load. liveEpgSaveFields clears what a choice does not use, so that
 * liveEpgInputFromFields can work the choice out again from what is left. Absent and blank texts
 * both count as not set there.
 */
#include "models/live_epg_input.h"

#include "base/text.h"
#include "models/enum_names.h"
#include "models/iptv_source.h"

namespace zelv {

namespace {
// One name per enumerator in declaration order; the order is all that ties a name to its value.
constexpr const char16_t* kInputNames[] = {u"off", u"provider", u"urlOrFile", u"attached"};
constexpr const char16_t* kProviderKindNames[] = {u"playlist", u"iptvProvider", u"mediaServer"};

QString trimmedOrEmpty(const std::optional<QString>& s) {
    return s ? text::trim(*s) : QString();
}
} // namespace

QString toName(LiveEpgInput v) {
    return enumName(std::span(kInputNames), v);
}
QString toName(LiveEpgProviderKind v) {
    return enumName(std::span(kProviderKindNames), v);
}
std::optional<LiveEpgInput> liveEpgInputFromName(QStringView name) {
    return enumFromName<LiveEpgInput>(std::span(kInputNames), name);
}
std::optional<LiveEpgProviderKind> liveEpgProviderKindFromName(QStringView name) {
    return enumFromName<LiveEpgProviderKind>(std::span(kProviderKindNames), name);
}
QString toDiagnosticString(LiveEpgInput v) {
    return QStringLiteral("LiveEpgInput.") + toName(v);
}
QString toDiagnosticString(LiveEpgProviderKind v) {
    return QStringLiteral("LiveEpgProviderKind.") + toName(v);
}

std::optional<QString> LiveEpgSaveFields::epgSourceIdOrNull() const {
    return text::trimmedOrNull(epgSourceId);
}
std::optional<QString> LiveEpgSaveFields::epgUrlOrNull() const {
    return text::trimmedOrNull(epgUrl);
}

// With an attachment named but a blank attachedUrl, the result falls back to the source's own URL.
std::optional<QString> xmltvUrlForLiveSource(const IptvSource& source,
                                             const std::optional<QString>& attachedUrl) {
    const QString attached = trimmedOrEmpty(attachedUrl);
    if (!trimmedOrEmpty(source.epgSourceId()).isEmpty() && !attached.isEmpty()) return attached;
    return text::trimmedOrNull(source.epgUrl());
}

// The order of the tests is the precedence. Enabled with a blank source id and the URL "g.xml"
// gives urlOrFile; with a source id as well it gives attached.
LiveEpgInput liveEpgInputFromFields(bool epgEnabled, const std::optional<QString>& epgUrl,
                                    const std::optional<QString>& epgSourceId) {
    if (!epgEnabled) return LiveEpgInput::off;
    if (!trimmedOrEmpty(epgSourceId).isEmpty()) return LiveEpgInput::attached;
    if (!trimmedOrEmpty(epgUrl).isEmpty()) return LiveEpgInput::urlOrFile;
    return LiveEpgInput::provider;
}

// The clearing matters for reading back: a source id kept beside urlOrFile would come back as
// attached.
LiveEpgSaveFields liveEpgSaveFields(const std::optional<QString>& epgSourceId, LiveEpgInput input,
                                    const QString& epgUrl) {
    const QString sourceId = epgSourceId.value_or(QString());
    switch (input) {
    case LiveEpgInput::off:
        return {.epgEnabled = false, .epgSourceId = sourceId, .epgUrl = epgUrl};
    case LiveEpgInput::provider:
        return {.epgEnabled = true, .epgSourceId = QString(), .epgUrl = QString()};
    case LiveEpgInput::urlOrFile:
        return {.epgEnabled = true, .epgSourceId = QString(), .epgUrl = epgUrl};
    case LiveEpgInput::attached:
        return {.epgEnabled = true, .epgSourceId = sourceId, .epgUrl = QString()};
    }
    // Reached only by a value outside the enumerators; the defaults leave the guide off.
    return {};
}

} // namespace zelv
