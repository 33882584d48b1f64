#pragma once

// What a catalogue, one of its named sources or one of its entries asks of the client: a
// minimum app version, platforms and required capabilities, measured against the client's
// identity. Pure functions; they run wherever a catalogue is read (the loop or a worker).

#include "base/zelv_error.h"
#include "services/catalogs/custom_catalog_client.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelv {

class JsonObject;
class JsonValue;

// Whether the profile has the capability, both sides normalised.
bool catalogProfileHasCapability(const CatalogClientProfile& profile, const QString& capability);

struct CatalogClientGate {
    std::optional<QString> minVersion{}; // trimmed, never blank
    QStringList platforms{};
    QStringList required{}; // capabilities, as written
    bool isEmpty() const;
    bool operator==(const CatalogClientGate&) const = default;

    static CatalogClientGate fromJson(const JsonObject& object);
};

// A source a catalogue names for its entries, with its own gate.
struct CatalogNamedSourceGate {
    QString key{};
    CatalogClientGate gate{};
    bool operator==(const CatalogNamedSourceGate&) const = default;
};

enum class CatalogClientMismatch { version, platform, capability };
QString toDiagnosticString(CatalogClientMismatch m);

// A document's own gate refused this client.
class CatalogUnsupportedException : public ZelvError {
public:
    CatalogUnsupportedException(QStringList required, std::optional<QString> platform,
                                std::optional<QString> device, CatalogClientMismatch mismatch);
    const QStringList& requiredCapabilities() const { return m_requires; }
    const std::optional<QString>& platform() const { return m_platform; }
    const std::optional<QString>& device() const { return m_device; }
    CatalogClientMismatch mismatch() const { return m_mismatch; }

private:
    QStringList m_requires;
    std::optional<QString> m_platform;
    std::optional<QString> m_device;
    CatalogClientMismatch m_mismatch;
};

// A document asks for a newer app.
class CatalogMinVersionException : public ZelvError {
public:
    CatalogMinVersionException(QString requiredVersion, QString appVersion);
    const QString& requiredVersion() const { return m_required; }
    const QString& appVersion() const { return m_app; }

private:
    QString m_required;
    QString m_app;
};

// An array gives the trimmed text of each element; a text its pieces split at "," "|" "/";
// blanks dropped; anything else nothing. Never fails.
QStringList catalogStringListFromJson(const JsonValue& value);
QString normalizeCatalogCapability(const std::optional<QString>& text);
QString normalizeCatalogPlatform(const std::optional<QString>& text);
// Negative when the app's version a is older than b; a minimum without a build ignores builds.
int compareZelvVersions(const QString& a, const QString& b);
bool looksLikeZelvVersion(const QString& text);
std::optional<QString> catalogMinVersionFromJson(const JsonObject& object);
QSet<QString> catalogClientMatchTokens(const CatalogClientProfile& profile);
std::optional<CatalogClientMismatch>
catalogClientMismatch(const CatalogClientGate& gate, const std::optional<CatalogClientProfile>& profile);
// A catalogue limited to Android because it needs torrents is offered on a desktop that plays them.
bool torrentAndroidGateAllowsDesktop(const CatalogClientGate& gate, const CatalogClientProfile& profile,
                                     const QSet<QString>& wanted);
bool catalogClientAllows(const CatalogClientGate& gate, const std::optional<CatalogClientProfile>& profile);
void ensureCatalogClientSupported(const CatalogClientGate& gate,
                                  const std::optional<CatalogClientProfile>& profile);
void ensureCatalogMinVersion(const std::optional<QString>& appVersion,
                             const std::optional<QString>& minVersion);
std::optional<QString> catalogSourceKeyFromJson(const JsonObject& object);
QList<CatalogNamedSourceGate> catalogNamedSourcesFromJson(const JsonValue& value);
QMap<QString, CatalogClientGate> catalogNamedSourceGates(const QList<CatalogNamedSourceGate>& sources);
// A magnet link or a path ending in ".torrent" (the query does not count).
bool playUrlRequiresTorrents(const QString& playUrl);

} // namespace zelv
