#pragma once

// The programmes of one channel at a time, and the lookups over them: the per-channel guide map
// (filled by earlier answers), the guide database read per guide channel, the in-memory merged
// guide, and the channel's own server's short guide. Keyed by `guideKeyFor`, so one stream id
// in two sources never shares an entry.

#include "base/date_time.h"
#include "library/guide/programme_lookup.h"
#include "models/epg_program.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class EpgGuides final : public QObject, public ProgrammeLookup {
    Q_OBJECT

public:
    EpgGuides(LibraryContext& ctx, LibraryProvider& lib);
    ~EpgGuides() override;

    // Source id + "|" + stream id, else the channel's id.
    static QString guideKeyFor(const MediaItem& channel);

    // ---- per-channel guides ----
    QCoro::Task<QList<EpgProgram>> fetchChannelGuide(MediaItem channel, bool notify = true);
    QCoro::Task<> fetchChannelGuides(QList<MediaItem> channels, int concurrency);
    // Synchronous; the default window when from/to are none.
    QList<EpgProgram> guideFor(const MediaItem& channel, std::optional<DateTime> from = std::nullopt,
                               std::optional<DateTime> to = std::nullopt) const;
    bool isEpgEnabledForChannel(const MediaItem& channel) const;
    bool isGuideLoading(const MediaItem& channel) const;
    std::optional<QString> epgDisplayNameFor(const MediaItem& channel) const;

    // ---- lookups (at: now when none) ----
    std::optional<EpgProgram> programAt(const MediaItem& channel, const DateTime& at) const override;
    std::optional<EpgProgram> nowPlayingFor(const MediaItem& channel) const override;
    std::optional<EpgProgram> nextProgramFor(const MediaItem& channel,
                                             std::optional<DateTime> at = std::nullopt) const;
    std::optional<EpgProgram> previousProgramFor(const MediaItem& channel) const;
    QList<EpgProgram> nearbyPrograms(const MediaItem& channel, int after, int before,
                                     std::optional<DateTime> at = std::nullopt) const;
    struct OnNow {
        MediaItem channel;
        EpgProgram program;
    };
    QList<OnNow> onNowChannels(int limit);

    // ---- caches ----
    const QHash<QString, QList<EpgProgram>>& epgByChannel() const { return m_epgByChannel; }
    void clearEpgByChannel();
    // Memory pressure: the per-channel caches go.
    void dropMemoryCaches();

Q_SIGNALS:
    void guidesChanged();

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    QHash<QString, QList<EpgProgram>> m_epgByChannel;
};

} // namespace zelv
