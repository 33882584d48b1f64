#pragma once

// Where a live source's guide comes from: the choice of the source form and the XMLTV
// address the library loads.

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

class IptvSource;

// Value order is the order index-based code shows.
enum class LiveEpgInput { off, provider, urlOrFile, attached };

// What the source's own guide is, for the wording of the provider choice.
enum class LiveEpgProviderKind { playlist, iptvProvider, mediaServer };

QString toName(LiveEpgInput v);
QString toName(LiveEpgProviderKind v);
std::optional<LiveEpgInput> liveEpgInputFromName(QStringView name);
std::optional<LiveEpgProviderKind> liveEpgProviderKindFromName(QStringView name);
QString toDiagnosticString(LiveEpgInput v);
QString toDiagnosticString(LiveEpgProviderKind v);

// The guide fields a source form saves.
struct LiveEpgSaveFields {
    bool epgEnabled = false;
    QString epgSourceId{}; // possibly empty
    QString epgUrl{};      // possibly empty

    std::optional<QString> epgSourceIdOrNull() const; // trimmed, nullopt when empty
    std::optional<QString> epgUrlOrNull() const;
};

// The attached source's URL when the source names an attachment and that URL is set, else the
// source's own guide URL; all trimmed; nullopt when neither is set.
std::optional<QString> xmltvUrlForLiveSource(const IptvSource& source,
                                             const std::optional<QString>& attachedUrl);

LiveEpgInput liveEpgInputFromFields(bool epgEnabled, const std::optional<QString>& epgUrl,
                                    const std::optional<QString>& epgSourceId);

// Switching the guide off keeps the entered URL and attachment; any other input clears the
// fields it does not use.
LiveEpgSaveFields liveEpgSaveFields(const std::optional<QString>& epgSourceId, LiveEpgInput input,
                                    const QString& epgUrl);

} // namespace zelv
