#pragma once

// The in-player browse panel beside (or under) the picture: for a live channel or its catch-up,
// the channel's header, actions and two lists (the neighbour channels and the guide around now);
// for an on-demand title its details and similar titles; for a local file its details. It follows
// what plays through two stamps (one of the playback, one of the library) and builds nothing
// while the panel is hidden (cinema mode or collapsed): the body shown last stays.

#include "foundation/async/task_scope.h"
#include "library/live/live_pages.h"
#include "models/epg_program.h"
#include "models/media_item.h"
#include "ui/models/player_browse_rows_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class RouterPort;

// Earlier programmes the guide asks for: 8 without catch-up, else the archive days (1 when
// unknown) within 1..14, times 6, within 12..48.
int browseGuideEarlierCount(bool supportsCatchup, std::optional<int64_t> catchupDays);
// The at most `limit` programmes the guide tab lists, in start order: they end four programmes
// after the one airing now (else the last one begun by now, else the first), so that one is
// always among them however many earlier ones were asked for.
QList<EpgProgram> browseGuideShown(const QList<EpgProgram>& programmes, const DateTime& now, int limit = 24);
// The guide tab's rows: a day heading where the local date changes, then one row per programme
// with its state word, tone and icon. archive: past programmes can be caught up.
QList<PlayerBrowseRowsModel::Row> browseGuideRows(const QList<EpgProgram>& programmes, const DateTime& now,
                                                  const std::optional<DateTime>& playhead, bool archive);
// "Today · 20:00–21:00" within one date (Yesterday, Tomorrow, else the date), else the window
// across dates.
QString browseCurrentWindowLabel(const DateTime& start, const DateTime& end, const DateTime& now);
// "S01E02 · 2021 · Drama · Crime · 1080p · Source": blank parts left out.
QString browseVodMetaLine(const MediaItem& item, const std::optional<int64_t>& year,
                          const QStringList& genres, const QString& sourceLabel);

class PlayerBrowsePanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool hidden READ hidden NOTIFY hiddenChanged)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY bodyChanged)
    Q_PROPERTY(bool descriptionExpanded READ descriptionExpanded NOTIFY bodyChanged)
    Q_PROPERTY(QString title READ title NOTIFY bodyChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY bodyChanged)
    Q_PROPERTY(QString programmeTitle READ programmeTitle NOTIFY bodyChanged)
    Q_PROPERTY(QString programmeLine READ programmeLine NOTIFY bodyChanged)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY bodyChanged)
    Q_PROPERTY(QString description READ description NOTIFY bodyChanged)
    Q_PROPERTY(bool showMoreOffered READ showMoreOffered NOTIFY bodyChanged)
    Q_PROPERTY(bool canStartOver READ canStartOver NOTIFY bodyChanged)
    Q_PROPERTY(bool canJumpToLive READ canJumpToLive NOTIFY bodyChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY bodyChanged)
    Q_PROPERTY(bool inWatchlist READ inWatchlist NOTIFY bodyChanged)
    Q_PROPERTY(bool hasEpisodes READ hasEpisodes NOTIFY bodyChanged)
    Q_PROPERTY(QString listKicker READ listKicker NOTIFY bodyChanged)
    Q_PROPERTY(QString listEmptyText READ listEmptyText NOTIFY bodyChanged)
    Q_PROPERTY(zelv::PlayerBrowseRowsModel* rows READ rows CONSTANT)

public:
    enum Body { Empty, Live, Vod, LocalFile };
    Q_ENUM(Body)
    enum Tab { Channels, Guide };
    Q_ENUM(Tab)
    static constexpr int kSuggestions = 12;
    static constexpr int kGuideRows = 24;
    static constexpr int kPlotShowMore = 321;

    explicit PlayerBrowsePanelState(QObject* parent = nullptr);
    ~PlayerBrowsePanelState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    // The router "/series" is pushed on; the application's by default.
    void setRouter(RouterPort* router) { m_router = router; }

    bool hidden() const { return m_hidden; }
    Body body() const { return m_body; }
    int tab() const { return int(m_tab); }
    void setTab(int tab);
    bool descriptionExpanded() const { return m_descriptionExpanded; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString programmeTitle() const { return m_programmeTitle; }
    QString programmeLine() const { return m_programmeLine; }
    QString metaLine() const { return m_metaLine; }
    QString description() const { return m_description; }
    bool showMoreOffered() const { return m_showMoreOffered; }
    bool canStartOver() const { return m_canStartOver; }
    bool canJumpToLive() const { return m_canJumpToLive; }
    bool favorite() const { return m_favorite; }
    bool inWatchlist() const { return m_inWatchlist; }
    bool hasEpisodes() const { return m_hasEpisodes; }
    QString listKicker() const { return m_listKicker; }
    QString listEmptyText() const { return m_listEmptyText; }
    PlayerBrowseRowsModel* rows() const { return m_rows; }
    // How many times the body was built (tests: hidden panels build nothing).
    int builds() const { return m_builds; }
    const PlayerPeerChannels& peers() const { return m_peers; }
    const QList<EpgProgram>& guideProgrammes() const { return m_guide; }
    const QList<MediaItem>& suggestions() const { return m_suggestions; }

    Q_INVOKABLE void toggleDescription();
    // A row of the list shown: a channel, a programme or a title.
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void startOver();
    Q_INVOKABLE void jumpToLive();
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void toggleWatchlist();
    Q_INVOKABLE void openEpisodes();

    // The selection actions, awaitable.
    QCoro::Task<> playChannel(MediaItem channel);
    QCoro::Task<> playProgram(MediaItem channel, EpgProgram programme);
    QCoro::Task<> playVod(MediaItem item);
    QCoro::Task<> episodes();
    // Builds again when a stamp changed (and the panel shows).
    void refresh();

Q_SIGNALS:
    void playbackChanged();
    void libraryChanged();
    void hiddenChanged();
    void bodyChanged();

private:
    bool computeHidden() const;
    size_t playbackStamp() const;
    size_t libraryStamp() const;
    void warmDetailsIfNeeded();
    void ensurePeersLoaded(const MediaItem& channel);
    void build();
    void buildLive(const MediaItem& item);
    void buildVod(const MediaItem& item);
    void buildLocalFile(const MediaItem& item);
    void fillList();
    MediaItem watchedChannel() const;
    RouterPort* router() const;

    QPointer<PlaybackProvider> m_playback;
    QPointer<LibraryProvider> m_library;
    QList<QMetaObject::Connection> m_connections;
    RouterPort* m_router = nullptr;
    PlayerBrowseRowsModel* m_rows;
    std::optional<size_t> m_stamp;
    bool m_hidden = true;
    int m_builds = 0;

    Body m_body = Empty;
    Tab m_tab = Channels;
    bool m_descriptionExpanded = false;
    std::optional<QString> m_guideChannelId;
    std::optional<QString> m_detailsItemId;
    std::optional<QString> m_suggestionsItemId;
    QList<MediaItem> m_suggestions;
    std::optional<QString> m_peersChannelId;
    PlayerPeerChannels m_peers;
    QList<EpgProgram> m_guide;
    MediaItem m_channel;

    QString m_title;
    QString m_subtitle;
    QString m_programmeTitle;
    QString m_programmeLine;
    QString m_metaLine;
    QString m_description;
    bool m_showMoreOffered = false;
    bool m_canStartOver = false;
    bool m_canJumpToLive = false;
    bool m_favorite = false;
    bool m_inWatchlist = false;
    bool m_hasEpisodes = false;
    QString m_listKicker;
    QString m_listEmptyText;
    TaskScope m_scope;
};

} // namespace zelv
