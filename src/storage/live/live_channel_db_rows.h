#pragma once

// The packed rows of the live channel database: one channel as a source delivered it (the
// fifteen columns of `live_channels`), one listing (a channel family or a lone channel as the
// lists show it) and one family member. Every writer (playlist and Xtream ingest, the sync
// worker's merge, the library) passes rows in these forms; the listing and variant rows come
// from a LiveIngestPlan.

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

struct LiveChannelRow {
    QString id{};
    QString sourceId{}; // empty for a channel without a source
    QString title{};
    QString playUrl{};
    QString origin{}; // the MediaOrigin name
    std::optional<QString> thumbnailUrl{};
    std::optional<QString> groupName{};
    std::optional<QString> channelId{};
    std::optional<QString> channelName{};
    std::optional<QString> streamId{};
    std::optional<QString> epgChannelId{};
    std::optional<QString> serverItemId{};
    int64_t catchupDays = 0;
    std::optional<QString> httpHeadersJson{}; // a JSON object of text values, none without headers
    int64_t isAdult = 0;

    bool operator==(const LiveChannelRow&) const = default;
};

struct LiveListingRow {
    QString id{}; // the listed channel's id
    QString sourceId{};
    std::optional<QString> groupName{};
    std::optional<QString> familyKey{}; // none for a lone channel
    int64_t variantCount = 1;
    QString sortTitle{};
    QString searchTitle{};
    int64_t catchupDays = 0;            // the largest of the family
    std::optional<QString> rankTerms{}; // liveRankTerms of the listed channel

    bool operator==(const LiveListingRow&) const = default;
};

struct LiveVariantRow {
    QString familyKey{};
    QString channelId{};
    int64_t rank = 0; // 0 first

    bool operator==(const LiveVariantRow&) const = default;
};

// What one live sync of a source writes: its channels, listings and variants, with the
// fingerprint by which unchanged content is skipped.
struct LiveIngestPlan {
    QString contentFingerprint{};
    QString indexFingerprint{};
    QList<LiveChannelRow> channels{};
    QList<LiveListingRow> listings{};
    QList<LiveVariantRow> variants{};
};

// Guide channel id → the guide's display name.
using LiveEpgDisplayNames = QHash<QString, QString>;
// Family key → the stream id of the variant the user chose.
using LivePreferredQualities = QHash<QString, QString>;

} // namespace zelv
