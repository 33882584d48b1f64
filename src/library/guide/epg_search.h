#pragma once

// The guide's share of the library search: programmes within 36 hours of now whose title,
// description or channel holds every token of the query, each as a hit that plays its channel
// live (or, passed back as the channel, replays the programme). The guide database answers by
// folded title when it is in use; otherwise the in-memory guides of the channels on now, the
// pinned ones and the given ones are searched.
//
// Everything runs on the event loop; the database variant awaits at most two queries.

#include "base/date_time.h"
#include "models/epg_program.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class EpgSearch final : public QObject {
    Q_OBJECT

public:
    static constexpr int64_t kWindowSeconds = 129600;
    static constexpr int kPinnedChannels = 80;
    static constexpr int kOnNowChannels = 120;
    static inline const QString kTag = QStringLiteral("epg");
    static inline const QString kStartTag = QStringLiteral("epg-start:");
    static inline const QString kEndTag = QStringLiteral("epg-end:");
    static inline const QString kCatchupTag = QStringLiteral("epg-catchup");

    EpgSearch(LibraryContext& ctx, LibraryProvider& lib);
    ~EpgSearch() override;

    // Hits, best first, at most limit; the in-memory search when the database is not in use,
    // fails or finds nothing.
    QCoro::Task<QList<MediaItem>> searchEpgHitsAsync(QString query, int limit, QList<MediaItem> channels);
    QList<MediaItem> searchEpgHits(const QString& query, int limit, const QList<MediaItem>& channels);

    MediaItem epgSearchItem(const MediaItem& channel, const EpgProgram& programme, const DateTime& now,
                            bool catchupCapable);
    // "Today · 05/03", "Tomorrow · …", "Yesterday · …", else the date: local calendar days.
    QString epgSearchDayLabel(const DateTime& start, const DateTime& now) const;
    // The programme a hit was made from; none for an item that is no guide hit or has no start.
    static std::optional<EpgProgram> epgProgramFromSearchItem(const MediaItem& item);
    // "live:" + the quality family's key of the channel's name, else "id:" + its id.
    static QString searchLiveFamilyKey(const MediaItem& item);
    // The channel's family is among the hits already: the hit with catch-up wins, and both ids
    // remember the larger catch-up days.
    void mergeSearchLiveCatchup(QList<MediaItem>& hits, const MediaItem& channel);

    // Rows asked of the database for a limit: 4 × limit, within 16..160.
    static int searchRowsFor(int limit);
    // Every token in the programme's title, description or channel title; 0 when one is missing.
    static int scoreProgramme(const QStringList& tokens, const MediaItem& channel,
                              const EpgProgram& programme);

private:
    struct Scored {
        MediaItem item;
        int score = 0;
    };
    static QList<MediaItem> bestFirst(QList<Scored> gathered, int limit);
    std::optional<QString> resolveXmltvChannelId(const MediaItem& channel) const;
    void storeChannel(QHash<QString, MediaItem>& byGuideId, const MediaItem& channel) const;
    bool hiddenForDbHit(const MediaItem& channel) const;
    bool hasCatchup(const MediaItem& channel);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv
