/*
 * Runs a full-screen live TV overlay as a state machine over m_overlay, driven by keys, timers and
 * signals of the library and the playback. start() loads the current section into m_channelList,
 * gives the same list to the list model and the playback's zap list, then keeps the channel that
 * plays or opens one. Up and down move m_pendingZapIndex as a preview, which a timer commits
 * through tune(). The getters compute from current state, and rebuild() tells the view to read
 * them again. Coroutines run in m_scope and test a LivenessToken after waiting, before they touch
 * members.
 */
#include "ui/screens/tv/tv_live_overlay_screen_state.h"

#include "foundation/async/promise.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/rules/display_name_cleaning.h"
#include "ingest/rules/live_category_order.h"
#include "ingest/rules/live_zap.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/guide/programme_lookup.h"
#include "library/live/live_categories.h"
#include "library/live/live_families.h"
#include "library/live/live_pages.h"
#include "library/live/live_pins.h"
#include "library/live/live_shelves.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"
#include "ui/models/live_channel_list_model.h"
#include "ui/screens/live/live_category_actions.h"
#include "ui/screens/tv/phone_remote_entry.h"
#include "ui/screens/tv/tv_live_browse_rules.h"
#include "ui/screens/tv/tv_live_info_text.h"
#include "ui/screens/tv/tv_live_keymap.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/player/live_dvr_playhead.h"
#include "ui/widgets/player/player_labels.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/tv/tv_back_gate.h"
#include "ui/widgets/tv/tv_keys.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_localization.h"

#include <algorithm>

namespace zelv {

using std::chrono::milliseconds;

namespace {

const QString kTag = QStringLiteral("tvLive");

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

QString hhmm(const DateTime& t) {
    return PlayerLabels::clock(t);
}

QString programmeLine(const EpgProgram& p) {
    return hhmm(p.start()) + u"–" + hhmm(p.end()) + u"  ·  " + p.title();
}

QString nextLine(const EpgProgram& p) {
    return l10n().nextProgramLabel() + u" · " + hhmm(p.start()) + u"  " + p.title();
}

// The search for sections held in memory (for you, favourites, recents); paged sections send the
// query with the page request instead. The match ignores case and looks in title and group, a
// channel without a group counting as having an empty one. loadSection() turns a blank query into
// nullopt, which returns the list unchanged.
QList<MediaItem> filtered(const QList<MediaItem>& list, const std::optional<QString>& query) {
    if (!query) return list;
    const QString q = query->toLower();
    QList<MediaItem> out;
    for (const MediaItem& c : list)
        if (c.title().toLower().contains(q) || c.group().value_or(QString()).toLower().contains(q))
            out.append(c);
    return out;
}

// The guide of one channel, asked for without waiting.
QCoro::Task<> fetchGuideOf(QPointer<LibraryProvider> lib, MediaItem channel) {
    // Both parameters are taken by value, so the coroutine keeps its own copies after the caller's
    // locals are gone. A library that is already gone makes this do nothing.
    if (lib) co_await lib->epg().guides().fetchChannelGuide(channel);
}

// Callers ask for at least 1000 microseconds (1 ms) before dividing by this, which keeps empty or
// reversed programmes out of the division.
int64_t spanMicros(const EpgProgram& p) {
    return p.end().micros() - p.start().micros();
}

// Compares calendar days in local time: two instants on one UTC day may fall on different local
// days, and the guide shows local times.
bool sameLocalDate(const DateTime& a, const DateTime& b) {
    const CivilTime x = a.toLocal().civil();
    const CivilTime y = b.toLocal().civil();
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

// Relies on Qt's digit keys being consecutive; key() subtracts Key_0 in the same way to get the
// digit.
bool isDigitKey(int key) {
    return key >= Qt::Key_0 && key <= Qt::Key_9;
}

} // namespace

// Binds five timers to their actions and starts none of them. The callbacks capture this, which is
// why the destructor stops the timers before anything else.
TvLiveOverlayScreenState::TvLiveOverlayScreenState(QObject* parent)
    : QObject(parent), m_channels(std::make_unique<LiveChannelListModel>()),
      m_backGate(std::make_unique<TvBackGate>()) {
    const UiClock& clock = UiClock::instance();
    m_infoHideTimer = clock.newTimer([this] {
        // A pending zap keeps the bar up; the next key schedules it again.
        if (m_pendingZapIndex) return;
        // The timer may close the info bar and nothing else; a panel that took its place stays
        // open.
        if (m_overlay != Overlay::info) return;
        m_overlay = Overlay::none;
        m_infoActionsOpen = false;
        m_infoMenuExpanded = false;
        rebuild();
        Q_EMIT focusRequested(QStringLiteral("root"));
    });
    m_digitTimer = clock.newTimer([this] { startTask(commitDigits(), QStringLiteral("channel number")); });
    m_searchDebounce = clock.newTimer([this] {
        // Typing a letter and deleting it again within the pause ends on the same query, so the
        // list is not loaded twice.
        if (m_pendingSearch == m_searchQuery) return;
        m_searchQuery = m_pendingSearch;
        // Set before rebuild(), so the view shows loading at once and loadMoreChannels() stays out
        // until reloadAndSettle() clears the flag.
        m_channelsLoading = true;
        rebuild();
        startTask(reloadAndSettle(), QStringLiteral("search channels"));
    });
    m_zapCommitTimer = clock.newTimer([this] { startTask(commitPendingZap(), QStringLiteral("zap")); });
    m_backLeaveTimer = clock.newTimer([this] {
        // The flag decides, not the timer: closing a layer or leaving by the route clears it, and
        // a timer that still fires then does nothing.
        if (!m_backLeavePending) return;
        m_backLeavePending = false;
        startTask(exitWatch(), QStringLiteral("leave"));
    });
}

TvLiveOverlayScreenState::~TvLiveOverlayScreenState() {
    m_infoHideTimer->stop();
    m_digitTimer->stop();
    m_searchDebounce->stop();
    m_zapCommitTimer->stop();
    m_backLeaveTimer->stop();
    // m_leaving is set before exitWatch() docks the session, so a destructor that runs in between
    // does not stop a channel that is about to go on in the mini player.
    PlaybackProvider* playback = m_playback;
    // Removed by other means than leaving (replaced, the app going): what showed in full stops,
    // unless it is docked or in picture-in-picture.
    if (playback && !m_leaving && playback->hasCurrentItem() && !playback->isMinimized() &&
        !playback->isInPip())
        m_scope.start(playback->stop(), [](std::exception_ptr) {});
    // Comes after the timers are stopped, so no timer callback can start a task in a disposed
    // scope.
    m_scope.dispose();
    for (const auto& c : m_connections)
        disconnect(c);
    if (playback && m_surfaceClaimed) playback->releaseVideoSurface();
}

// The common way to run a coroutine nobody waits for. m_scope owns the task, and what names it in
// the log. An exception ends as a warning there and does not reach the view, so a task that must
// clear a flag or show something on failure has to catch its own errors first.
void TvLiveOverlayScreenState::startTask(QCoro::Task<> task, const QString& what) {
    m_scope.start(std::move(task), [what](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ZelvLog::w(kTag, what + u" failed: " + QString::fromUtf8(e.what()));
        } catch (...) {
            ZelvLog::w(kTag, what + u" failed");
        }
    });
}

void TvLiveOverlayScreenState::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    m_library = library;
    // The list model gets the new library before libraryChanged goes out, so a handler that reads
    // the channels already goes through the new one.
    m_channels->setLibrary(library);
    reconnect();
    Q_EMIT libraryChanged();
    rebuild();
}

void TvLiveOverlayScreenState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    m_playback = playback;
    reconnect();
    // A playback set while the overlay is leaving gets no claim on the video surface; the
    // destructor releases on the same flag.
    if (playback && !m_leaving && !m_surfaceClaimed) {
        m_surfaceClaimed = true;
        playback->claimVideoSurface();
    }
    Q_EMIT playbackChanged();
    rebuild();
}

// Called when either object is replaced: drops the connections to both and makes them anew for
// those that are set. Without the clean start, a replaced object would go on triggering rebuilds
// and the one that stayed would be connected twice.
void TvLiveOverlayScreenState::reconnect() {
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (m_library) {
        m_connections.append(connect(m_library, &ChangeNotifier::changed, this, [this] {
            m_channels->refreshLive();
            // A live database changed under open panes brings its group names to the sections.
            if (m_overlay == Overlay::browse) ensureLiveGroupNames();
            rebuild();
            Q_EMIT sectionsChanged();
            Q_EMIT detailsChanged();
        }));
        // Programmes read from the guide database arrive without a library notification.
        m_connections.append(connect(&m_library->epg().guides(), &EpgGuides::guidesChanged, this, [this] {
            m_channels->refreshLive();
            rebuild();
            Q_EMIT detailsChanged();
        }));
    }
    if (m_playback) {
        m_connections.append(connect(m_playback, &PlaybackProvider::sessionChanged, this, [this] {
            rebuild();
            Q_EMIT detailsChanged();
        }));
        // Position steps refresh the view properties only. The details are built from the guide
        // and the library's clock, not from the position, so they are not built again on each
        // step.
        m_connections.append(connect(m_playback, &PlaybackProvider::positionChanged, this,
                                     &TvLiveOverlayScreenState::rebuild));
    }
}

void TvLiveOverlayScreenState::rebuild() {
    // No value is cached behind the view properties, so one signal covers them. The sections and
    // the details have signals of their own, and code that changes those must emit them as well.
    Q_EMIT viewChanged();
}

// ---- what is shown ----

bool TvLiveOverlayScreenState::sameChannel(const std::optional<MediaItem>& a,
                                           const std::optional<MediaItem>& b) {
    // Two absent channels are not equal; otherwise an empty anchor would match when nothing plays.
    if (!a || !b) return false;
    if (a->id() == b->id()) return true;
    // Entries with different ids still match when they carry the same stream of the same source.
    // The first test keeps two channels that both have no stream id from matching, and the source
    // is compared because two sources may use the same stream id.
    return a->streamId() && a->streamId() == b->streamId() && a->sourceId() == b->sourceId();
}

std::optional<MediaItem> TvLiveOverlayScreenState::playingChannel() const {
    if (!m_playback) return std::nullopt;
    // During catch-up item() is the recording, while liveChannel() still names the channel it
    // belongs to, so the live channel is asked first.
    if (m_playback->liveChannel()) return m_playback->liveChannel();
    return m_playback->item();
}

std::optional<MediaItem> TvLiveOverlayScreenState::pendingZapChannel() const {
    if (!m_pendingZapIndex || !m_playback) return std::nullopt;
    const QList<MediaItem>& list = m_playback->dvr().liveZapList();
    // The zap list can be replaced by a section change or a search while an index is pending, so
    // the index is checked on each read and an outdated one yields no channel.
    if (*m_pendingZapIndex < 0 || *m_pendingZapIndex >= list.size()) return std::nullopt;
    return list.at(*m_pendingZapIndex);
}

std::optional<MediaItem> TvLiveOverlayScreenState::shownChannel() const {
    if (auto pending = pendingZapChannel()) return pending;
    return playingChannel();
}

// True while the bar shows a channel that is not the one playing. The getters then leave out the
// playback's programme, delay and errors, which belong to the channel still on screen. A pending
// index that points at the playing channel is no preview.
bool TvLiveOverlayScreenState::previewOnly() const {
    const auto pending = pendingZapChannel();
    return pending && !sameChannel(pending, playingChannel());
}

// Takes the first match in the zap list. -1 means the playing channel is not in it, for instance
// after browsing to another section; infoNumber() then shows a dash and zap() picks another
// starting point.
int TvLiveOverlayScreenState::playingIndex() const {
    if (!m_playback) return -1;
    const std::optional<MediaItem> playing = playingChannel();
    const QList<MediaItem>& list = m_playback->dvr().liveZapList();
    for (int i = 0; i < list.size(); ++i)
        if (sameChannel(list.at(i), playing)) return i;
    return -1;
}

std::optional<EpgProgram> TvLiveOverlayScreenState::nowProgram() const {
    const auto shown = shownChannel();
    if (!shown || !m_library) return std::nullopt;
    // The playback's own programme goes first, except in a preview, where it would describe the
    // channel being left. The guide is the fallback in both cases.
    if (!previewOnly() && m_playback)
        if (auto p = m_playback->dvr().currentProgram()) return p;
    return m_library->epg().guides().programAt(*shown, m_library->clock().now());
}

std::optional<EpgProgram> TvLiveOverlayScreenState::nextProgram() const {
    const auto shown = shownChannel();
    if (!shown || !m_library) return std::nullopt;
    if (!previewOnly() && m_playback)
        if (auto p = m_playback->dvr().nextProgram()) return p;
    return m_library->epg().guides().nextProgramFor(*shown);
}

QString TvLiveOverlayScreenState::layer() const {
    switch (m_overlay) {
    case Overlay::info:
        return QStringLiteral("info");
    case Overlay::browse:
        return QStringLiteral("browse");
    case Overlay::guide:
        return QStringLiteral("guide");
    case Overlay::settings:
        return QStringLiteral("settings");
    case Overlay::epg:
        return QStringLiteral("epg");
    case Overlay::none:
        break;
    }
    return QStringLiteral("none");
}

// The info bar is not a panel: with only the bar up, arrows still zap or move among its actions,
// while an open panel gets them for its own focus.
bool TvLiveOverlayScreenState::panelOpen() const {
    return m_overlay == Overlay::browse || m_overlay == Overlay::guide || m_overlay == Overlay::settings ||
           m_overlay == Overlay::epg;
}

bool TvLiveOverlayScreenState::showVideo() const {
    return m_playback && m_playback->hasCurrentItem() && !m_playback->isMinimized();
}

bool TvLiveOverlayScreenState::showEmpty() const {
    // An error ends loading here even if isLoading() still reports true.
    const bool loadingPlayback = m_playback && m_playback->isLoading() && !m_playback->error();
    // Keeps the empty state and the spinner apart: this is exactly the case in which showSpinner()
    // returns true, so a list that is still loading is not shown as empty.
    if (m_channelsLoading && m_overlay != Overlay::browse && !loadingPlayback) return false;
    return m_channelList.isEmpty() && m_overlay != Overlay::browse;
}

bool TvLiveOverlayScreenState::showSpinner() const {
    const bool loadingPlayback = m_playback && m_playback->isLoading() && !m_playback->error();
    return m_channelsLoading && m_overlay != Overlay::browse && !loadingPlayback;
}

// Hidden during a preview, as showError() is, because the loading or failing session is the one
// being left, not the channel named in the bar.
bool TvLiveOverlayScreenState::showLoadingBadge() const {
    return m_playback && m_playback->isLoading() && !m_playback->error() && m_overlay != Overlay::browse &&
           !previewOnly();
}

bool TvLiveOverlayScreenState::showError() const {
    return m_playback && m_playback->error() && m_overlay != Overlay::browse && !previewOnly();
}

QString TvLiveOverlayScreenState::errorText() const {
    return m_playback ? m_playback->errorText() : QString();
}

bool TvLiveOverlayScreenState::hasSources() const {
    return m_library && !m_library->sources().sources().isEmpty();
}

bool TvLiveOverlayScreenState::showInfoBar() const {
    return m_overlay == Overlay::info && shownChannel().has_value();
}

QString TvLiveOverlayScreenState::infoTitle() const {
    const auto shown = shownChannel();
    if (!shown || !m_library) return {};
    return m_library->live().families().officialLiveTitle(*shown);
}

QString TvLiveOverlayScreenState::infoLogoUrl() const {
    const auto shown = shownChannel();
    return shown ? shown->thumbnailUrl().value_or(QString()) : QString();
}

QString TvLiveOverlayScreenState::infoNumber() const {
    // The pending index wins, so the number follows the key presses before anything is tuned: a
    // pending index of 4 shows 5 at once.
    const int index = m_pendingZapIndex ? *m_pendingZapIndex : playingIndex();
    return tvLiveChannelNumberText(index);
}

QString TvLiveOverlayScreenState::infoCount() const {
    const int count = m_playback ? int(m_playback->dvr().liveZapList().size()) : 0;
    return count >= 1 ? u" / " + QString::number(count) : QString();
}

QString TvLiveOverlayScreenState::infoNowLine() const {
    const auto p = nowProgram();
    // A programme without a title gives no line at all instead of bare times.
    return p && !p->title().isEmpty() ? programmeLine(*p) : QString();
}

QString TvLiveOverlayScreenState::infoNextLine() const {
    const auto p = nextProgram();
    return p && !p->title().isEmpty() ? ::zelv::nextLine(*p) : QString();
}

// A preview counts as playing, and atLiveEdge() treats it as live, so the badge reads LIVE for the
// channel about to be tuned even when the current session is paused or behind.
bool TvLiveOverlayScreenState::playing() const {
    return previewOnly() || (m_playback && m_playback->playing());
}

bool TvLiveOverlayScreenState::atLiveEdge() const {
    // Without a playback the edge is assumed too, so the badge has no delay to show.
    return previewOnly() || !m_playback || m_playback->dvr().isAtLiveEdge();
}

bool TvLiveOverlayScreenState::canLiveDvr() const {
    return !previewOnly() && m_playback && m_playback->dvr().canLiveDvr();
}

bool TvLiveOverlayScreenState::canStartOver() const {
    return !previewOnly() && m_playback && m_playback->dvr().canStartOver();
}

QString TvLiveOverlayScreenState::badgeText() const {
    const milliseconds delay = m_playback && !previewOnly() ? m_playback->dvr().liveDelay() : milliseconds(0);
    return tvLiveBadgeText(atLiveEdge(), playing(), delay);
}

bool TvLiveOverlayScreenState::badgeAtEdge() const {
    return atLiveEdge();
}

bool TvLiveOverlayScreenState::playheadShown() const {
    if (canLiveDvr()) return true;
    const auto p = nowProgram();
    // A programme needs a length of at least 1 ms, the same limit playheadProgress() uses before
    // it divides.
    return p && spanMicros(*p) >= 1000;
}

double TvLiveOverlayScreenState::playheadProgress() const {
    // Gathers the inputs and leaves the choice among them to livePlayheadProgress(). In a preview
    // the fields read from the playback keep their defaults, so only the guide's programme can
    // move the bar.
    LivePlayheadInputs in{
        .atLiveEdge = atLiveEdge(), .canLiveDvr = canLiveDvr(), .previewOnly = previewOnly()};
    const DateTime wall = wallClock();
    // The share of the programme that has passed at the wall clock: 20:00 to 21:00 at 20:15 gives
    // 0.25. The clamp holds a time before the start at 0 and one after the end at 1.
    if (const auto p = nowProgram(); p && spanMicros(*p) >= 1000)
        in.programElapsed =
            std::clamp(double(wall.micros() - p->start().micros()) / double(spanMicros(*p)), 0.0, 1.0);
    if (!previewOnly() && m_playback) {
        in.usesProgramScrubber = m_playback->dvr().usesProgramScrubber();
        in.liveProgramProgress = m_playback->dvr().liveProgramProgress();
        in.liveDvrProgress = m_playback->dvr().liveDvrProgress();
    }
    return livePlayheadProgress(in);
}

QString TvLiveOverlayScreenState::playheadLabel() const {
    const auto p = nowProgram();
    const bool preview = previewOnly();
    const DateTime wall = wallClock();
    const milliseconds delay = preview || !m_playback ? milliseconds(0) : m_playback->dvr().liveDelay();
    const bool programScrub = !preview && m_playback && m_playback->dvr().usesProgramScrubber();
    // The most specific label goes first: scrubbing within a programme, then scrubbing the DVR
    // window with or without a title, then the plain live word when no programme is known, and
    // last the programme's start and end.
    if (programScrub && p)
        return formatLiveProgramScrubLabel(atLiveEdge(), hhmm(wall), l10n().liveBadge(), delay, p->title());
    if (canLiveDvr())
        return formatLiveDvrScrubLabel(hhmm(wall), delay, l10n().dvrScrubHint(), l10n().liveBadge(),
                                       p ? std::optional<QString>(p->title()) : std::nullopt);
    if (!p) return l10n().liveBadge();
    return hhmm(p->start()) + u"–" + hhmm(p->end());
}

DateTime TvLiveOverlayScreenState::wallClock() const {
    // The playback's wall clock applies only to the channel that plays; a preview uses the
    // library's clock. With neither, time zero is returned, so callers always get a valid value.
    if (!previewOnly() && m_playback) return m_playback->dvr().playbackWallClock();
    return m_library ? m_library->clock().now() : DateTime::fromMicros(0, true);
}

bool TvLiveOverlayScreenState::playheadBehind() const {
    return canLiveDvr() && !atLiveEdge();
}

double TvLiveOverlayScreenState::playheadLiveFraction() const {
    // -1 stands for no live marker: in a preview, without a playback, when the programme scrubber
    // is not in use, or when the playback knows no fraction.
    if (previewOnly() || !m_playback || !m_playback->dvr().usesProgramScrubber()) return -1;
    return m_playback->dvr().liveProgramLiveFraction().value_or(-1);
}

bool TvLiveOverlayScreenState::canToggleScrubMode() const {
    return canLiveDvr() && nowProgram().has_value() && m_library;
}

QVariantList TvLiveOverlayScreenState::sections() const {
    QVariantList out;
    const auto add = [&](const QString& id, const QString& label, bool pinned) {
        out.append(QVariantMap{{QStringLiteral("id"), id},
                               {QStringLiteral("label"), label},
                               {QStringLiteral("pinned"), pinned},
                               {QStringLiteral("selected"), id == m_sectionId}});
    };
    // These four ids must match the strings in tvLiveBrowseSectionKind(); an id it does not know
    // is treated as a category. They are listed even without a library, so the pane is never
    // empty.
    add(QStringLiteral("for_you"), l10n().forYou(), false);
    add(QStringLiteral("favorites"), l10n().favorites(), false);
    add(QStringLiteral("recents"), l10n().recentlyWatched(), false);
    add(QStringLiteral("all"), l10n().all(), false);
    if (!m_library) return out;
    const QStringList pins = m_library->live().pins().favoriteCategoryIds();
    const QList<IptvCategory> categories = iptvCategoriesWithFavoritesFirst(
        liveBrowseCategories(m_liveGroupNames, m_library->live().categories().liveCategories()), pins);
    // The cat: prefix keeps a category id from colliding with the fixed ids, and categoryFor()
    // strips it again. Pins are looked up by id and by name because either may have been stored.
    for (const IptvCategory& c : categories)
        add(u"cat:" + c.id(), cleanIptvDisplayName(c.name()),
            pins.contains(c.id()) || pins.contains(c.name()));
    return out;
}

bool TvLiveOverlayScreenState::sectionPages() const {
    return tvLiveBrowseSectionPages(tvLiveBrowseSectionKind(m_sectionId));
}

int TvLiveOverlayScreenState::currentChannelRow() const {
    // The channel last focused in the panes is the anchor, otherwise the one shown. No match gives
    // row 0, so the focus has somewhere to stand, whereas playingChannelRow() returns -1 to mark
    // no row.
    const auto anchor = m_focusedChannel ? m_focusedChannel : shownChannel();
    for (int i = 0; i < m_channelList.size(); ++i)
        if (sameChannel(m_channelList.at(i), anchor)) return i;
    return 0;
}

int TvLiveOverlayScreenState::playingChannelRow() const {
    const auto shown = shownChannel();
    for (int i = 0; i < m_channelList.size(); ++i)
        if (sameChannel(m_channelList.at(i), shown)) return i;
    return -1;
}

QVariantMap TvLiveOverlayScreenState::details() const {
    // Describes the focused channel, or the shown one when nothing was focused. QML hands back
    // only an index into the programmes listed here, so browseProgramSelected() must ask
    // nearbyPrograms() with the same arguments; changing one call without the other would start a
    // different programme.
    const auto channel = m_focusedChannel ? m_focusedChannel : shownChannel();
    if (!channel || !m_library) return {};
    EpgGuides& guides = m_library->epg().guides();
    LiveFamilies& families = m_library->live().families();
    const DateTime now = m_library->clock().now();
    QVariantMap out{{QStringLiteral("title"), families.officialLiveTitle(*channel)},
                    {QStringLiteral("logoUrl"), channel->thumbnailUrl().value_or(QString())}};
    if (const auto p = guides.nowPlayingFor(*channel)) {
        out.insert(QStringLiteral("nowLine"), programmeLine(*p));
        out.insert(QStringLiteral("progress"), p->progressAt(now));
        out.insert(QStringLiteral("description"), p->description().value_or(QString()));
    }
    if (const auto p = guides.nextProgramFor(*channel))
        out.insert(QStringLiteral("nextLine"), ::zelv::nextLine(*p));
    const bool catchup = families.liveSupportsCatchup(*channel);
    const int before = tvLiveBrowseEpgBeforeCount(families.liveFamilyCatchupDays(*channel), catchup);
    QVariantList programmes;
    int airing = -1;
    for (const EpgProgram& p : guides.nearbyPrograms(*channel, 6, before, now)) {
        const TvLiveBrowseProgramAction action = tvLiveBrowseProgramAction(catchup, now, p);
        // If programmes overlap, the first one airing is kept.
        if (airing < 0 && p.isAiringAt(now)) airing = int(programmes.size());
        QString when = hhmm(p.start()) + u"–" + hhmm(p.end());
        // Only programmes of another local day get a date in front: one on 5 March reads 05/03 and
        // then its times, while today's show the times alone.
        if (!sameLocalDate(p.start(), now)) {
            const CivilTime c = p.start().toLocal().civil();
            when = QStringLiteral("%1/%2 ").arg(c.day, 2, 10, QChar(u'0')).arg(c.month, 2, 10, QChar(u'0')) +
                   when;
        }
        if (action == TvLiveBrowseProgramAction::watchLive) when += u"  ·  " + l10n().now();
        if (action == TvLiveBrowseProgramAction::playCatchup) when += u"  ·  " + l10n().catchup();
        // The action goes to QML as its enum number: watchLive 0, playCatchup 1, none 2.
        // Reordering TvLiveBrowseProgramAction changes what QML receives.
        programmes.append(QVariantMap{{QStringLiteral("title"), p.title()},
                                      {QStringLiteral("when"), when},
                                      {QStringLiteral("action"), int(action)}});
    }
    out.insert(QStringLiteral("programmes"), programmes);
    // The guide opens on the programme airing now.
    out.insert(QStringLiteral("airingIndex"), std::max(0, airing));
    return out;
}

// ---- start-up and the section's channels ----

void TvLiveOverlayScreenState::start() {
    // Runs once per overlay; later calls do nothing, so the view may call it again without opening
    // a second channel.
    if (m_bootstrapped) return;
    m_bootstrapped = true;
    // A pop of the route (another element's back) goes through the overlay's own Back.
    if (RouterPort* router = RouterPort::current()) {
        // The guard holds a weak pointer, so a pop that arrives after the overlay is destroyed
        // finds null and does nothing.
        const QPointer<TvLiveOverlayScreenState> self(this);
        router->setPopGuard(this, [self] {
            if (self) self->routeBack();
        });
    }
    startTask(bootstrap(), QStringLiteral("start"));
}

QCoro::Task<> TvLiveOverlayScreenState::bootstrap() {
    // Loads the list, waits for a session that is already opening, then keeps the playing live
    // channel or opens a recent one. Failures are logged inside, so the end of the start-up is
    // reached either way while the overlay, its library and its playback exist.
    const LivenessToken alive = m_scope.token();
    try {
        co_await reloadChannels();
    } catch (const std::exception& e) {
        // The list shows its empty state; the next section change loads again.
        ZelvLog::w(kTag, u"channel list failed: " + QString::fromUtf8(e.what()));
    }
    if (!alive) co_return;
    // With no channels there is nothing to tune: loading ends here, the empty state shows, and the
    // playback is left as it was.
    if (m_channelList.isEmpty()) {
        m_channelsLoading = false;
        m_bootstrapDone = true;
        rebuild();
        co_return;
    }
    // Waits for a session opened elsewhere, so that playingChannel() below can name it and it is
    // not replaced by a recent channel. The number of polls limits the wait; after that the
    // start-up goes on with what is known.
    for (int i = 0; i < kOpeningPolls && m_playback && m_playback->opening(); ++i) {
        co_await UiClock::instance().timerSource().sleep(milliseconds(kOpeningPollMs));
        if (!alive) co_return;
    }
    // Read only after the waits above, because both may have been replaced or destroyed meanwhile.
    // The weak pointers also cover the waits that follow.
    const QPointer<PlaybackProvider> playback = m_playback;
    const QPointer<LibraryProvider> lib = m_library;
    if (!playback || !lib) co_return;
    const std::optional<MediaItem> playing = playingChannel();
    const bool catchupOfLive =
        playback->liveChannel() && playback->item() && playback->item()->kind() == MediaKind::catchup;
    try {
        // Either case leaves playing with a value: the first tests it, and in the second
        // playingChannel() returned the live channel. That is why it can be dereferenced below
        // without another test.
        if ((playing && playing->kind() == MediaKind::live) || catchupOfLive) {
            const MediaItem resolved = lib->live().families().resolveLiveChannel(*playing);
            const bool listed = std::any_of(m_channelList.begin(), m_channelList.end(),
                                            [&](const MediaItem& c) { return sameChannel(c, resolved); });
            // A playing channel that is not in the loaded list goes in front, otherwise it would
            // have no index to zap from. With A and B loaded and X playing, the list becomes X, A,
            // B, and X is shown as number 1.
            if (!listed) {
                m_channelList.prepend(resolved);
                m_loadedCount = int(m_channelList.size());
                m_channels->setChannels(m_channelList);
            }
            playback->dvr().setLiveZapList(m_channelList);
            startTask(fetchGuideOf(lib, resolved), QStringLiteral("guide"));
            if (playback->isMinimized()) co_await playback->expand();
        } else {
            playback->dvr().setLiveZapList(m_channelList);
            const QList<MediaItem> recents = lib->live().pins().recentChannels();
            // The most recent channel is preferred; the first of the list serves a user who has no
            // recents.
            const MediaItem first = recents.isEmpty() ? m_channelList.first() : recents.first();
            const MediaItem resolved = lib->live().families().resolveLiveChannel(first);
            co_await playback->open(resolved, true);
            if (alive && lib) startTask(fetchGuideOf(lib, resolved), QStringLiteral("guide"));
        }
    } catch (const std::exception& e) {
        // Caught here so that a failed opening still clears the loading flag and brings up the bar
        // below.
        ZelvLog::w(kTag, u"opening the channel failed: " + QString::fromUtf8(e.what()));
    }
    if (!alive) co_return;
    m_channelsLoading = false;
    m_bootstrapDone = true;
    rebuild();
    Q_EMIT focusRequested(QStringLiteral("root"));
    flashInfo();
}

std::optional<IptvCategory> TvLiveOverlayScreenState::categoryFor(const QString& sectionId) const {
    if (tvLiveBrowseSectionKind(sectionId) != TvLiveBrowseSectionKind::category || !m_library)
        return std::nullopt;
    // Drops the four characters of cat:, so cat:news looks for news. A listed category matches by
    // id or by name. A name known only from the live database's groups gets a minimal category
    // with that name as its id, so it can still be loaded.
    const QString key = sectionId.mid(4);
    for (const IptvCategory& c : m_library->live().categories().liveCategories())
        if (c.id() == key || c.name() == key) return c;
    if (m_liveGroupNames.contains(key))
        return IptvCategory(IptvCategory::Fields{.id = key, .name = key, .kind = IptvCategoryKind::live});
    return std::nullopt;
}

QCoro::Task<QList<MediaItem>> TvLiveOverlayScreenState::loadSection(QString sectionId, QString query) {
    // Fetches the first page of a section for reloadChannels(). The arguments are taken by value
    // because they must outlive the waits. A blank query means no filter, and a library that goes
    // away during a wait gives an empty list.
    const QPointer<LibraryProvider> lib = m_library;
    if (!lib) co_return QList<MediaItem>{};
    const QString trimmed = query.trimmed();
    const std::optional<QString> q = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    const LivenessToken alive = m_scope.token();
    switch (tvLiveBrowseSectionKind(sectionId)) {
    case TvLiveBrowseSectionKind::forYou: {
        QList<MediaItem> page = co_await lib->live().pages().pageLiveChannels({.limit = kForYouLimit});
        if (!alive || !lib) co_return QList<MediaItem>{};
        if (page.isEmpty()) {
            // The shelves, unless they take longer than 6 s.
            auto result = std::make_shared<Promise<std::optional<QList<ForYouShelf>>>>();
            // Two tasks share one promise: this one brings the shelves, the next completes it
            // empty after the time limit. The shared pointer is needed because the slower task may
            // touch the promise after this function has returned. The lambdas take their data as
            // parameters, not captures, since captures would go with the temporary lambda while
            // the coroutine is still suspended.
            m_scope.start(
                [](QPointer<LibraryProvider> l,
                   std::shared_ptr<Promise<std::optional<QList<ForYouShelf>>>> out) -> QCoro::Task<> {
                    try {
                        if (!l) throw std::runtime_error("no library");
                        QList<ForYouShelf> shelves = co_await l->live().shelves().buildForYouLiveShelves(
                            {.perShelf = kForYouPerShelf});
                        out->complete(std::optional<QList<ForYouShelf>>(std::move(shelves)));
                    } catch (...) {
                        out->fail(std::current_exception());
                    }
                }(lib, result));
            m_scope.start(
                [](std::shared_ptr<Promise<std::optional<QList<ForYouShelf>>>> out) -> QCoro::Task<> {
                    co_await UiClock::instance().timerSource().sleep(milliseconds(kForYouShelvesMs));
                    out->complete(std::optional<QList<ForYouShelf>>());
                }(result));
            const std::optional<QList<ForYouShelf>> shelves = co_await *result;
            // One channel may sit on several shelves; it is added where it appears first, which
            // keeps the shelf order.
            QSet<QString> seen;
            if (shelves)
                for (const ForYouShelf& shelf : *shelves)
                    for (const MediaItem& c : shelf.items)
                        if (!seen.contains(c.id())) {
                            seen.insert(c.id());
                            page.append(c);
                        }
        }
        co_return filtered(page, q);
    }
    case TvLiveBrowseSectionKind::favorites:
        co_return filtered(lib->live().pins().favoriteChannels(), q);
    case TvLiveBrowseSectionKind::recents:
        co_return filtered(lib->live().pins().recentChannels(), q);
    case TvLiveBrowseSectionKind::all: {
        const LivePageRequest request{.limit = kPage, .offset = 0, .query = q};
        QList<MediaItem> page = co_await lib->live().pages().pageLiveChannels(request);
        if (!alive || !lib) co_return QList<MediaItem>{};
        // An empty page may only mean that the listing is not loaded yet, so it is warmed and
        // asked for once more. A second empty page is taken as the answer. A search without a hit
        // goes this way too.
        if (page.isEmpty()) {
            co_await lib->live().pages().ensureLiveListingsWarm(std::nullopt);
            if (!alive || !lib) co_return QList<MediaItem>{};
            page = co_await lib->live().pages().pageLiveChannels(request);
        }
        co_return page;
    }
    case TvLiveBrowseSectionKind::category: {
        const std::optional<IptvCategory> category = categoryFor(sectionId);
        if (!category) co_return QList<MediaItem>{};
        // Pages are asked for by the category's name, not its id.
        const LivePageRequest request{.limit = kPage, .groupName = category->name(), .offset = 0, .query = q};
        QList<MediaItem> page = co_await lib->live().pages().pageLiveChannels(request);
        if (!alive || !lib) co_return QList<MediaItem>{};
        if (page.isEmpty()) {
            co_await lib->live().ensureLiveCategoryAvailable(*category);
            if (!alive || !lib) co_return QList<MediaItem>{};
            page = co_await lib->live().pages().pageLiveChannels(request);
        }
        co_return page;
    }
    }
    co_return QList<MediaItem>{};
}

QCoro::Task<bool> TvLiveOverlayScreenState::reloadChannels() {
    // Returns true only when this load's list was applied. False means that the overlay is gone or
    // that another section or query has taken over, and the caller must then leave the loading
    // flag alone. Exceptions pass through to the caller.
    const LivenessToken alive = m_scope.token();
    m_loadedCount = 0;
    m_hasMore = false;
    // Copies of what is being asked for, compared after the wait to tell whether the answer is
    // still wanted.
    const QString section = m_sectionId;
    const QString query = m_searchQuery;
    QList<MediaItem> list = co_await loadSection(section, query);
    if (!alive) co_return false;
    // A later section change or search owns the list now.
    if (section != m_sectionId || query != m_searchQuery) co_return false;
    // A full page suggests that more follow, a shorter one is the end. Sections that do not page
    // arrive whole.
    m_hasMore = sectionPages() && list.size() > kPage - 1;
    applyChannels(std::move(list));
    co_return true;
}

// Replaces the list in the three places that must agree: the member used for row numbers, the
// model QML shows, and the playback's zap list. Browsing to a section therefore also changes what
// up and down step through. channelsReady() goes out last, when a row looked up in its handler is
// valid in all three.
void TvLiveOverlayScreenState::applyChannels(QList<MediaItem> list) {
    m_channelList = std::move(list);
    m_loadedCount = int(m_channelList.size());
    m_channels->setChannels(m_channelList);
    if (m_playback) m_playback->dvr().setLiveZapList(m_channelList);
    prefetchGuides(m_channelList.mid(0, kPrefetchFirst));
    rebuild();
    Q_EMIT channelsReady();
}

QCoro::Task<> TvLiveOverlayScreenState::reloadAndSettle() {
    const LivenessToken alive = m_scope.token();
    const QString section = m_sectionId;
    const QString query = m_searchQuery;
    try {
        // A superseded load leaves the spinner to the one that replaced it.
        if (!co_await reloadChannels()) co_return;
    } catch (const std::exception& e) {
        // Caught here, so the spinner never stays: the list shows its empty state and the next
        // change loads again.
        ZelvLog::w(kTag, u"channel list failed: " + QString::fromUtf8(e.what()));
        // A failure of an outdated load must not clear the list of the load that replaced it.
        if (!alive || section != m_sectionId || query != m_searchQuery) co_return;
        applyChannels({});
    }
    if (!alive) co_return;
    m_channelsLoading = false;
    rebuild();
}

void TvLiveOverlayScreenState::loadMoreChannels() {
    if (!sectionPages() || !m_hasMore || m_loadingMore || m_channelsLoading) return;
    // Set here and not inside the coroutine, so several calls during one scroll start a single
    // load. loadMore() clears it on success and on failure.
    m_loadingMore = true;
    startTask(loadMore(), QStringLiteral("more channels"));
}

QCoro::Task<> TvLiveOverlayScreenState::loadMore() {
    const LivenessToken alive = m_scope.token();
    const QPointer<LibraryProvider> lib = m_library;
    const QString section = m_sectionId;
    const QString query = m_searchQuery;
    // The position this page continues from, kept to recognise a list that changed during the
    // wait.
    const int offset = m_loadedCount;
    QList<MediaItem> page;
    try {
        const QString trimmed = query.trimmed();
        const std::optional<QString> q = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
        const std::optional<IptvCategory> category = categoryFor(section);
        const bool all = tvLiveBrowseSectionKind(section) == TvLiveBrowseSectionKind::all;
        if (lib && (all || category)) {
            LivePageRequest request{.limit = kPage, .offset = offset, .query = q};
            if (category) request.groupName = category->name();
            page = co_await lib->live().pages().pageLiveChannels(request);
        }
    } catch (...) {
        // A flag left on would block paging for good, so it is cleared before the error goes on to
        // startTask() for the log.
        if (alive) m_loadingMore = false;
        throw;
    }
    if (!alive) co_return;
    m_loadingMore = false;
    // Only onto the list it was asked for, at the count it was asked at.
    if (section != m_sectionId || query != m_searchQuery || offset != m_loadedCount) co_return;
    if (page.isEmpty()) {
        m_hasMore = false;
        rebuild();
        co_return;
    }
    // Pages can overlap when the listing changes between two requests, so channels already held
    // are dropped and do not appear twice.
    QSet<QString> known;
    for (const MediaItem& c : m_channelList)
        known.insert(c.id());
    QList<MediaItem> fresh;
    for (const MediaItem& c : page)
        if (!known.contains(c.id())) {
            known.insert(c.id());
            fresh.append(c);
        }
    // A page with nothing new would leave the offset where it was and be asked for again without
    // end, so paging stops.
    if (fresh.isEmpty()) {
        m_hasMore = false;
        rebuild();
        co_return;
    }
    // Measured on the page as delivered, not on what was new: a full page with a few duplicates
    // still counts as full.
    m_hasMore = page.size() > kPage - 1;
    m_channelList.append(fresh);
    m_loadedCount = int(m_channelList.size());
    m_channels->appendChannels(fresh);
    if (m_playback) m_playback->dvr().setLiveZapList(m_channelList);
    prefetchGuides(fresh.mid(0, kPrefetchFirst));
    rebuild();
    Q_EMIT channelsReady();
}

void TvLiveOverlayScreenState::prefetchGuides(const QList<MediaItem>& channels) {
    // Asks for the guides of a few channels, leaving out those with the guide switched off,
    // already loaded, loading, or requested earlier by this overlay. The batch is limited to
    // kPrefetchMax; channels beyond that are picked up when browseVisibleRows() reports them.
    if (channels.isEmpty() || !m_library) return;
    EpgGuides& guides = m_library->epg().guides();
    QList<MediaItem> batch;
    for (const MediaItem& c : channels) {
        if (!guides.isEpgEnabledForChannel(c)) continue;
        // Keyed per source: equal stream ids of two sources are two guides.
        const QString key = EpgGuides::guideKeyFor(c);
        if (guides.epgByChannel().contains(key) || guides.isGuideLoading(c)) continue;
        if (m_guideRequested.contains(key)) continue;
        // Marked before the fetch starts, so calls that come while it runs do not ask again.
        // fetchGuides() takes the mark off when no guide arrived.
        m_guideRequested.insert(key);
        batch.append(c);
        if (batch.size() >= kPrefetchMax) break;
    }
    if (!batch.isEmpty()) startTask(fetchGuides(batch), QStringLiteral("guide prefetch"));
}

QCoro::Task<> TvLiveOverlayScreenState::fetchGuides(QList<MediaItem> batch) {
    const LivenessToken alive = m_scope.token();
    const QPointer<LibraryProvider> lib = m_library;
    std::exception_ptr error;
    try {
        co_await lib->epg().guides().fetchChannelGuides(batch, kPrefetchConcurrency);
    } catch (...) {
        // The error is held back until the marks below are cleaned up, and then thrown again so
        // that startTask() logs it. If the overlay or the library is gone, it is dropped.
        error = std::current_exception();
    }
    if (!alive || !lib) co_return;
    // What did not arrive may be asked for again.
    for (const MediaItem& c : batch) {
        const QString key = EpgGuides::guideKeyFor(c);
        if (lib->epg().guides().isEpgEnabledForChannel(c) &&
            !lib->epg().guides().epgByChannel().contains(key))
            m_guideRequested.remove(key);
    }
    if (error) std::rethrow_exception(error);
}

void TvLiveOverlayScreenState::ensureLiveGroupNames() {
    if (!m_library) return;
    const int revision = m_library->live().liveDbRevision();
    // Names already read for this revision are reused. An empty result is not taken as final: it
    // is asked for again as long as a live database exists.
    if (m_liveGroupNamesRevision == revision && !m_liveGroupNames.isEmpty()) return;
    if (m_liveGroupNamesRevision != revision || m_library->live().hasLiveDb())
        startTask(loadLiveGroupNames(++m_liveGroupNamesRequest), QStringLiteral("group names"));
}

QCoro::Task<> TvLiveOverlayScreenState::loadLiveGroupNames(int request) {
    const LivenessToken alive = m_scope.token();
    const QPointer<LibraryProvider> lib = m_library;
    if (!lib) co_return;
    QStringList names = co_await lib->live().categories().liveGroupNames();
    // Several requests may overlap; only the one with the latest number may store its names, so a
    // slow older answer cannot overwrite a newer one.
    if (!alive || !lib || request != m_liveGroupNamesRequest) co_return;
    m_liveGroupNames = std::move(names);
    m_liveGroupNamesRevision = lib->live().liveDbRevision();
    rebuild();
    Q_EMIT sectionsChanged();
}

// ---- layers ----

void TvLiveOverlayScreenState::openOverlay(Overlay overlay) {
    // A panel stays until it is closed, so the bar's hide timer must not run on underneath it.
    m_infoHideTimer->stop();
    m_overlay = overlay;
    m_infoActionsOpen = false;
    m_infoMenuExpanded = false;
    rebuild();
}

void TvLiveOverlayScreenState::openGuide() {
    // The guide is a grid of m_channelList, so without channels it does not open and the current
    // layer stays.
    if (m_channelList.isEmpty()) return;
    prefetchGuides(m_channelList.mid(0, kPrefetchFirst));
    openOverlay(Overlay::guide);
}

void TvLiveOverlayScreenState::openSchedule() {
    // The schedule opens without waiting for this; when the programmes arrive, guidesChanged
    // refreshes the view.
    if (const auto shown = shownChannel(); shown && m_library)
        startTask(fetchGuideOf(m_library, *shown), QStringLiteral("guide"));
    openOverlay(Overlay::epg);
}

void TvLiveOverlayScreenState::openSettings() {
    // Settings start at their root, so that the first Back closes the panel and does not step back
    // a page that is not open.
    m_settingsSubPage = false;
    openOverlay(Overlay::settings);
}

void TvLiveOverlayScreenState::openBrowse(const QString& sectionId) {
    // An empty id means keep the current section, as the Left key does; naming the current section
    // does not reload it either.
    const bool changes = !sectionId.isEmpty() && sectionId != m_sectionId;
    m_infoHideTimer->stop();
    ensureLiveGroupNames();
    if (changes) {
        m_sectionId = sectionId;
        m_searchQuery.clear();
        m_pendingSearch.clear();
        // The old rows go before rebuild(), so they are not shown under the new section's name
        // while its channels load.
        m_channelList.clear();
        m_channels->setChannels({});
        m_loadedCount = 0;
        m_hasMore = false;
        m_channelsLoading = true;
        m_focusedChannel.reset();
    }
    // Opened anew, the panes stand on the channel that is shown, not on the last one browsed.
    if (m_overlay != Overlay::browse && m_focusedChannel) {
        m_focusedChannel.reset();
        Q_EMIT detailsChanged();
    }
    m_overlay = Overlay::browse;
    m_infoActionsOpen = false;
    m_infoMenuExpanded = false;
    rebuild();
    if (changes) {
        Q_EMIT sectionsChanged();
        Q_EMIT detailsChanged();
    }
    if (changes) startTask(reloadAndSettle(), QStringLiteral("section"));
}

QVariantMap TvLiveOverlayScreenState::categoryActions(const QString& sectionId) const {
    const std::optional<IptvCategory> category = categoryFor(sectionId);
    if (!category || !m_library) return {};
    return liveCategoryActionFacts(*m_library, *category, sectionId);
}

void TvLiveOverlayScreenState::toggleFavoriteCategory(const QString& sectionId) {
    if (const std::optional<IptvCategory> category = categoryFor(sectionId))
        startTask(toggleLiveCategoryPinned(m_library, *category), QStringLiteral("favourite category"));
}

void TvLiveOverlayScreenState::toggleHiddenCategory(const QString& sectionId) {
    if (const std::optional<IptvCategory> category = categoryFor(sectionId))
        startTask(toggleLiveCategoryHidden(m_library, *category), QStringLiteral("hide category"));
}

void TvLiveOverlayScreenState::selectSection(const QString& sectionId) {
    // Choosing the section that is already current keeps its list, search and focused channel.
    // Another one resets the same state as openBrowse() does, with the signals sent before the
    // load so the pane shows the new choice at once.
    if (sectionId == m_sectionId) return;
    m_sectionId = sectionId;
    m_searchQuery.clear();
    m_pendingSearch.clear();
    m_channelList.clear();
    m_channels->setChannels({});
    m_loadedCount = 0;
    m_hasMore = false;
    m_channelsLoading = true;
    m_focusedChannel.reset();
    rebuild();
    Q_EMIT sectionsChanged();
    Q_EMIT detailsChanged();
    startTask(reloadAndSettle(), QStringLiteral("section"));
}

void TvLiveOverlayScreenState::browseSearchChanged(const QString& text) {
    // The text waits here until the debounce timer moves it to m_searchQuery. Loads compare
    // against m_searchQuery, so a load under way stays valid while the user is still typing.
    m_pendingSearch = text;
    m_searchDebounce->start(milliseconds(kSearchDebounceMs), false);
}

void TvLiveOverlayScreenState::browseChannelFocused(int row) {
    if (row < 0 || row >= m_channelList.size()) return;
    const MediaItem channel = m_channelList.at(row);
    // Focus can land on the same channel again, for example after the rows are refreshed; that
    // must not fetch its guide again.
    if (sameChannel(channel, m_focusedChannel)) return;
    m_focusedChannel = channel;
    rebuild();
    Q_EMIT detailsChanged();
    if (m_library)
        startTask(fetchGuideOf(m_library, m_library->live().families().resolveLiveChannel(channel)),
                  QStringLiteral("guide"));
}

void TvLiveOverlayScreenState::guideChoose(int row) {
    if (row < 0 || row >= m_channelList.size()) return;
    const MediaItem channel = m_channelList.at(row);
    // Closed before tuning, because flashInfo() at the end of tune() brings up the bar only when
    // no panel is open.
    closePanelOverlays();
    startTask(tune(channel), QStringLiteral("tune"));
}

void TvLiveOverlayScreenState::guideProgrammeChosen(int row, int which) {
    if (row < 0 || row >= m_channelList.size() || !m_library) return;
    const MediaItem channel = m_channelList.at(row);
    const MediaItem resolved = m_library->live().families().resolveLiveChannel(channel);
    EpgGuides& guides = m_library->epg().guides();
    const std::optional<EpgProgram> programme =
        which == 0 ? guides.nowPlayingFor(resolved) : guides.nextProgramFor(resolved);
    if (!programme) return;
    startTask(openCatchup(channel, *programme), QStringLiteral("catch-up"));
}

void TvLiveOverlayScreenState::browseWatchFocused() {
    const auto channel = m_focusedChannel ? m_focusedChannel : shownChannel();
    if (channel) startTask(promote(*channel), QStringLiteral("watch"));
}

void TvLiveOverlayScreenState::playActionChannel(int row) {
    if (row >= 0 && row < m_channelList.size())
        startTask(promote(m_channelList.at(row)), QStringLiteral("watch"));
}

void TvLiveOverlayScreenState::startOverActionChannel(int row) {
    if (row < 0 || row >= m_channelList.size() || !m_library) return;
    const MediaItem channel = m_channelList.at(row);
    // The programme the menu offered to start over.
    const std::optional<EpgProgram> programme =
        m_library->live().programmes().programAt(channel, m_library->clock().now());
    if (programme) startTask(openCatchup(channel, *programme), QStringLiteral("start over"));
}

void TvLiveOverlayScreenState::browseWatch(int row) {
    if (row < 0 || row >= m_channelList.size()) return;
    startTask(promote(m_channelList.at(row)), QStringLiteral("watch"));
}

void TvLiveOverlayScreenState::browseProgramSelected(int index) {
    const auto channel = m_focusedChannel ? m_focusedChannel : shownChannel();
    if (!channel || !m_library) return;
    LiveFamilies& families = m_library->live().families();
    const DateTime now = m_library->clock().now();
    const bool catchup = families.liveSupportsCatchup(*channel);
    // Builds the list from details() again with the same arguments, so the index means the same
    // row. The action is decided afresh at the current time: a programme that was still to come
    // when it was listed and has started since is watched live.
    const QList<EpgProgram> list = m_library->epg().guides().nearbyPrograms(
        *channel, 6, tvLiveBrowseEpgBeforeCount(families.liveFamilyCatchupDays(*channel), catchup), now);
    if (index < 0 || index >= list.size()) return;
    switch (tvLiveBrowseProgramAction(catchup, now, list.at(index))) {
    case TvLiveBrowseProgramAction::watchLive:
        startTask(promote(*channel), QStringLiteral("watch"));
        break;
    case TvLiveBrowseProgramAction::playCatchup:
        startTask(openCatchup(*channel, list.at(index)), QStringLiteral("catch-up"));
        break;
    case TvLiveBrowseProgramAction::none:
        break;
    }
}

void TvLiveOverlayScreenState::browseVisibleRows(int first, int end) {
    // The end is exclusive and clamped to no less than first, so a reversed range turns out empty.
    // With 10 channels, rows 8 to 15 become 8 to 10, which is two channels.
    first = std::clamp(first, 0, int(m_channelList.size()));
    end = std::clamp(end, first, int(m_channelList.size()));
    if (first < end) prefetchGuides(m_channelList.mid(first, end - first));
}

QCoro::Task<> TvLiveOverlayScreenState::promote(MediaItem channel) {
    const LivenessToken alive = m_scope.token();
    if (!m_library || !m_playback) co_return;
    const MediaItem resolved = m_library->live().families().resolveLiveChannel(channel);
    // Compared before anything changes: if the chosen channel is already the live one, the panels
    // close and the bar shows, but the stream is not opened again and the picture is not
    // interrupted.
    const bool same = sameChannel(m_playback->liveChannel(), resolved);
    cancelPendingZap(false);
    closePanelOverlays();
    if (same) {
        flashInfo();
        co_return;
    }
    // tune() is told not to raise the bar, since that happens here once it has finished.
    co_await tune(resolved, false);
    if (alive) flashInfo();
}

QCoro::Task<> TvLiveOverlayScreenState::openCatchup(MediaItem channel, EpgProgram programme) {
    const LivenessToken alive = m_scope.token();
    const QPointer<LibraryProvider> lib = m_library;
    const QPointer<PlaybackProvider> playback = m_playback;
    if (!lib || !playback) co_return;
    cancelPendingZap(false);
    const std::optional<MediaItem> item = co_await lib->epg().catchup().catchupItemAsync(
        lib->live().families().resolveLiveChannel(channel), programme);
    if (!alive) co_return;
    // Without an item the panel stays open under the message, so another programme can be chosen.
    // The panels close only once there is something to play.
    if (!item) {
        AppMessenger::instance().clearNow();
        AppMessenger::instance().showMessage(l10n().catchupRequiresArchive());
        co_return;
    }
    closePanelOverlays();
    co_await playback->open(*item, true);
    if (alive) flashInfo();
}

// ---- zapping ----

void TvLiveOverlayScreenState::onVerticalZap(int delta, bool repeat) {
    // With a panel open only the channel keys get this far, since key() leaves the arrows to the
    // panel. They zap at once, without the step that first reveals the bar.
    if (panelOpen()) {
        m_verticalRevealHeld = false;
        zap(delta);
        return;
    }
    if (tvLiveVerticalZapAction(m_overlay == Overlay::info, m_infoActionsOpen) ==
        TvLiveVerticalZapAction::revealChrome) {
        // The press that shows the bar is spent on that. With the bar hidden, the first Up shows
        // it, repeats while the key is held are ignored, and a fresh press starts to zap.
        m_verticalRevealHeld = true;
        flashInfo();
        return;
    }
    // Holding the key that revealed the bar does not start zapping.
    if (repeat && m_verticalRevealHeld) return;
    m_verticalRevealHeld = false;
    zap(delta);
}

void TvLiveOverlayScreenState::zap(int delta) {
    // Moves the preview and restarts the commit timer; nothing is tuned here. A pending index is
    // the starting point for the next press, so three quick presses move the preview three times
    // and open one channel, the last.
    if (!m_playback || delta == 0) return;
    const int count = int(m_playback->dvr().liveZapList().size());
    if (count == 0) return;
    std::optional<int64_t> target;
    if (m_pendingZapIndex) {
        target = liveZapRelativeIndexSkipping(*m_pendingZapIndex, delta, count);
    } else if (const int playing = playingIndex(); playing >= 0) {
        target = liveZapRelativeIndexSkipping(playing, delta, count);
    } else if (playingChannel()) {
        // A channel of another list plays: counted from its first entry.
        target = liveZapRelativeIndexSkipping(0, delta, count);
    } else {
        // Nothing plays: forward lands on the first channel, back on the last.
        target = liveZapRelativeIndexSkipping(-1, delta, count);
    }
    if (!target) return;
    m_zapCommitTimer->stop();
    // Set before flashInfo(), so the bar already shows the target and its hide timer leaves it up.
    m_pendingZapIndex = int(*target);
    flashInfo();
    m_zapCommitTimer->start(milliseconds(kZapCommitMs), false);
}

QCoro::Task<> TvLiveOverlayScreenState::commitPendingZap() {
    if (!m_pendingZapIndex || !m_playback) co_return;
    const QList<MediaItem> list = m_playback->dvr().liveZapList();
    // The list may have become shorter since the key was pressed; an index outside it is dropped
    // without tuning.
    if (*m_pendingZapIndex < 0 || *m_pendingZapIndex >= list.size()) {
        cancelPendingZap();
        co_return;
    }
    const MediaItem entry = list.at(*m_pendingZapIndex);
    // One step up and one down end on the channel that plays. It is not opened again; only the
    // preview is ended.
    if (sameChannel(entry, playingChannel())) {
        cancelPendingZap();
        co_return;
    }
    co_await tune(entry);
}

void TvLiveOverlayScreenState::cancelPendingZap(bool notify) {
    // Stopped even when nothing is pending. With notify false the redraw is left to the caller.
    m_zapCommitTimer->stop();
    if (!m_pendingZapIndex) return;
    m_pendingZapIndex.reset();
    if (notify) rebuild();
}

QCoro::Task<> TvLiveOverlayScreenState::tune(MediaItem channel, bool flash) {
    const LivenessToken alive = m_scope.token();
    m_zapCommitTimer->stop();
    // A preview of some other channel is dropped, or the bar would go on naming it. A preview of
    // the channel being tuned is kept until the opening has finished, so the bar does not fall
    // back to the old channel in between.
    if (const auto pending = pendingZapChannel(); pending && !sameChannel(pending, channel))
        m_pendingZapIndex.reset();
    const QPointer<LibraryProvider> lib = m_library;
    const QPointer<PlaybackProvider> playback = m_playback;
    if (!lib || !playback) co_return;
    // The list entry can stand for a family of variants; the resolved one is opened, while the
    // entry itself is kept for the comparison with the preview below.
    const MediaItem resolved = lib->live().families().resolveLiveChannel(channel);
    // Expanded: an open that does not expand docks the session, and the overlay would lose the
    // picture to the mini player on every zap.
    co_await playback->open(resolved, true);
    if (!alive || !lib) co_return;
    startTask(fetchGuideOf(lib, resolved), QStringLiteral("guide"));
    // Held against the list entry tuned, so a preferred variant with another id still ends the
    // preview and the bar hides.
    if (const auto pending = pendingZapChannel(); pending && sameChannel(pending, channel))
        m_pendingZapIndex.reset();
    if (flash)
        flashInfo();
    else
        rebuild();
}

void TvLiveOverlayScreenState::onDigit(const QString& digit) {
    // Typing a number replaces a zap in progress, so that both do not tune one after the other.
    cancelPendingZap(false);
    m_digitTimer->stop();
    // Only the last kDigitsHeld digits are kept: a digit too many pushes out the oldest one
    // instead of being refused.
    m_digitBuffer = QString(m_digitBuffer + digit).right(kDigitsHeld);
    rebuild();
    m_digitTimer->start(milliseconds(kDigitCommitMs), false);
}

QCoro::Task<> TvLiveOverlayScreenState::commitDigits() {
    const LivenessToken alive = m_scope.token();
    bool ok = false;
    const int64_t number = m_digitBuffer.toLongLong(&ok);
    // Cleared before the tuning starts, so the typed number leaves the screen and a digit pressed
    // meanwhile begins a new one. An empty buffer does not convert, and nothing is tuned.
    m_digitBuffer.clear();
    rebuild();
    const QPointer<PlaybackProvider> playback = m_playback;
    if (!ok || !playback) co_return;
    // The playback's number rule on its zap list, tuned as a zap is: its own number zap opens
    // docked, and the picture would leave the overlay.
    const std::optional<MediaItem> entry = resolveLiveZapNumber(playback->dvr().liveZapList(), number);
    if (!entry || !alive) co_return;
    co_await tune(*entry);
}

QCoro::Task<> TvLiveOverlayScreenState::confirmZapThenInfoActions() {
    const LivenessToken alive = m_scope.token();
    // The zap is finished first, so that the actions apply to the new channel. The order matters
    // for the view as well: tune() ends in flashInfo(), which closes the actions, so they have to
    // be opened after it.
    if (m_pendingZapIndex) co_await commitPendingZap();
    if (alive) openInfoActions();
}

// ---- the info bar ----

void TvLiveOverlayScreenState::flashInfo() {
    // Shows the plain bar, closing its actions if they were open, and starts its hide time again.
    // An open panel is left as it is; the call then only stops the timer.
    if (m_overlay == Overlay::none || m_overlay == Overlay::info) {
        m_overlay = Overlay::info;
        m_infoActionsOpen = false;
        m_infoMenuExpanded = false;
        rebuild();
    }
    scheduleInfoHide();
}

void TvLiveOverlayScreenState::scheduleInfoHide() {
    // Starts the time from zero on each call, so steady key presses keep the bar up. The open
    // actions have a hide time of their own.
    m_infoHideTimer->stop();
    if (panelOpen()) return;
    m_infoHideTimer->start(milliseconds(m_infoActionsOpen ? kInfoActionsHideMs : kInfoHideMs), false);
}

void TvLiveOverlayScreenState::openInfoActions() {
    // Seek steps call this while the actions are already open. The expanded menu and the focus are
    // then kept, and only the hide time starts again; otherwise the focus would jump to the play
    // button at each step.
    const bool wasOpen = m_infoActionsOpen && m_overlay == Overlay::info;
    m_overlay = Overlay::info;
    m_infoActionsOpen = true;
    if (!wasOpen) m_infoMenuExpanded = false;
    rebuild();
    scheduleInfoHide();
    if (!wasOpen) Q_EMIT focusRequested(QStringLiteral("play"));
}

void TvLiveOverlayScreenState::expandInfoMenu() {
    if (m_infoMenuExpanded) return;
    m_infoMenuExpanded = true;
    rebuild();
    scheduleInfoHide();
    // Asked for after rebuild(), when the view has been told that the menu is expanded and can
    // give it the focus.
    Q_EMIT focusRequested(QStringLiteral("browse"));
}

void TvLiveOverlayScreenState::collapseInfoMenu() {
    if (!m_infoMenuExpanded) return;
    m_infoMenuExpanded = false;
    rebuild();
    scheduleInfoHide();
    Q_EMIT focusRequested(QStringLiteral("play"));
}

void TvLiveOverlayScreenState::playPause() {
    startTask(playbackStep(QStringLiteral("toggle")), QStringLiteral("play/pause"));
}

void TvLiveOverlayScreenState::startOver() {
    startTask(playbackStep(QStringLiteral("startOver")), QStringLiteral("start over"));
}

void TvLiveOverlayScreenState::jumpToLive() {
    startTask(playbackStep(QStringLiteral("live")), QStringLiteral("jump to live"));
}

void TvLiveOverlayScreenState::toggleScrubMode() {
    if (canToggleScrubMode()) startTask(playbackStep(QStringLiteral("scrub")), QStringLiteral("scrub mode"));
}

void TvLiveOverlayScreenState::seekBy(int seconds) {
    // Only the sign of seconds counts; the distance is kSeekStepMs. -30 and -5 go back by the same
    // step, and 0 goes forward.
    startTask(playbackStep(seconds < 0 ? QStringLiteral("back") : QStringLiteral("forward")),
              QStringLiteral("seek"));
}

QCoro::Task<> TvLiveOverlayScreenState::playbackStep(QString what) {
    // Runs one transport action by name and then sets the bar to suit it: play/pause just prolongs
    // the current layer, start over and live return to the plain bar, and scrub mode and seeking
    // keep the actions open. A name not listed below seeks forward.
    const LivenessToken alive = m_scope.token();
    const QPointer<PlaybackProvider> playback = m_playback;
    if (!playback) co_return;
    if (what == u"toggle") {
        co_await playback->transport().togglePlayPause();
        if (alive) scheduleInfoHide();
    } else if (what == u"startOver") {
        co_await playback->dvr().startOverCurrentProgram();
        if (alive) flashInfo();
    } else if (what == u"live") {
        co_await playback->dvr().jumpToLive();
        if (alive) flashInfo();
    } else if (what == u"scrub") {
        const QPointer<LibraryProvider> library = m_library;
        if (!library) co_return;
        const LiveScrubMode mode = library->live().families().liveScrubMode();
        co_await library->live().families().setLiveScrubMode(
            mode == LiveScrubMode::timeline ? LiveScrubMode::program : LiveScrubMode::timeline);
        if (alive) openInfoActions();
    } else {
        co_await playback->dvr().seekLiveDvrBy(milliseconds(what == u"back" ? -kSeekStepMs : kSeekStepMs));
        if (alive) openInfoActions();
    }
}

void TvLiveOverlayScreenState::retry() {
    if (m_playback) startTask(m_playback->retry(), QStringLiteral("retry"));
}

void TvLiveOverlayScreenState::openSources() {
    if (RouterPort* router = RouterPort::current()) router->push(QStringLiteral("/sources"));
}

void TvLiveOverlayScreenState::goHome() {
    if (RouterPort* router = RouterPort::current()) router->go(QStringLiteral("/home"));
}

// ---- keys and Back ----

bool TvLiveOverlayScreenState::key(int key, bool repeat, bool playheadFocused) {
    // Returns true when the key is used up and false when the view's own focus handling should
    // have it. The order of the tests carries the rules: Back, the channel keys, play/pause and
    // digits work over an open panel, and what follows the later panel test works only without
    // one.
    const bool panel = panelOpen();
    const bool arrows = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
                        key == Qt::Key_Right || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    const bool up = key == Qt::Key_Up || key == Qt::Key_PageUp;
    const bool down = key == Qt::Key_Down || key == Qt::Key_PageDown;
    if (isTvBackKey(key)) {
        // A held Back is taken but not repeated, so it cannot step through several layers and out
        // of the overlay.
        if (!repeat) back(false);
        return true;
    }
    if (key == Qt::Key_ChannelUp || key == Qt::Key_ChannelDown) {
        onVerticalZap(key == Qt::Key_ChannelUp ? 1 : -1, repeat);
        return true;
    }
    // Of held keys, only the arrows and page keys do something here: they keep the open actions
    // from hiding, or go on zapping up and down. Held digits, OK and letters are not repeated.
    if (repeat) {
        if (panel) return false;
        if (arrows && m_infoActionsOpen) {
            scheduleInfoHide();
            return false;
        }
        if (up || down) {
            onVerticalZap(up ? 1 : -1, true);
            return true;
        }
        return false;
    }
    if (key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_MediaPlay || key == Qt::Key_MediaPause) {
        playPause();
        if (!panel) flashInfo();
        return true;
    }
    if (isDigitKey(key)) {
        onDigit(QString(QChar(u'0' + (key - Qt::Key_0))));
        return true;
    }
    if (panel) return false;
    // Down from the buttons opens the menu below them. With the playhead focused the key falls
    // through to the arrow branch, which leaves the focus move to the view. Up closes the menu
    // under the same rule.
    if (m_infoActionsOpen && down && !m_infoMenuExpanded && !playheadFocused) {
        expandInfoMenu();
        return true;
    }
    if (m_infoActionsOpen && up && m_infoMenuExpanded && !playheadFocused) {
        collapseInfoMenu();
        return true;
    }
    // Arrows stop here while the actions are open, so the zapping and browse branches below see
    // them only with the actions closed.
    if (m_infoActionsOpen && arrows) {
        scheduleInfoHide();
        return false;
    }
    // Taken without doing anything, so the key does not travel further.
    if (key == Qt::Key_V) return true;
    if (up || down) {
        onVerticalZap(up ? 1 : -1, false);
        return true;
    }
    if (key == Qt::Key_Space) {
        playPause();
        flashInfo();
        return true;
    }
    if (key == Qt::Key_AudioRewind || key == Qt::Key_Comma || key == Qt::Key_AudioForward ||
        key == Qt::Key_Period) {
        // Without a DVR window these keys do nothing, but they still count as used.
        if (canLiveDvr()) {
            const bool backward = key == Qt::Key_AudioRewind || key == Qt::Key_Comma;
            if (m_playback)
                startTask(
                    m_playback->dvr().seekLiveDvrBy(milliseconds(backward ? -kSeekStepMs : kSeekStepMs)),
                    QStringLiteral("seek"));
            flashInfo();
        }
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // Right opens the recents; Left opens the panes on the section last used.
        if (tvLiveDpadAction(key, m_infoActionsOpen) == TvLiveDpadAction::openRecents)
            openBrowse(QStringLiteral("recents"));
        else
            openBrowse();
        return true;
    }
    if (key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // With the actions open, OK belongs to the focused button.
        if (m_infoActionsOpen) return false;
        startTask(confirmZapThenInfoActions(), QStringLiteral("select"));
        return true;
    }
    if (key == Qt::Key_I || key == Qt::Key_Info) {
        flashInfo();
        return true;
    }
    if (key == Qt::Key_G || key == Qt::Key_Guide) {
        openGuide();
        return true;
    }
    if (key == Qt::Key_M || key == Qt::Key_Menu || key == Qt::Key_TopMenu) {
        openSettings();
        return true;
    }
    if (key == Qt::Key_P && phoneRemoteEntryAvailable()) {
        openPhoneRemote();
        return true;
    }
    return false;
}

void TvLiveOverlayScreenState::openPhoneRemote() {
    if (!phoneRemoteEntryAvailable()) return;
    PhoneRemoteEntry::instance().open();
}

void TvLiveOverlayScreenState::routeBack() {
    back(true);
}

void TvLiveOverlayScreenState::back(bool allowLeave) {
    // Back comes in by two ways, as a key with allowLeave false and through the route's pop guard
    // with it true. The gate keeps one press that arrives on both from acting twice, for example
    // closing a panel and then leaving the channel.
    if (!m_backGate->claim()) return;
    if (m_backGate->takeAbsorbLeave()) return;
    const bool panel = panelOpen();
    const bool steppedBack = m_overlay == Overlay::settings && m_settingsSubPage;
    switch (tvLiveBackAction(panel, steppedBack, chromeVisible())) {
    case TvLiveBackAction::popSettingsPage:
        m_settingsSubPage = false;
        // Settings stay open at their root, and a leave that follows from the same press is
        // absorbed.
        m_backGate->armAbsorbLeave();
        m_backLeavePending = false;
        break;
    case TvLiveBackAction::closeOverlay:
    case TvLiveBackAction::hideChrome:
        // Back discards a pending up/down zap.
        if (m_overlay == Overlay::info) cancelPendingZap(false);
        closePanelOverlays(true);
        break;
    case TvLiveBackAction::leaveWatch:
        if (allowLeave) {
            // The route asked to leave, so the delayed leave started by the key is called off and
            // the overlay goes now.
            m_backLeavePending = false;
            startTask(exitWatch(), QStringLiteral("leave"));
        } else {
            // The key does not leave at once. The gate is opened again so that a route pop of the
            // same press gets through and leaves; if none comes, the timer does it after
            // kBackLeaveRetryMs.
            m_backGate->reset();
            m_backLeavePending = true;
            m_backLeaveTimer->start(milliseconds(kBackLeaveRetryMs), false);
        }
        break;
    }
}

void TvLiveOverlayScreenState::overlayClosedByBack() {
    closePanelOverlays(true);
}

void TvLiveOverlayScreenState::closePanelOverlays(bool absorbLeave) {
    // True when Back caused the closing: the gate is claimed and the next leave absorbed, so the
    // press ends with the panel. Closings that follow a choice pass false, and the next Back then
    // counts in full.
    if (absorbLeave) {
        m_backGate->claim();
        m_backGate->armAbsorbLeave();
        m_backLeavePending = false;
    }
    m_infoHideTimer->stop();
    m_overlay = Overlay::none;
    m_infoActionsOpen = false;
    m_infoMenuExpanded = false;
    m_settingsSubPage = false;
    rebuild();
    // The panel that held the focus is gone, so the focus goes back to the root, where the keys
    // are handled.
    Q_EMIT focusRequested(QStringLiteral("root"));
}

QCoro::Task<> TvLiveOverlayScreenState::exitWatch() {
    // The leave may be asked for by the route and by the timer; only the first one runs.
    if (m_leaving) co_return;
    const LivenessToken alive = m_scope.token();
    cancelPendingZap(false);
    // Set before the wait, so that a destructor running meanwhile does not stop the session and a
    // playback set now does not get a claim on the video surface.
    m_leaving = true;
    rebuild();
    const QPointer<PlaybackProvider> playback = m_playback;
    // The channel goes on in the docked mini player.
    if (playback) co_await playback->minimize();
    if (!alive) co_return;
    RouterPort* router = RouterPort::current();
    if (!router) co_return;
    // Removed before the pop, which would otherwise come back through routeBack() and not leave
    // the screen.
    router->clearPopGuard(this);
    // An overlay opened as the first route has nothing to pop to and goes home instead, but only
    // while its own path is still current, so a navigation that happened during the wait is not
    // overridden.
    if (router->canPop())
        router->pop();
    else if (router->currentPath() == u"/tv/watch")
        router->go(QStringLiteral("/home"));
}

} // namespace zelv
