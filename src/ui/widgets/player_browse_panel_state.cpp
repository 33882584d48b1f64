#include "ui/widgets/player_browse_panel_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/ui_copy_l10n.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/home/library_home.h"
#include "library/home/vod_suggestions.h"
#include "library/live/live_families.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "ui/screens/live/guide_time_text.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include "base/text.h"

namespace zelv {

using namespace Qt::StringLiterals;
using Row = PlayerBrowseRowsModel::Row;

namespace {

QString msg(const QString& key, const QVariantList& args = {}) {
    return uiLocalization().message(key, args);
}

void logFailure(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(u"player"_s, u"browse panel action failed"_s, QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

bool liveLike(const MediaItem& item) {
    return item.kind() == MediaKind::live || item.kind() == MediaKind::catchup;
}

QString trimmed(const std::optional<QString>& s) {
    return s ? text::trim(*s) : QString();
}

QString two(int64_t n) {
    return QString::number(n).rightJustified(2, u'0');
}

int anchorIndex(const QList<EpgProgram>& programmes, const DateTime& now) {
    int lastBegun = -1;
    for (int i = 0; i < programmes.size(); ++i) {
        if (programmes.at(i).isAiringAt(now)) return i;
        if (!(now < programmes.at(i).start())) lastBegun = i;
    }
    return lastBegun >= 0 ? lastBegun : 0;
}

} // namespace

int browseGuideEarlierCount(bool supportsCatchup, std::optional<int64_t> catchupDays) {
    if (!supportsCatchup) return 8;
    const int64_t days = std::clamp<int64_t>(catchupDays.value_or(1), 1, 14);
    return int(std::clamp<int64_t>(days * 6, 12, 48));
}

QList<EpgProgram> browseGuideShown(const QList<EpgProgram>& programmes, const DateTime& now, int limit) {
    if (programmes.size() <= limit) return programmes;
    const int anchor = anchorIndex(programmes, now);
    const int end = std::min<int>(int(programmes.size()), anchor + 5);
    const int begin = std::max(0, end - limit);
    return programmes.mid(begin, std::min(limit, int(programmes.size()) - begin));
}

QList<Row> browseGuideRows(const QList<EpgProgram>& programmes, const DateTime& now,
                           const std::optional<DateTime>& playhead, bool archive) {
    QList<Row> rows;
    std::optional<int> headingDay;
    for (int i = 0; i < programmes.size(); ++i) {
        const EpgProgram& p = programmes.at(i);
        const int day = GuideTimeText::calendarDaysFrom(now, p.start());
        if (!headingDay || *headingDay != day) {
            headingDay = day;
            rows.append({.kind = PlayerBrowseRowsModel::Heading,
                         .title = GuideTimeText::dayHeading(uiLocalization().catalogue(), p.start(), now)});
        }
        const bool airing = p.isAiringAt(now);
        const bool playing = playhead && p.isAiringAt(*playhead);
        const bool over = p.end() < now;
        QString word;
        if (playing && airing)
            word = msg(u"playingLive"_s);
        else if (playing)
            word = msg(u"playing"_s);
        else if (airing)
            word = msg(u"now"_s);
        else if (over)
            word = msg(u"catchup"_s);
        else
            word = msg(u"upcoming"_s);
        Row row{.kind = PlayerBrowseRowsModel::Programme,
                .title = p.title(),
                .line = GuideTimeText::programWindow(p.start(), p.end()) + u" · "_s + word,
                .tone = playing  ? PlayerBrowseRowsModel::Playing
                        : airing ? PlayerBrowseRowsModel::Airing
                                 : PlayerBrowseRowsModel::Plain,
                .bold = playing || airing,
                .source = i};
        const bool canCatchUp = archive || p.hasArchive();
        if (playing)
            row.icon = airing ? PlayerBrowseRowsModel::LiveIcon : PlayerBrowseRowsModel::PlayIcon;
        else if (airing)
            row.icon = canCatchUp ? PlayerBrowseRowsModel::RestartIcon : PlayerBrowseRowsModel::LiveIcon;
        else if (over && canCatchUp)
            row.icon = PlayerBrowseRowsModel::HistoryIcon;
        rows.append(row);
    }
    return rows;
}

QString browseCurrentWindowLabel(const DateTime& start, const DateTime& end, const DateTime& now) {
    if (GuideTimeText::calendarDaysFrom(start, end) != 0) return GuideTimeText::programWindow(start, end);
    QString word;
    switch (GuideTimeText::calendarDaysFrom(now, start)) {
    case 0:
        word = msg(u"today"_s);
        break;
    case -1:
        word = msg(u"yesterday"_s);
        break;
    case 1:
        word = msg(u"tomorrow"_s);
        break;
    default:
        word = GuideTimeText::calendarDate(start);
    }
    return word + u" · "_s + GuideTimeText::programWindow(start, end);
}

QString browseVodMetaLine(const MediaItem& item, const std::optional<int64_t>& year,
                          const QStringList& genres, const QString& sourceLabel) {
    QStringList parts;
    if (item.seasonNumber() && item.episodeNumber())
        parts.append(u'S' + two(*item.seasonNumber()) + u'E' + two(*item.episodeNumber()));
    if (year) parts.append(QString::number(*year));
    if (!genres.isEmpty()) parts.append(QStringList(genres.mid(0, 3)).join(u" · "_s));
    parts.append(trimmed(item.resolution()));
    parts.append(sourceLabel);
    parts.removeIf([](const QString& s) { return text::trim(s).isEmpty(); });
    return parts.join(u" · "_s);
}

// ---- the state ----

PlayerBrowsePanelState::PlayerBrowsePanelState(QObject* parent)
    : QObject(parent), m_rows(new PlayerBrowseRowsModel(this)) {}

PlayerBrowsePanelState::~PlayerBrowsePanelState() {
    m_scope.dispose();
}

RouterPort* PlayerBrowsePanelState::router() const {
    return m_router ? m_router : RouterPort::current();
}

void PlayerBrowsePanelState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    m_playback = playback;
    setLibrary(m_library); // re-wires both
    Q_EMIT playbackChanged();
}

void PlayerBrowsePanelState::setLibrary(LibraryProvider* library) {
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    const bool changed = library != m_library;
    m_library = library;
    if (m_playback) {
        m_connections.append(
            connect(m_playback, &PlaybackProvider::sessionChanged, this, &PlayerBrowsePanelState::refresh));
        // The playhead moves only what a live body shows (the delay, the programme on air).
        m_connections.append(connect(m_playback, &PlaybackProvider::positionChanged, this, [this] {
            if (m_body == Live) refresh();
        }));
    }
    if (library) {
        m_connections.append(
            connect(library, &ChangeNotifier::changed, this, &PlayerBrowsePanelState::refresh));
        m_connections.append(connect(&library->epg().guides(), &EpgGuides::guidesChanged, this,
                                     &PlayerBrowsePanelState::refresh));
    }
    if (changed) Q_EMIT libraryChanged();
    m_stamp.reset();
    refresh();
}

bool PlayerBrowsePanelState::computeHidden() const {
    return !m_playback || m_playback->cinemaMode() || m_playback->state().browsePanelCollapsed;
}

size_t PlayerBrowsePanelState::playbackStamp() const {
    if (!m_playback) return 0;
    PlaybackDvr& dvr = m_playback->dvr();
    const auto current = dvr.currentProgram();
    const auto next = dvr.nextProgram();
    const auto live = m_playback->liveChannel();
    return qHashMulti(0, m_playback->itemId(), live ? live->id() : QString(),
                      current ? current->title() : QString(), next ? next->title() : QString(),
                      dvr.isAtLiveEdge(), dvr.canLiveDvr(), dvr.canStartOver(),
                      qint64(std::chrono::duration_cast<std::chrono::minutes>(dvr.liveDelay()).count()));
}

size_t PlayerBrowsePanelState::libraryStamp() const {
    if (!m_library) return 0;
    LibraryProvider& lib = *m_library;
    return qHashMulti(0, lib.epg().epgRevision(), lib.live().liveDbRevision(),
                      quintptr(&lib.details().cache().detailsCache()), lib.vod().vodRevision(),
                      lib.live().pins().livePinsRevision(),
                      // Of the history only the watchlist mark shows: progress written every few
                      // seconds of playback rebuilds nothing.
                      m_playback && m_playback->item() && lib.history().isInWatchlist(*m_playback->item()));
}

void PlayerBrowsePanelState::refresh() {
    const bool nowHidden = computeHidden();
    if (nowHidden != m_hidden) {
        m_hidden = nowHidden;
        Q_EMIT hiddenChanged();
        // Shown again: always built anew.
        if (!nowHidden) m_stamp.reset();
    }
    if (nowHidden) return;
    warmDetailsIfNeeded();
    const size_t stamp =
        qHashMulti(0, playbackStamp(), libraryStamp(), m_guide.size(), m_peers.channels.size());
    if (m_stamp && *m_stamp == stamp) return;
    m_stamp = stamp;
    build();
}

MediaItem PlayerBrowsePanelState::watchedChannel() const {
    if (const auto& live = m_playback->liveChannel()) return *live;
    return *m_playback->item();
}

void PlayerBrowsePanelState::warmDetailsIfNeeded() {
    if (!m_playback || !m_library || !m_playback->item() || computeHidden()) return;
    const MediaItem& item = *m_playback->item();
    LibraryProvider& lib = *m_library;
    if (liveLike(item)) {
        const MediaItem channel = watchedChannel();
        if (m_guideChannelId != channel.id()) {
            m_guideChannelId = channel.id();
            m_scope.start(
                [](QPointer<LibraryProvider> l, MediaItem c) -> QCoro::Task<> {
                    if (l) co_await l->epg().guides().fetchChannelGuide(c);
                }(m_library, channel),
                logFailure);
        }
        return;
    }
    if (item.origin() == MediaOrigin::localFile) {
        m_detailsItemId = item.id();
        m_suggestionsItemId = item.id();
        m_suggestions.clear();
        return;
    }
    if (m_detailsItemId != item.id()) {
        m_detailsItemId = item.id();
        m_scope.start(
            [](QPointer<LibraryProvider> l, MediaItem i) -> QCoro::Task<> {
                if (l) co_await l->details().cache().loadMediaDetails(i);
            }(m_library, item),
            logFailure);
    }
    if (m_suggestionsItemId != item.id()) {
        m_suggestionsItemId = item.id();
        m_suggestions = lib.home().suggestions().vodSuggestionsFor(item, kSuggestions);
        QPointer<PlayerBrowsePanelState> self = this;
        m_scope.start(
            [](QPointer<PlayerBrowsePanelState> s, QPointer<LibraryProvider> l,
               MediaItem i) -> QCoro::Task<> {
                if (!l) co_return;
                QList<MediaItem> found =
                    co_await l->home().suggestions().vodSuggestionsForAsync(i, kSuggestions);
                // Dropped when the title changed meanwhile.
                if (!s || s->m_suggestionsItemId != i.id()) co_return;
                s->m_suggestions = std::move(found);
                s->m_stamp.reset();
                s->refresh();
            }(self, m_library, item),
            logFailure);
    }
}

void PlayerBrowsePanelState::ensurePeersLoaded(const MediaItem& channel) {
    LibraryProvider& lib = *m_library;
    const QString id = lib.live().families().resolveLiveChannel(channel).id();
    if (m_peersChannelId == id) return;
    m_peersChannelId = id;
    m_peers = lib.live().pages().playerPeerChannelsFor(channel);
    QPointer<PlayerBrowsePanelState> self = this;
    m_scope.start(
        [](QPointer<PlayerBrowsePanelState> s, QPointer<LibraryProvider> l, MediaItem c,
           QString id) -> QCoro::Task<> {
            if (!l) co_return;
            PlayerPeerChannels found = co_await l->live().pages().playerPeerChannelsForAsync(c);
            // An answer for a channel no longer watched is dropped.
            if (!s || s->m_peersChannelId != id || s->m_body != Live) co_return;
            s->m_peers = std::move(found);
            s->m_stamp.reset();
            s->refresh();
        }(self, m_library, channel, id),
        logFailure);
}

void PlayerBrowsePanelState::build() {
    ++m_builds;
    const Body before = m_body;
    m_title.clear();
    m_subtitle.clear();
    m_programmeTitle.clear();
    m_programmeLine.clear();
    m_metaLine.clear();
    m_description.clear();
    m_showMoreOffered = m_canStartOver = m_canJumpToLive = m_favorite = m_inWatchlist = m_hasEpisodes = false;
    m_listKicker.clear();
    m_listEmptyText.clear();
    if (!m_playback || !m_library || !m_playback->item()) {
        m_body = Empty;
        m_rows->setRows({});
    } else {
        const MediaItem item = *m_playback->item();
        if (liveLike(item)) {
            // A live body made anew starts on the channels.
            if (before != Live) m_tab = Channels;
            m_body = Live;
            buildLive(item);
        } else if (item.origin() == MediaOrigin::localFile) {
            m_body = LocalFile;
            buildLocalFile(item);
        } else {
            m_body = Vod;
            buildVod(item);
        }
    }
    Q_EMIT bodyChanged();
}

void PlayerBrowsePanelState::buildLive(const MediaItem& item) {
    LibraryProvider& lib = *m_library;
    PlaybackDvr& dvr = m_playback->dvr();
    const MediaItem channel = watchedChannel();
    m_channel = channel;
    ensurePeersLoaded(channel);
    const DateTime now = lib.clock().now();
    m_title = lib.epg().catchup().liveOrCatchupDisplayTitle(channel);
    const std::optional<EpgProgram> current = dvr.currentProgram();
    const std::optional<EpgProgram> next = dvr.nextProgram();
    if (!current) {
        const auto sub = localizePersistedSubtitle(uiLocalization().catalogue(), item.subtitle());
        m_subtitle = text::trim(sub.value_or(item.subtitle().value_or(QString())));
    } else {
        m_programmeTitle = current->title();
        QString line = browseCurrentWindowLabel(current->start(), current->end(), now) + u" · "_s;
        if (dvr.isAtLiveEdge())
            line += msg(u"live"_s);
        else
            line += msg(u"minutesBehindLive"_s,
                        {qint64(std::chrono::duration_cast<std::chrono::minutes>(dvr.liveDelay()).count())});
        if (next)
            line += u" · "_s + msg(u"nextProgrammeAt"_s, {GuideTimeText::hhmm(next->start()), next->title()});
        m_programmeLine = line;
        m_description = trimmed(current->description());
    }
    m_showMoreOffered = !m_description.isEmpty();
    m_canStartOver = dvr.canStartOver();
    m_canJumpToLive = !dvr.isAtLiveEdge() && dvr.canLiveDvr();
    m_favorite = lib.live().pins().isFavoriteChannel(channel);

    // The guide: enough earlier programmes for the archive, four later ones, 24 shown.
    LiveFamilies& families = lib.live().families();
    const bool catchup = families.liveSupportsCatchup(channel);
    std::optional<int64_t> days;
    if (catchup)
        if (const auto archive = families.resolveCatchupChannel(channel)) days = archive->catchupDays();
    const QList<EpgProgram> nearby =
        lib.epg().guides().nearbyPrograms(channel, 4, browseGuideEarlierCount(catchup, days), now);
    m_guide = browseGuideShown(nearby, now, kGuideRows);
    fillList();
}

void PlayerBrowsePanelState::fillList() {
    LibraryProvider& lib = *m_library;
    const DateTime now = lib.clock().now();
    QList<Row> rows;
    if (m_tab == Channels) {
        switch (m_peers.source) {
        case PlayerPeerSource::forYou:
            m_listKicker = msg(u"forYou"_s);
            break;
        case PlayerPeerSource::favorites:
            m_listKicker = msg(u"favorites"_s);
            break;
        case PlayerPeerSource::category:
            m_listKicker = msg(u"moreInCategory"_s, {m_peers.category.value_or(msg(u"category"_s))});
            break;
        }
        const auto channelRow = [&](const MediaItem& c, int source) {
            const auto now_ = lib.epg().guides().programAt(c, now);
            QString art = trimmed(c.thumbnailUrl());
            if (art.isEmpty()) art = c.artUrl().value_or(QString());
            return Row{.kind = PlayerBrowseRowsModel::Channel,
                       .title = lib.live().families().officialLiveTitle(c),
                       .line = now_ ? now_->title() : trimmed(c.group()),
                       .artUrl = art,
                       .icon = source < 0 ? PlayerBrowseRowsModel::LiveIcon : PlayerBrowseRowsModel::PlayIcon,
                       .source = source};
        };
        for (int i = 0; i < m_peers.channels.size(); ++i)
            rows.append(channelRow(m_peers.channels.at(i), i));
        if (rows.isEmpty() && !m_channel.id().isEmpty()) {
            // The neighbours leave out the channel itself: a list of one is that channel, shown
            // as playing, not an empty list.
            m_listKicker = msg(u"nowPlaying"_s);
            Row row = channelRow(m_channel, -1);
            row.tone = PlayerBrowseRowsModel::Playing;
            rows.append(std::move(row));
        } else if (rows.isEmpty()) {
            m_listKicker.clear();
            m_listEmptyText = msg(u"noChannelsInThisList"_s);
        }
    } else {
        LiveFamilies& families = lib.live().families();
        const bool archive = m_channel.catchupDays() > 0 || families.liveFamilyCatchupDays(m_channel) > 0 ||
                             families.resolveCatchupChannel(m_channel).has_value();
        rows = browseGuideRows(m_guide, now, m_playback->dvr().dvrPlayheadWallClock(), archive);
        if (rows.isEmpty())
            m_listEmptyText = lib.epg().guides().isGuideLoading(m_channel) ? msg(u"loadingGuide"_s)
                                                                           : msg(u"noGuideEntriesYet"_s);
        else
            m_listKicker = msg(u"onThisChannel"_s);
    }
    m_rows->setRows(std::move(rows));
}

void PlayerBrowsePanelState::buildVod(const MediaItem& item) {
    LibraryProvider& lib = *m_library;
    const std::optional<MediaDetails> details = lib.details().cache().detailsFor(item);
    m_title = details && !details->title().isEmpty() ? details->title() : item.title();
    const auto sub = localizePersistedSubtitle(uiLocalization().catalogue(), item.subtitle());
    m_subtitle = trimmed(item.subtitle()).isEmpty() ? QString() : sub.value_or(*item.subtitle());
    m_description = trimmed(details && details->plot() ? details->plot() : item.plot());
    m_showMoreOffered = m_description.size() > kPlotShowMore;
    const std::optional<int64_t> year = details && details->year() ? details->year() : item.year();
    const QStringList genres = details && !details->genres().isEmpty() ? details->genres() : item.genres();
    m_metaLine = browseVodMetaLine(item, year, genres, lib.sources().sourceLabelFor(item));
    m_inWatchlist = lib.history().isInWatchlist(item);
    m_hasEpisodes = !trimmed(item.seriesId()).isEmpty();
    QList<Row> rows;
    for (int i = 0; i < m_suggestions.size(); ++i) {
        const MediaItem& s = m_suggestions.at(i);
        QStringList parts;
        if (s.year()) parts.append(QString::number(*s.year()));
        if (!trimmed(s.group()).isEmpty()) parts.append(trimmed(s.group()));
        if (s.kind() == MediaKind::series) parts.append(msg(u"series"_s));
        rows.append({.kind = PlayerBrowseRowsModel::Title,
                     .title = s.title(),
                     .line = parts.join(u" · "_s),
                     .artUrl = s.artUrlFor(true).value_or(QString()),
                     .icon = PlayerBrowseRowsModel::PlayIcon,
                     .source = i});
    }
    if (rows.isEmpty())
        m_listEmptyText = msg(u"moreTitlesAsCatalogFills"_s);
    else
        m_listKicker = msg(u"moreLikeThis"_s);
    m_rows->setRows(std::move(rows));
}

void PlayerBrowsePanelState::buildLocalFile(const MediaItem& item) {
    LibraryProvider& lib = *m_library;
    m_title = item.title();
    const QString sub = text::trim(
        localizePersistedSubtitle(uiLocalization().catalogue(), item.subtitle()).value_or(QString()));
    m_subtitle = sub.isEmpty() ? msg(u"local"_s) : sub;
    QStringList parts{trimmed(item.resolution()), lib.sources().sourceLabelFor(item)};
    parts.removeIf([](const QString& s) { return text::trim(s).isEmpty(); });
    m_metaLine = parts.join(u" · "_s);
    m_inWatchlist = lib.history().isInWatchlist(item);
    m_rows->setRows({});
}

// ---- actions ----

void PlayerBrowsePanelState::setTab(int tab) {
    const Tab t = tab == Guide ? Guide : Channels;
    if (t == m_tab) return;
    m_tab = t;
    if (m_body == Live && m_library && m_playback) {
        m_listKicker.clear();
        m_listEmptyText.clear();
        fillList();
    }
    Q_EMIT bodyChanged();
}

void PlayerBrowsePanelState::toggleDescription() {
    m_descriptionExpanded = !m_descriptionExpanded;
    Q_EMIT bodyChanged();
}

void PlayerBrowsePanelState::activate(int row) {
    if (row < 0 || row >= m_rows->rows().size() || !m_playback || !m_library) return;
    const Row& r = m_rows->rows().at(row);
    switch (r.kind) {
    case PlayerBrowseRowsModel::Heading:
        return;
    case PlayerBrowseRowsModel::Channel:
        if (r.source < 0) {
            // The playing channel itself: back to its live edge, else nothing to start.
            PlaybackDvr& dvr = m_playback->dvr();
            if (dvr.canLiveDvr() && !dvr.isAtLiveEdge()) m_scope.start(playChannel(m_channel), logFailure);
            return;
        }
        if (r.source < m_peers.channels.size())
            m_scope.start(playChannel(m_peers.channels.at(r.source)), logFailure);
        return;
    case PlayerBrowseRowsModel::Programme:
        if (r.source < m_guide.size())
            m_scope.start(playProgram(m_channel, m_guide.at(r.source)), logFailure);
        return;
    case PlayerBrowseRowsModel::Title:
        if (r.source < m_suggestions.size()) m_scope.start(playVod(m_suggestions.at(r.source)), logFailure);
        return;
    }
}

namespace {
bool sameStream(const std::optional<MediaItem>& a, const MediaItem& b) {
    return a && a->streamId() == b.streamId() && a->sourceId() == b.sourceId();
}
} // namespace

QCoro::Task<> PlayerBrowsePanelState::playChannel(MediaItem channel) {
    QPointer<PlayerBrowsePanelState> self = this;
    QPointer<PlaybackProvider> playback = m_playback;
    if (!m_library || !playback) co_return;
    const MediaItem resolved = m_library->live().families().resolveLiveChannel(channel);
    PlaybackDvr& dvr = playback->dvr();
    if (sameStream(playback->liveChannel(), resolved) && dvr.canLiveDvr() && !dvr.isAtLiveEdge()) {
        co_await dvr.jumpToLive();
        co_return;
    }
    co_await playback->open(resolved, true);
}

QCoro::Task<> PlayerBrowsePanelState::playProgram(MediaItem channel, EpgProgram programme) {
    QPointer<PlayerBrowsePanelState> self = this;
    QPointer<PlaybackProvider> playback = m_playback;
    QPointer<LibraryProvider> library = m_library;
    if (!library || !playback) co_return;
    const MediaItem resolved = library->live().families().resolveLiveChannel(channel);
    const DateTime now = library->clock().now();
    if (programme.isAiringAt(now)) {
        if (sameStream(playback->liveChannel(), resolved))
            co_await playback->dvr().jumpToLive();
        else
            co_await playback->open(resolved, true);
        co_return;
    }
    if (now < programme.start()) {
        AppMessenger::instance().showMessage(msg(u"startsAt"_s, {GuideTimeText::hhmm(programme.start())}));
        co_return;
    }
    const std::optional<MediaItem> clip =
        co_await library->epg().catchup().catchupItemAsync(resolved, programme);
    if (!self || !playback) co_return;
    if (!clip) {
        AppMessenger::instance().showMessage(msg(u"catchupUnavailable"_s));
        co_return;
    }
    co_await playback->open(*clip, true);
}

QCoro::Task<> PlayerBrowsePanelState::playVod(MediaItem item) {
    if (item.kind() == MediaKind::series) {
        if (RouterPort* r = router()) r->push(u"/series"_s, MediaItemNavigation::extraOf(item));
        co_return;
    }
    QPointer<PlaybackProvider> playback = m_playback;
    if (playback) co_await playback->open(item, true);
}

QCoro::Task<> PlayerBrowsePanelState::episodes() {
    QPointer<PlayerBrowsePanelState> self = this;
    if (!m_library || !m_playback || !m_playback->item()) co_return;
    const MediaItem item = *m_playback->item();
    EpisodeNavigation& nav = m_library->details().navigation();
    std::optional<MediaItem> series = nav.seriesShellForEpisode(item);
    if (!series) series = nav.seriesForEpisode(item);
    if (!series) co_return;
    QPointer<PlaybackProvider> playback = m_playback;
    co_await playback->minimize();
    if (!self) co_return;
    RouterPort* r = router();
    if (!r) co_return;
    if (r->canPop()) r->pop();
    r->push(u"/series"_s, MediaItemNavigation::extraOf(*series));
}

void PlayerBrowsePanelState::startOver() {
    if (!m_playback) return;
    m_scope.start(
        [](QPointer<PlaybackProvider> p) -> QCoro::Task<> {
            if (p) co_await p->dvr().startOverCurrentProgram();
        }(m_playback),
        logFailure);
}

void PlayerBrowsePanelState::jumpToLive() {
    if (m_playback) m_scope.start(m_playback->dvr().jumpToLive(), logFailure);
}

void PlayerBrowsePanelState::toggleFavorite() {
    if (m_library && m_body == Live)
        m_scope.start(m_library->live().pins().toggleFavoriteChannel(m_channel), logFailure);
}

void PlayerBrowsePanelState::toggleWatchlist() {
    if (m_library && m_playback && m_playback->item())
        m_scope.start(m_library->history().toggleWatchlist(*m_playback->item()), logFailure);
}

void PlayerBrowsePanelState::openEpisodes() {
    m_scope.start(episodes(), logFailure);
}

} // namespace zelv
