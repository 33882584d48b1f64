#pragma once

// One content source the user has configured, and the URL helpers used to compare sources.

#include "base/date_time.h"
#include "models/iptv_source_type.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

class IptvSource {
public:
    // Every field, in declaration order. id, name, type and createdAt are always given.
    struct Fields {
        QString id = {};
        QString name = {};
        IptvSourceType type = IptvSourceType::m3u;
        DateTime createdAt = {};
        std::optional<QString> playlistUrl = {}; // m3u: playlist URL or local path; custom: catalogue URL
        std::optional<QString> epgUrl = {};      // xmltv: the guide itself; others: an attached guide URL
        std::optional<QString> epgSourceId = {}; // another source chosen as this one's guide
        bool epgEnabled = true;
        std::optional<QString> serverUrl = {};
        std::optional<QString> alternateServerUrl = {};
        QStringList extraServerUrls = {};
        std::optional<QString> username = {}; // Xtream user, normalised Stalker MAC, media-server user
        std::optional<QString> password = {}; // secret: Xtream password, Stalker serial, tokens
        std::optional<QString> plexAccountToken = {}; // secret
        std::optional<DateTime> lastSyncedAt = {};
        std::optional<DateTime> lastVodSyncedAt = {};
        int64_t channelCount = 0;
        int64_t vodCount = 0;
        int64_t catalogVersion = 1;
        QStringList catalogCapabilities = {};
        std::optional<int64_t> catalogItemCount = {};
        bool enabled = true;
        bool vodEnabled = true;
        std::optional<QString> color = {};   // "#rrggbb" as text; only trimmed here
        std::optional<QString> vastUrl = {}; // always an http(s) URL with a host
    };

    explicit IptvSource(Fields fields);

    const QString& id() const { return m_d->id; }
    const QString& name() const { return m_d->name; }
    IptvSourceType type() const { return m_d->type; }
    const DateTime& createdAt() const { return m_d->createdAt; }
    const std::optional<QString>& playlistUrl() const { return m_d->playlistUrl; }
    const std::optional<QString>& epgUrl() const { return m_d->epgUrl; }
    const std::optional<QString>& epgSourceId() const { return m_d->epgSourceId; }
    bool epgEnabled() const { return m_d->epgEnabled; }
    const std::optional<QString>& serverUrl() const { return m_d->serverUrl; }
    const std::optional<QString>& alternateServerUrl() const { return m_d->alternateServerUrl; }
    const QStringList& extraServerUrls() const { return m_d->extraServerUrls; }
    const std::optional<QString>& username() const { return m_d->username; }
    const std::optional<QString>& password() const { return m_d->password; }
    const std::optional<QString>& plexAccountToken() const { return m_d->plexAccountToken; }
    const std::optional<DateTime>& lastSyncedAt() const { return m_d->lastSyncedAt; }
    const std::optional<DateTime>& lastVodSyncedAt() const { return m_d->lastVodSyncedAt; }
    int64_t channelCount() const { return m_d->channelCount; }
    int64_t vodCount() const { return m_d->vodCount; }
    int64_t catalogVersion() const { return m_d->catalogVersion; }
    const QStringList& catalogCapabilities() const { return m_d->catalogCapabilities; }
    const std::optional<int64_t>& catalogItemCount() const { return m_d->catalogItemCount; }
    bool enabled() const { return m_d->enabled; }
    bool vodEnabled() const { return m_d->vodEnabled; }
    const std::optional<QString>& color() const { return m_d->color; }
    const std::optional<QString>& vastUrl() const { return m_d->vastUrl; }
    const Fields& fields() const { return *m_d; } // for building an edited source

    // type, playlistUrl and epgEnabled always stay (and epgSourceId unless cleared); a changed
    // kind or playlist builds a new record with the constructor. A clear switch wins over a
    // value given for the same field.
    struct Changes {
        std::optional<QString> id = {};
        std::optional<QString> name = {};
        std::optional<DateTime> createdAt = {};
        std::optional<QString> epgUrl = {};
        std::optional<QString> serverUrl = {};
        std::optional<QString> alternateServerUrl = {};
        std::optional<QStringList> extraServerUrls = {};
        std::optional<QString> username = {};
        std::optional<QString> password = {};
        std::optional<QString> plexAccountToken = {};
        std::optional<DateTime> lastSyncedAt = {};
        std::optional<DateTime> lastVodSyncedAt = {};
        std::optional<int64_t> channelCount = {};
        std::optional<int64_t> vodCount = {};
        std::optional<int64_t> catalogVersion = {};
        std::optional<QStringList> catalogCapabilities = {};
        std::optional<int64_t> catalogItemCount = {};
        std::optional<bool> enabled = {};
        std::optional<bool> vodEnabled = {};
        std::optional<QString> color = {};
        std::optional<QString> vastUrl = {};
        bool clearAlternateServerUrl = false;
        bool clearColor = false;
        bool clearEpgSourceId = false;
        bool clearVastUrl = false;
    };
    IptvSource copyWith(const Changes& c) const;

    // Whether the two secret fields (password, plexAccountToken) go into the JSON form. The
    // sync worker's job carries them; stores that keep them in secure storage leave them out.
    enum class Secrets { include, omit };

    void writeJson(JsonWriter& w, Secrets secrets = Secrets::include) const;
    std::string toJson(Secrets secrets = Secrets::include) const;
    // nullopt for a missing "type" or one that names no kind; every other defect (a missing id,
    // name or createdAt, a value of the wrong type) throws JsonFormatError.
    static std::optional<IptvSource> tryFromJson(const JsonObject& o);
    // As tryFromJson, but an unknown kind throws "Unknown IPTV source type: <type>".
    static IptvSource fromJson(const JsonObject& o);

    // Identity for duplicate detection: "<type>|<endpoint>" (plus "|<user>" for account kinds);
    // empty when the source has no endpoint, and an empty key matches nothing.
    QString dedupeKey() const;
    // serverUrl, alternateServerUrl, then extraServerUrls, each as normalizeMediaServerBase,
    // without empties and repeats.
    QStringList serverUrlCandidates() const;
    // A custom catalogue that announced the "search" capability.
    bool supportsCatalogSearch() const;
    // Whether the source adds a guide URL to the merged guide; resolvedGuideUrl is the guide URL
    // the library worked out for it.
    bool contributesMergedXmltv(const std::optional<QString>& resolvedGuideUrl) const;

private:
    std::shared_ptr<const Fields> m_d;
};

// Comparable form of an endpoint: scheme and host lower-cased, default port, user info,
// fragment, trailing slashes and secret query keys dropped. A text without host (a local path)
// is lower-cased with its trailing slashes removed.
QString normalizeSourceEndpoint(const std::optional<QString>& value);
// The value trimmed (absent as empty) with one trailing "/" removed.
QString normalizeMediaServerBase(const std::optional<QString>& value);

} // namespace zelv
