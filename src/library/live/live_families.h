#pragma once

// Quality families of live channels: the copies of one channel in several qualities share a
// family key; every screen that lists or plays a channel goes through here to form, title and
// pick them. It also keeps the user's choice of copy per family (saved) and for this run (not
// saved), and the largest catch-up days seen in each channel's family.
//
// The family maps are caches over the in-memory channels and the guide's names: built on
// demand, dropped when either changes. While the live database serves the channels, families
// come from it one at a time and are remembered here.

#include "library/live/guide_names.h"
#include "models/live_channel_index.h"
#include "models/media_item.h"
#include "models/playback_preferences.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class LiveFamilies {
public:
    // Above this many channels a collapse reads the whole-list family index instead of grouping
    // the given channels itself.
    static constexpr qsizetype kIndexedCollapseAbove = 800;

    LiveFamilies(LibraryContext& ctx, LibraryProvider& lib);

    // The guide publishes a new snapshot after every load; the family maps built against the
    // previous one are stale from then on.
    void setGuideNames(std::shared_ptr<const GuideNames> names);
    // The snapshot in force (none until the guide publishes one), and a count that grows with
    // every new one.
    const std::shared_ptr<const GuideNames>& guideNames() const { return m_guideNames; }
    int guideNamesGeneration() const { return m_guideNamesGeneration; }
    std::optional<QString> guideDisplayNameFor(const MediaItem& channel) const;
    // Whether the display shows UHD; the display's own answer unless replaced (tests, a setting).
    void setSupportsUhd(std::function<bool()> check);
    bool supportsUhd() const;

    // The store's visible in-memory live channels, as the families read them.
    const QList<MediaItem>& liveChannels();

    std::optional<QString> liveFamilyKey(const MediaItem& channel) const;
    // liveFamilyKey, else the key the family maps recorded for the channel's id.
    std::optional<QString> familyKeyOf(const MediaItem& channel) const;
    // Bumped whenever the family of some channel may have changed (new channels, guide names,
    // family maps built, read or dropped): answers computed from families compare it.
    int familiesGeneration() const { return m_familiesGeneration; }
    // The channel's family, best first; never empty (a family of one is the channel itself).
    QList<MediaItem> qualityVariantsFor(const MediaItem& channel);
    // The same, from the live database while it serves the channels.
    QCoro::Task<QList<MediaItem>> qualityVariantsForAsync(MediaItem channel);
    // The copy to play: this run's choice, else the saved one, else the best the display shows.
    MediaItem resolveLiveChannel(const MediaItem& channel);
    QCoro::Task<MediaItem> resolveLiveChannelAsync(MediaItem channel);
    QString officialLiveTitle(const MediaItem& channel);
    // One entry per family, titled with the family title; remembers each family's size.
    QList<MediaItem> collapseLiveQualities(const QList<MediaItem>& channels);
    // The family size last shown for the channel, 1 when unknown.
    int liveVariantCount(const MediaItem& channel) const;
    void noteLiveVariantCount(const QString& channelId, int count);
    // The families of a live channel index built off the loop over the in-memory channels become
    // the family maps (and its family sizes the remembered ones), in slices. False when the
    // channels changed meanwhile (nothing is applied).
    QCoro::Task<bool> applyFamilyIndex(LiveChannelIndex index);
    // A family read elsewhere (the live database): later lookups of its members see it.
    void rememberLiveVariants(const MediaItem& channel, const QList<MediaItem>& variants);

    // Family key -> stream id, as saved in the profile.
    const QMap<QString, QString>& preferredLiveQualities() const;
    bool hasPreferredLiveQuality(const MediaItem& channel);
    // Saves the variant as its family's choice (also for this run) and notifies. Nothing happens
    // for a variant without a stream id or a family key.
    QCoro::Task<> setPreferredLiveQuality(MediaItem variant);
    // This run's choice of copy, never saved.
    const QHash<QString, QString>& sessionLiveQualities() const { return m_sessionLiveQualities; }
    QCoro::Task<> setSessionLiveQuality(MediaItem variant);
    // The source's families lose this run's choices (its removal).
    void forgetSessionLiveQualities(const QString& sourceId);

    // Whether the player asks which copy to play, and what the live seek bar spans. A change
    // notifies at once and is saved after the next frame, then offered to the profile sync; the
    // current mode does nothing.
    LiveQualityMode liveQualityMode() const;
    QCoro::Task<> setLiveQualityMode(LiveQualityMode mode);
    LiveScrubMode liveScrubMode() const;
    QCoro::Task<> setLiveScrubMode(LiveScrubMode mode);

    // The family maps and the per-key families go (sources changed, families re-keyed).
    void forgetFamilyMaps();

    // The largest catch-up days seen in the channel's family, else its own (at least 0).
    int64_t liveFamilyCatchupDays(const MediaItem& channel) const;
    // Entries only rise.
    void rememberFamilyCatchupDays(const QString& channelId, int64_t days);
    void rememberFamilyCatchupFromVariants(const QList<MediaItem>& variants);
    void forgetFamilyCatchupDays();
    // The copy the archive is taken from: the channel itself when it has one, else the best
    // family member with one; none without.
    std::optional<MediaItem> resolveCatchupChannel(const MediaItem& channel);
    bool liveSupportsCatchup(const MediaItem& channel);

private:
    bool familyMapsCurrent() const;
    void ensureLiveFamilyIndex();
    QCoro::Task<std::optional<QString>> familyKeyOrStored(MediaItem channel);
    MediaItem pick(const QList<MediaItem>& variants, const std::optional<QString>& key) const;
    QString titleFor(const MediaItem& channel, const QList<MediaItem>& members) const;
    QString familyBaseTitle(const QList<MediaItem>& members) const;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    std::shared_ptr<const GuideNames> m_guideNames;
    // Bumped by every new snapshot; the family maps record the one they were built against.
    int m_guideNamesGeneration = 0;
    std::function<bool()> m_supportsUhd;

    // An applied index answers through its own maps: copying its 100,000 entries into hashes
    // cost more than every lookup of a session. The maps below stand in front of it.
    struct AppliedIndex {
        LiveChannelIndex index;
        QHash<QString, MediaItem> byId;
    };
    // The family key kept for the channel id: the maps', else the applied index's.
    std::optional<QString> storedFamilyKey(const QString& channelId) const;
    // The family's members kept: the maps', else the applied index's (remembered in the maps);
    // empty when neither has the family.
    QList<MediaItem> storedFamilyMembers(const QString& key);

    std::shared_ptr<const AppliedIndex> m_appliedIndex;
    // Whether the applied index's families and family sizes still count: the families until
    // they are rebuilt or dropped, the sizes until a collapse replaces them.
    bool m_familiesFromIndex = false;
    bool m_countsFromIndex = false;
    std::optional<QHash<QString, QList<MediaItem>>> m_familyMembers;
    std::optional<QHash<QString, std::optional<QString>>> m_familyKeyById;
    int m_familyNamesGeneration = -1;
    QHash<QString, QList<MediaItem>> m_variantsByKey;
    // Family key -> rows of the channel list (every row, repeated ids included), built on the
    // first key m_variantsByKey misses; dropped with it.
    std::optional<QHash<QString, QList<qsizetype>>> m_rowsByKey;
    int m_variantsForGeneration = -1;
    QHash<QString, int> m_variantCounts;

    QHash<QString, QString> m_sessionLiveQualities;
    QHash<QString, int64_t> m_familyCatchupDays;
    int m_familiesGeneration = 0;
};

} // namespace zelv
