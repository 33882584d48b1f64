/*
 * Builds the rows of the player's settings panel from the current playback and library state, and
 * carries out what a row stands for. rebuild() asks rootRows() or pageRows() for a whole new list
 * according to m_page, hands it to the model and stores watchKey(), so that later change signals
 * rebuild only when that key differs. Each row carries its own closure, which activate() calls;
 * asynchronous work goes through run() or straight to m_scope. Player, library and panel can all
 * go away while a choice is running, so the closures hold QPointers and test them when they run.
 */
#include "ui/widgets/player/player_settings_pages.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/zelv_host.h"
#include "ingest/rules/vod_grouping.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/hls_quality_session.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_external.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_quality.h"
#include "library/playback/playback_tracks.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"
#include "library/vod/catalog_locale.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "models/caption_style_settings.h"
#include "models/iptv/channel_quality.h"
#include "models/playback/track_language.h"
#include "models/playback_preferences.h"
#include "services/app_services/caption_style_provider.h"
#include "services/app_services/external_player.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/player/player_download_offer.h"
#include "ui/widgets/ui_localization.h"

#include <cmath>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

QString msg(const QString& key, const QVariantList& args = {}) {
    return uiLocalization().message(key, args);
}

// An empty title is passed on as nullopt, so pickerLabel() can tell a track without a title from
// one that has a title to show.
QString trackLabel(const PlayerTrack& track) {
    return TrackLanguage::pickerLabel(track.id, uiLocalization().catalogue(), track.language,
                                      track.title.isEmpty() ? std::nullopt
                                                            : std::optional<QString>(track.title));
}

// The error handler given to m_scope for the choices. Rethrowing is the way to reach the message
// inside an exception_ptr, and the catch-all keeps the exception from leaving this function. A
// null pointer logs nothing.
void logFailure(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(u"player"_s, u"settings choice failed"_s, QString::fromUtf8(e.what()));
    } catch (...) {
        ZelvLog::w(u"player"_s, u"settings choice failed"_s);
    }
}

// The order here is the order of the rows on the aspect page. A mode left out of the list could
// still be playing, but no row would then be checked.
constexpr VideoAspectMode kAspects[] = {VideoAspectMode::fit, VideoAspectMode::fill, VideoAspectMode::zoom,
                                        VideoAspectMode::ratio16x9, VideoAspectMode::ratio4x3};
constexpr VideoDeinterlaceMode kDeinterlace[] = {VideoDeinterlaceMode::auto_, VideoDeinterlaceMode::always,
                                                 VideoDeinterlaceMode::off};
// Listed from the best quality down to the smallest stream, and shown in that order.
constexpr MediaServerStreamQuality kServerQualities[] = {
    MediaServerStreamQuality::original, MediaServerStreamQuality::high, MediaServerStreamQuality::medium,
    MediaServerStreamQuality::low, MediaServerStreamQuality::dataSaver};

// An edition's row: its quality and the languages it carries (the preferred ones first), else
// its title.
QString editionTitle(const MediaItem& edition, const QStringList& preferredLangs) {
    // Parts are added only when they have text, so no separator is left dangling. A quality of
    // "4K" with no known languages gives "4K" alone, and with neither part the title stands in.
    QStringList parts;
    const QString quality = VodGrouping::qualityKey(edition).label().trimmed();
    if (!quality.isEmpty()) parts << quality;
    const QString langs =
        VodGrouping::localeAvailabilityLabel(VodGrouping::inferredAudioLanguages(edition), preferredLangs,
                                             VodGrouping::inferredSubtitleLanguages(edition))
            .trimmed();
    if (!langs.isEmpty()) parts << langs;
    return parts.isEmpty() ? edition.title() : parts.join(u" · "_s);
}

// The rates are display text only; nothing here sets a bitrate. The last return gives a value
// outside the enum an empty subtitle.
QString serverQualitySubtitle(MediaServerStreamQuality q) {
    switch (q) {
    case MediaServerStreamQuality::original:
        return msg(u"qualityOriginalSubtitle"_s);
    case MediaServerStreamQuality::high:
        return u"~20 Mbps"_s;
    case MediaServerStreamQuality::medium:
        return u"~8 Mbps"_s;
    case MediaServerStreamQuality::low:
        return u"~3 Mbps"_s;
    case MediaServerStreamQuality::dataSaver:
        return u"~1.5 Mbps"_s;
    }
    return {};
}

// Catch-up is not live by this test, while liveItem() accepts both. The speed row depends on the
// difference: a catch-up programme may change speed even when canLiveDvr() is false.
bool isLiveKind(const MediaItem& item) {
    return item.kind() == MediaKind::live;
}

} // namespace

// The tv flag changes just two titles, audio and scrub. The live channel's quality page and the
// media server's share one title, though their rows come from different places.
QString playerSettingsPageTitle(PlayerSettingsPage page, bool tv) {
    switch (page) {
    case PlayerSettingsPage::root:
        return msg(u"navSettings"_s);
    case PlayerSettingsPage::audio:
        return msg(tv ? u"audio"_s : u"audioTrack"_s);
    case PlayerSettingsPage::subs:
        return msg(u"subtitles"_s);
    case PlayerSettingsPage::video:
        return msg(u"adaptiveQuality"_s);
    case PlayerSettingsPage::quality:
    case PlayerSettingsPage::msQuality:
        return msg(u"streamQuality"_s);
    case PlayerSettingsPage::versions:
        return msg(u"version"_s);
    case PlayerSettingsPage::speed:
        return msg(u"playbackSpeed"_s);
    case PlayerSettingsPage::sleep:
        return msg(u"sleepTimer"_s);
    case PlayerSettingsPage::scrub:
        return msg(tv ? u"liveScrubber"_s : u"scrubber"_s);
    case PlayerSettingsPage::boost:
        return msg(u"volumeBoost"_s);
    case PlayerSettingsPage::aspect:
        return msg(u"videoAspect"_s);
    case PlayerSettingsPage::deinterlace:
        return msg(u"deinterlace"_s);
    }
    return {};
}

// Gives the row that takes the focus: index when it is inside the list, else the fallback forced
// into range. With 3 rows, index -1 and fallback 9 the result is 2. The count is tested first
// because std::clamp needs a lower bound that is not above the upper one, which an empty list
// would break.
int playerSettingsAutofocusIndex(int count, int index, int fallback) {
    if (count < 1) return 0;
    if (index >= 0 && index < count) return index;
    return std::clamp(fallback, 0, count - 1);
}

// Whole rates lose their decimals and the others get exactly two: 2.0 reads "2x", 1.5 reads
// "1.50x" and 1.25 reads "1.25x".
QString playerSpeedLabel(double rate) {
    if (rate == std::floor(rate)) return QString::number(int64_t(rate)) + u"x"_s;
    return QString::number(rate, 'f', 2) + u"x"_s;
}

// The result is a position in kSpeeds, so it serves as a row index only while the speed page has
// one row per speed and nothing above them. The tolerance of 0.01 absorbs rounding in the rate the
// player reports. Row 2 is the answer for a rate off the list, so reordering kSpeeds means
// changing this number too.
int playerSpeedFocusIndex(double rate) {
    int i = 0;
    for (double r : PlayerSettingsPages::kSpeeds) {
        if (std::abs(r - rate) <= 0.01) return i;
        ++i;
    }
    return 2;
}

// The comparison is strict, so a boost halfway between two steps stays with the one met first, and
// 100 wins any tie against a later step. At a boost of exactly 100 the starting distance is 0 and
// no step can beat it.
int nearestBoostStep(double boost) {
    int best = 100;
    double distance = std::abs(boost - 100);
    for (int step : PlayerSettingsPages::kBoostSteps) {
        const double d = std::abs(boost - step);
        if (d < distance) {
            best = step;
            distance = d;
        }
    }
    return best;
}

// Joins height, title and bitrate, leaving out what is missing. A track of height 1088, title
// "1080p" and bitrate 4500000 reads "1080p · 4500 kbps" when not compact, as the title repeats the
// height class and is dropped. In compact form the exact height differs from the title and both
// stay: "1088p · 1080p · 4500 kbps".
QString playerVideoTrackLabel(const QString& autoText, std::optional<int64_t> bitrate,
                              std::optional<int> height, const QString& id, const QString& offText,
                              const QString& title, const std::function<QString(const QString&)>& trackNumber,
                              bool compact) {
    // The ids "auto" and "no" are special choices rather than tracks, so they are settled before
    // any other detail is looked at.
    if (id == u"auto"_s) return autoText;
    if (id == u"no"_s) return offText;
    QStringList parts;
    QString heightText;
    if (height && *height > 0) {
        // Not compact, the height reads as its usual class (a 1088-line track is 1080p).
        if (compact)
            heightText = QString::number(*height) + u"p"_s;
        else if (*height >= 2160)
            heightText = u"4K"_s;
        else if (*height >= 1440)
            heightText = u"1440p"_s;
        else if (*height >= 1080)
            heightText = u"1080p"_s;
        else if (*height >= 720)
            heightText = u"720p"_s;
        else
            heightText = QString::number(*height) + u"p"_s;
        parts << heightText;
    }
    const QString trimmed = title.trimmed();
    // The comparison uses the text already built for the height, so it has to come after the
    // height block. When the height is missing heightText is empty, and any title with text in it
    // is kept.
    if (!trimmed.isEmpty() && trimmed != heightText) parts << trimmed;
    if (bitrate && *bitrate > 0)
        parts << QString::number(std::llround(double(*bitrate) / 1000.0)) + u" kbps"_s;
    // With no height, title or bitrate the id has to identify the track. An empty trackNumber
    // function may be passed, and then the bare id is shown.
    if (parts.isEmpty()) return trackNumber ? trackNumber(id) : id;
    return parts.join(u" · "_s);
}

PlayerSettingsPages::PlayerSettingsPages(QObject* parent)
    : QObject(parent), m_model(new PlayerSettingsRows(this)) {}

// Ends the scope while the members still exist. The coroutines started on it that use the panel
// after a wait test its token before they touch it again.
PlayerSettingsPages::~PlayerSettingsPages() {
    m_scope.dispose();
}

// m_connections holds the player's connections and the library's together, so clearing it for a
// new player means connecting the library again as well. Listeners of inputsChanged() run before
// the rebuild and may still find the old rows.
void PlayerSettingsPages::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    m_playback = playback;
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (m_playback) {
        // Both signals lead to the key comparison and not straight to rebuild(), since they may
        // also report changes that no row shows.
        m_connections << connect(m_playback, &PlaybackProvider::sessionChanged, this,
                                 &PlayerSettingsPages::watchedMaybeChanged);
        m_connections << connect(m_playback, &PlaybackProvider::tracksChanged, this,
                                 &PlayerSettingsPages::watchedMaybeChanged);
    }
    if (m_library)
        m_connections << connect(m_library, &LibraryProvider::changed, this,
                                 &PlayerSettingsPages::watchedMaybeChanged);
    Q_EMIT inputsChanged();
    rebuild();
}

void PlayerSettingsPages::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    m_library = library;
    // Both connections lists are made again through setPlayback's path.
    PlaybackProvider* playback = m_playback;
    // Cleared so that setPlayback() sees a player that is set as a new one and does not return at
    // its equality test. On its way it also drops the connection to the previous library.
    m_playback = nullptr;
    setPlayback(playback);
}

// Only the root list of the non-desktop panel reads this flag; the desktop list has no speed row.
void PlayerSettingsPages::setAllowSpeed(bool allow) {
    if (allow == m_allowSpeed) return;
    m_allowSpeed = allow;
    Q_EMIT inputsChanged();
    rebuild();
}

// Changes more than the root list: the video, quality, scrub and boost pages read the flag too,
// and videoLabel() picks its wording by it. The current page is therefore rebuilt whichever it is.
void PlayerSettingsPages::setDesktopPanel(bool desktop) {
    if (desktop == m_desktopPanel) return;
    m_desktopPanel = desktop;
    Q_EMIT inputsChanged();
    rebuild();
}

// Read by the desktop root list alone, for its last row.
void PlayerSettingsPages::setShowShortcuts(bool show) {
    if (show == m_showShortcuts) return;
    m_showShortcuts = show;
    Q_EMIT inputsChanged();
    rebuild();
}

PlayerDownloadOffer* PlayerSettingsPages::downloads() const {
    return m_downloads;
}

// The offer has a connection handle of its own because it rebuilds directly. watchKey() holds
// nothing about downloads, so going through watchedMaybeChanged() would miss its changes. Without
// an offer the row is left out.
void PlayerSettingsPages::setDownloads(PlayerDownloadOffer* downloads) {
    if (downloads == m_downloads) return;
    disconnect(m_downloadsConnection);
    m_downloads = downloads;
    if (downloads)
        m_downloadsConnection =
            connect(downloads, &PlayerDownloadOffer::changed, this, [this] { rebuild(); });
    Q_EMIT inputsChanged();
    rebuild();
}

CaptionStyleProvider* PlayerSettingsPages::captions() const {
    return m_captions;
}

// Only the pointer is taken here. The name of the preset is read from the provider each time the
// desktop root rows are built.
void PlayerSettingsPages::setCaptions(CaptionStyleProvider* captions) {
    if (captions == m_captions) return;
    m_captions = captions;
    Q_EMIT inputsChanged();
    rebuild();
}

// Keeps the value within the 100 to 300 percent that the slider covers, and reads as 100, meaning
// no boost, while there is no player.
double PlayerSettingsPages::boost() const {
    return m_playback ? std::clamp(m_playback->state().volumeBoost, 100.0, 300.0) : 100.0;
}

QString PlayerSettingsPages::boostLabel() const {
    return volumeBoostLabel(boost());
}

// Out-of-range input is pulled in first: 340 becomes 300 and 80 becomes 100. The panel stays open
// and its rows are rebuilt once the player has taken the value, so the slider's label follows.
void PlayerSettingsPages::setBoost(double value) {
    if (!m_playback) return;
    // The playback state keeps multiples of 10.
    run(m_playback->transport().setVolumeBoost(std::clamp(value, 100.0, 300.0)), true);
}

// True means the step back was used up by leaving a sub-page. On the root page it returns false
// and changes nothing, which tells the caller that the panel itself should close.
bool PlayerSettingsPages::handleBack() {
    if (m_page == PlayerSettingsPage::root) return false;
    openPage(PlayerSettingsPage::root);
    return true;
}

void PlayerSettingsPages::back() {
    if (!handleBack()) Q_EMIT closeRequested();
}

// The number is checked before the cast. The bounds hold only while root is the first value of the
// enum and deinterlace the last, so a new page belongs between them.
void PlayerSettingsPages::openPage(int page) {
    if (page < int(PlayerSettingsPage::root) || page > int(PlayerSettingsPage::deinterlace)) return;
    openPage(PlayerSettingsPage(page));
}

// The page is set first because rebuild() reads it, and pageChanged() comes last so that its
// listeners find the new rows in place. Opening the page already shown builds it again, which
// reopen() makes use of.
void PlayerSettingsPages::openPage(PlayerSettingsPage page) {
    m_page = page;
    rebuild();
    Q_EMIT pageChanged();
}

// A row index from outside the list is ignored, and so is a row without an action, such as a hint
// or the boost slider.
void PlayerSettingsPages::activate(int row) {
    const QList<Row>& list = rows();
    if (row < 0 || row >= list.size() || !list.at(row).activate) return;
    // The action may rebuild the rows: run a copy.
    const auto action = list.at(row).activate;
    action();
}

// Each opening starts on the root page with "remember" switched off, so a switch set earlier
// cannot make a later quality pick permanent.
void PlayerSettingsPages::reopen() {
    m_rememberQuality = false;
    openPage(PlayerSettingsPage::root);
}

void PlayerSettingsPages::refresh() {
    rebuild();
}

// Flattens the state that the rows show into one string, so that a change can be found by
// comparing two strings. A new row that shows other state needs its value added here, or it goes
// stale until something else causes a rebuild. With neither player nor library the key is empty.
QString PlayerSettingsPages::watchKey() const {
    PlaybackProvider* p = m_playback;
    QStringList key;
    if (p) {
        const PlaybackState& s = p->state();
        // The boost is rounded to a whole number and the rate cut to three decimals, so that tiny
        // drifts do not count as a change. Of the sleep timer only "running or not" and its length
        // go in: the minutes counting down do not rebuild the rows by themselves. For the sleep
        // length and the programme start, -1 stands for "none".
        key << QString::number(int(s.showStreamStats)) << toName(s.videoAspectMode)
            << toName(s.deinterlaceMode) << QString::number(std::lround(s.volumeBoost))
            << QString::number(int(p->transport().sleepRemaining().has_value()))
            << QString::number(s.sleepDuration ? s.sleepDuration->count() : -1) << p->itemId()
            << (p->liveChannel() ? p->liveChannel()->id() : QString()) << p->hls().selectedVideoTrackId()
            << QString::number(p->tracksRevision()) << QString::number(p->engineRevision())
            << QString::number(p->transport().playbackRate(), 'f', 3)
            << QString::number(int(p->dvr().canLiveDvr()))
            << QString::number(p->dvr().currentProgram() ? p->dvr().currentProgram()->start().millis() : -1);
        const auto audio = p->tracks().currentAudio();
        const auto subs = p->tracks().currentSubtitle();
        key << (audio ? audio->id : QString()) << (subs ? subs->id : QString());
    }
    if (m_library) {
        key << toName(m_library->live().families().liveScrubMode())
            << QString::number(m_library->live().liveDbRevision())
            << toName(m_library->mediaServerStreamQuality());
    }
    return key.join(u'|');
}

// Replacing the rows for a signal that changed nothing visible would disturb the view for no gain,
// hence the comparison.
void PlayerSettingsPages::watchedMaybeChanged() {
    if (watchKey() != m_watchKey) rebuild();
}

// The focus row is stored before the model gets its rows, so a view that reacts to the model can
// already read it. rowsRebuilt() follows when both are in place. An empty list has no row to focus
// and gives -1.
void PlayerSettingsPages::rebuild() {
    m_watchKey = watchKey();
    int focus = -1;
    QList<Row> list = m_page == PlayerSettingsPage::root ? rootRows(focus) : pageRows(focus);
    m_focusRow = list.isEmpty() ? -1 : focus;
    m_model->setRows(std::move(list));
    Q_EMIT rowsRebuilt();
}

// Waits for the operation, then either rebuilds the rows or asks for the panel to be closed. An
// operation that throws does neither: the panel stays as it is and logFailure() gets the error.
void PlayerSettingsPages::run(QCoro::Task<> operation, bool stayOpen) {
    const LivenessToken alive = m_scope.token();
    // The lambda captures nothing and takes all it needs as parameters, which are kept in the
    // coroutine's frame. Captures would live in the lambda object, which is gone by the time a
    // suspended coroutine resumes.
    m_scope.start(
        [](PlayerSettingsPages* self, LivenessToken alive, QCoro::Task<> op, bool stayOpen) -> QCoro::Task<> {
            co_await std::move(op);
            // The panel may have been destroyed during the wait, so self must not be used before
            // this test.
            if (!alive) co_return;
            if (stayOpen)
                self->rebuild();
            else
                Q_EMIT self->closeRequested();
        }(this, alive, std::move(operation), stayOpen),
        logFailure);
}

// The channel known to the player comes first; the item is asked only when there is none. Catch-up
// items count as well, so the quality choice of a channel stays on offer while one of its past
// programmes plays.
std::optional<MediaItem> PlayerSettingsPages::liveItem() const {
    if (!m_playback) return std::nullopt;
    if (m_playback->liveChannel()) return m_playback->liveChannel();
    const auto& item = m_playback->item();
    if (item && (item->kind() == MediaKind::live || item->kind() == MediaKind::catchup)) return item;
    return std::nullopt;
}

// The desktop panel shows the usual height class and the other panels the exact height, so a
// 1088-line track is "1080p" on one and "1088p" on the other.
QString PlayerSettingsPages::videoLabel(const VideoTrackOption& track) const {
    return playerVideoTrackLabel(
        msg(u"auto"_s), track.bitrate, track.height, track.id, msg(u"off"_s), track.title,
        [](const QString& id) { return msg(u"trackNumber"_s, {id}); }, !m_desktopPanel);
}

// Builds the list for the non-desktop panel and hands over to desktopRootRows() for the desktop
// one. A row is added only when its choice makes sense for what is playing, so positions shift and
// a row has to be recognised by its key. Without a player the list is empty.
QList<PlayerSettingsPages::Row> PlayerSettingsPages::rootRows(int& focus) const {
    QList<Row> rows;
    focus = 0;
    PlaybackProvider* p = m_playback;
    if (!p) return rows;
    // The list is built in a const method, but the closures later call methods that change the
    // panel, hence the cast.
    auto* self = const_cast<PlayerSettingsPages*>(this);
    QPointer<PlayerSettingsPages> guard = self;
    const auto opens = [guard](PlayerSettingsPage page) {
        return [guard, page] {
            if (guard) guard->openPage(page);
        };
    };
    // nav may capture by reference because it is used only during this call. The closure it stores
    // in the row comes from opens() and holds copies of the guard and the page, so it can outlive
    // the call.
    const auto nav = [&](const QString& key, const QString& title, const QString& value,
                         PlayerSettingsPage page) {
        rows.append({key, title, value, {}, PlayerSettingsRows::Navigation, false, opens(page)});
    };
    const std::optional<MediaItem>& item = p->item();
    const bool canDvr = p->dvr().canLiveDvr();
    const AppLocalizations& l10n = uiLocalization().catalogue();
    if (m_desktopPanel) return desktopRootRows();

    // A plain live channel plays at its own pace, so speed is offered there only when canLiveDvr()
    // is true. Films, episodes and catch-up pass on their kind alone, and a missing item does not
    // hide the row.
    if (m_allowSpeed && (!item || !isLiveKind(*item) || canDvr))
        nav(u"speed"_s, msg(u"playbackSpeed"_s), playerSpeedLabel(p->transport().playbackRate()),
            PlayerSettingsPage::speed);
    nav(u"boost"_s, msg(u"volumeBoost"_s), volumeBoostLabel(p->state().volumeBoost),
        PlayerSettingsPage::boost);
    nav(u"aspect"_s, msg(u"videoAspect"_s), localizedLabel(p->state().videoAspectMode, l10n),
        PlayerSettingsPage::aspect);
    if (ZelvHost::isAndroid())
        nav(u"deinterlace"_s, msg(u"deinterlace"_s), localizedLabel(p->state().deinterlaceMode, l10n),
            PlayerSettingsPage::deinterlace);
    {
        QPointer<PlaybackProvider> playback = p;
        // The panel stays on the root page; the value follows the stored flag.
        rows.append({u"stats"_s,
                     msg(u"streamStats"_s),
                     p->state().showStreamStats ? msg(u"streamStatsOn"_s) : msg(u"off"_s),
                     {},
                     PlayerSettingsRows::Statistics,
                     false,
                     [guard, playback] {
                         if (guard && playback) guard->run(playback->transport().toggleStreamStats(), true);
                     }});
    }
    // The scrub mode is stored with the library, so the row needs a library as well as a player
    // that can move within the live stream.
    if (canDvr && m_library)
        nav(u"scrub"_s, msg(u"liveScrubber"_s),
            localizedLabel(m_library->live().families().liveScrubMode(), l10n), PlayerSettingsPage::scrub);
    const auto remaining = p->transport().sleepRemaining();
    nav(u"sleep"_s, msg(u"sleepTimer"_s),
        remaining ? msg(u"minutesLeft"_s, {sleepMinutesLeft(*remaining)}) : msg(u"sleepTimerOff"_s),
        PlayerSettingsPage::sleep);
    // No external player can be launched from this host: the row is never offered.
    if (p->tracks().hasSelectableAudio()) {
        // Tracks can be selectable while none is current; the value is then left empty. Subtitles
        // differ below: no current track means they are off, and the row says so with the label of
        // the "none" track.
        const auto current = p->tracks().currentAudio();
        nav(u"audio"_s, msg(u"audioTrack"_s), current ? trackLabel(*current) : QString(),
            PlayerSettingsPage::audio);
    }
    if (p->tracks().hasSelectableSubtitles()) {
        const auto current = p->tracks().currentSubtitle();
        nav(u"subs"_s, msg(u"subtitles"_s), trackLabel(current.value_or(PlayerTrack::none())),
            PlayerSettingsPage::subs);
    }
    // The two quality rows exclude each other. A stream whose quality the media server decides
    // never reaches the search for other copies of the channel.
    if (PlaybackQuality(*p).canPickMediaServerQuality()) {
        nav(u"msQuality"_s, msg(u"streamQuality"_s), localizedLabel(p->mediaServerStreamQuality(), l10n),
            PlayerSettingsPage::msQuality);
    } else if (const auto live = liveItem(); live && m_library) {
        LiveFamilies& families = m_library->live().families();
        const MediaItem resolved = families.resolveLiveChannel(*live);
        // The playing channel counts among its variants, as the page checks it by id, so a choice
        // needs at least two.
        if (families.qualityVariantsFor(resolved).size() >= 2)
            nav(u"quality"_s, msg(u"streamQuality"_s),
                ChannelQuality::labelFor(resolved).value_or(msg(u"defaultQuality"_s)) + u" · "_s +
                    m_library->sources().sourceLabelFor(resolved),
                PlayerSettingsPage::quality);
    }
    if (p->hls().hasSelectableVideo()) {
        const QList<VideoTrackOption> tracks = p->hls().selectableVideoTracks();
        const QString selected = p->hls().selectedVideoTrackId();
        // Starts as the automatic choice and is replaced only when the selected id is found in the
        // list. An id that has dropped out of the list therefore also reads as automatic.
        VideoTrackOption shown{HlsQualitySession::kAuto};
        for (const VideoTrackOption& t : tracks)
            if (selected != HlsQualitySession::kAuto && t.id == selected) {
                shown = t;
                break;
            }
        nav(u"video"_s, msg(u"adaptiveQuality"_s), videoLabel(shown), PlayerSettingsPage::video);
    }
    if (item && item->isEpisode() && m_library) {
        const QList<EpisodePlayVariant> variants =
            m_library->details().episodes().playVariantsForEpisodeItem(*item);
        if (variants.size() >= 2) {
            // The first variant stands in when neither the address nor the id matches the item, so
            // the row always has a name to show. The size test above makes first() valid.
            EpisodePlayVariant playing = variants.first();
            for (const EpisodePlayVariant& v : variants)
                if (v.playUrl() == item->playUrl() || v.id() == item->id()) {
                    playing = v;
                    break;
                }
            nav(u"versions"_s, msg(u"version"_s), playing.displayLabel(), PlayerSettingsPage::versions);
        }
    } else if (item && PlaybackQuality(*p).editionQualitySiblings().size() >= 2) {
        // A film's editions, one per quality.
        const QString label = VodGrouping::qualityKey(*item).label();
        nav(u"versions"_s, msg(u"quality"_s), label.isEmpty() ? msg(u"version"_s) : label,
            PlayerSettingsPage::versions);
    }
    rows.append({u"captions"_s,
                 msg(u"captionStyle"_s),
                 msg(u"captionStyleSubtitle"_s),
                 {},
                 PlayerSettingsRows::Navigation,
                 false,
                 [guard] {
                     if (!guard) return;
                     // The panel is asked to close before the caption style is requested, so the
                     // two do not compete for the screen.
                     Q_EMIT guard->closeRequested();
                     Q_EMIT guard->captionStyleRequested();
                 }});
    return rows;
}

// The desktop list, with icons and some rows the other panel lacks. It uses the player without a
// null test: rootRows() has made that test before calling, and a new caller must do the same. The
// focus stays on the first row, as rootRows() set it.
QList<PlayerSettingsPages::Row> PlayerSettingsPages::desktopRootRows() const {
    QList<Row> rows;
    PlaybackProvider* p = m_playback;
    auto* self = const_cast<PlayerSettingsPages*>(this);
    QPointer<PlayerSettingsPages> guard = self;
    QPointer<PlaybackProvider> playback = p;
    QPointer<LibraryProvider> library = m_library.data();
    const AppLocalizations& l10n = uiLocalization().catalogue();
    const auto nav = [&](const QString& key, const QString& title, const QString& value,
                         PlayerSettingsPage page, const QString& icon) {
        rows.append({key,
                     title,
                     value,
                     {},
                     PlayerSettingsRows::Navigation,
                     false,
                     [guard, page] {
                         if (guard) guard->openPage(page);
                     },
                     icon});
    };
    // Closes the panel first, then acts.
    const auto action = [&](const QString& key, const QString& title, const QString& value,
                            std::function<void()> act, const QString& icon) {
        // act runs after closeRequested(), and a listener of that signal may already have
        // destroyed the panel. That is why each function passed in here tests its own pointers
        // again and does not rely on the guard tested above.
        rows.append({key,
                     title,
                     value,
                     {},
                     PlayerSettingsRows::Action,
                     false,
                     [guard, act = std::move(act)] {
                         if (!guard) return;
                         Q_EMIT guard->closeRequested();
                         act();
                     },
                     icon});
    };
    const std::optional<MediaItem>& item = p->item();
    const bool canDvr = p->dvr().canLiveDvr();

    if (PlaybackQuality(*p).canPickMediaServerQuality()) {
        nav(u"msQuality"_s, msg(u"streamQuality"_s), localizedLabel(p->mediaServerStreamQuality(), l10n),
            PlayerSettingsPage::msQuality, u"hq"_s);
    } else if (const auto live = liveItem(); live && m_library) {
        LiveFamilies& families = m_library->live().families();
        const MediaItem resolved = families.resolveLiveChannel(*live);
        if (families.qualityVariantsFor(resolved).size() >= 2)
            nav(u"quality"_s, msg(u"streamQuality"_s),
                ChannelQuality::labelFor(resolved).value_or(msg(u"defaultQuality"_s)) + u" · "_s +
                    m_library->sources().sourceLabelFor(resolved),
                PlayerSettingsPage::quality, u"hq"_s);
    }
    // The desktop panel counts the tracks itself and wants at least two, where the other panel
    // asks hasSelectableVideo().
    if (p->hls().selectableVideoTracks().size() >= 2) {
        const QList<VideoTrackOption> tracks = p->hls().selectableVideoTracks();
        const QString selected = p->hls().selectedVideoTrackId();
        VideoTrackOption shown{HlsQualitySession::kAuto};
        for (const VideoTrackOption& t : tracks)
            if (selected != HlsQualitySession::kAuto && t.id == selected) {
                shown = t;
                break;
            }
        nav(u"video"_s, msg(u"adaptiveQuality"_s), videoLabel(shown), PlayerSettingsPage::video, u"hd"_s);
    }
    if (p->tracks().hasSelectableAudio()) {
        const auto current = p->tracks().currentAudio();
        nav(u"audio"_s, msg(u"audioTrack"_s), current ? trackLabel(*current) : QString(),
            PlayerSettingsPage::audio, u"audio"_s);
    }
    nav(u"boost"_s, msg(u"volumeBoost"_s), volumeBoostLabel(p->state().volumeBoost),
        PlayerSettingsPage::boost, u"boost"_s);
    nav(u"aspect"_s, msg(u"videoAspect"_s), localizedLabel(p->state().videoAspectMode, l10n),
        PlayerSettingsPage::aspect, u"aspect"_s);
    if (ZelvHost::isAndroid())
        nav(u"deinterlace"_s, msg(u"deinterlace"_s), localizedLabel(p->state().deinterlaceMode, l10n),
            PlayerSettingsPage::deinterlace, u"deinterlace"_s);
    // Switches the display on or off in place. run() is told to stay open, so the list is rebuilt
    // afterwards and the value shows the new state.
    rows.append({u"stats"_s,
                 msg(u"streamStats"_s),
                 p->state().showStreamStats ? msg(u"streamStatsOn"_s) : msg(u"off"_s),
                 {},
                 PlayerSettingsRows::Statistics,
                 false,
                 [guard, playback] {
                     if (guard && playback) guard->run(playback->transport().toggleStreamStats(), true);
                 },
                 u"stats"_s});
    // Kept in a variable because the caption style row near the end depends on it too: without
    // subtitle tracks there is nothing to style.
    const bool subtitles = !p->tracks().selectableSubtitleTracks().isEmpty();
    if (subtitles) {
        const auto current = p->tracks().currentSubtitle();
        nav(u"subs"_s, msg(u"subtitles"_s), trackLabel(current.value_or(PlayerTrack::none())),
            PlayerSettingsPage::subs, u"subtitles"_s);
    }
    if (item && item->isEpisode() && m_library) {
        const QList<EpisodePlayVariant> variants =
            m_library->details().episodes().playVariantsForEpisodeItem(*item);
        if (variants.size() >= 2) {
            EpisodePlayVariant playing = variants.first();
            for (const EpisodePlayVariant& v : variants)
                if (v.playUrl() == item->playUrl() || v.id() == item->id()) {
                    playing = v;
                    break;
                }
            nav(u"versions"_s, msg(u"version"_s), playing.displayLabel(), PlayerSettingsPage::versions,
                u"layers"_s);
        }
    } else if (item && PlaybackQuality(*p).editionQualitySiblings().size() >= 2) {
        const QString label = VodGrouping::qualityKey(*item).label();
        nav(u"versions"_s, msg(u"quality"_s), label.isEmpty() ? msg(u"version"_s) : label,
            PlayerSettingsPage::versions, u"hq"_s);
    }
    const auto remaining = p->transport().sleepRemaining();
    nav(u"sleep"_s, msg(u"sleepTimer"_s),
        remaining ? msg(u"minutesLeft"_s, {sleepMinutesLeft(*remaining)}) : msg(u"sleepTimerOff"_s),
        PlayerSettingsPage::sleep, u"sleep"_s);
    {
        // The address being played comes first and the item's own address is the fallback. The row
        // appears only if an external player is available and accepts that address.
        std::optional<QString> url = p->currentPlayUrl();
        if (!url && item) url = item->playUrl();
        if (ExternalPlayer::current().available() && ExternalPlayer::canOpenUrl(url) && m_library)
            action(
                u"external"_s, msg(u"externalPlayer"_s), {},
                [guard, library, playback] {
                    if (!guard || !library) return;
                    // The work runs in the panel's scope, but the coroutine holds only the library
                    // and the player and never touches the panel. The result goes to AppMessenger,
                    // as the panel has been asked to close by then. A launch that succeeds shows a
                    // message too, with a different text from a failure.
                    guard->m_scope.start(
                        [](QPointer<LibraryProvider> l, QPointer<PlaybackProvider> p) -> QCoro::Task<> {
                            // Tested inside the coroutine as well, because the next line
                            // dereferences it. The player is handed on as a pointer.
                            if (!l) co_return;
                            const ExternalPlayerLaunch launch =
                                co_await PlaybackExternal::open(*l, p, std::nullopt);
                            const AppLocalizations& text = uiLocalization().catalogue();
                            AppMessenger::instance().showMessage(launch == ExternalPlayerLaunch::launched
                                                                     ? text.externalPlayerNoProgress()
                                                                     : text.externalPlayerFailed());
                        }(library, playback),
                        logFailure);
                },
                u"external"_s);
    }
    // Stricter than the other panel's list: here a current programme must be known too.
    if (canDvr && p->dvr().currentProgram() && m_library)
        nav(u"scrub"_s, msg(u"scrubber"_s),
            msg(m_library->live().families().liveScrubMode() == LiveScrubMode::timeline
                    ? u"scrubModeTimeline"_s
                    : u"scrubModeProgramme"_s),
            PlayerSettingsPage::scrub, u"scrub"_s);
    // The offer decides through an empty choice name that there is nothing to download for the
    // current item. Its label and value are read now; a later change reaches the row through the
    // rebuild connected in setDownloads().
    if (m_downloads && !m_downloads->choiceName().isEmpty()) {
        QPointer<PlayerDownloadOffer> offer = m_downloads.data();
        action(
            u"download"_s, m_downloads->rowLabel(), m_downloads->rowValue(),
            [offer] {
                if (offer) offer->activate();
            },
            u"download"_s);
    }
    action(
        u"lock"_s, msg(u"lockControls"_s), {},
        [guard] {
            if (guard) Q_EMIT guard->lockRequested();
        },
        u"lock"_s);
    if (subtitles) {
        // The starting value is used only for a preset that no case names. Without a caption
        // provider the row shows the outline preset.
        QString preset = u"Outline"_s;
        if (CaptionStyleProvider* captions = m_captions.data()) {
            switch (captions->settings().preset()) {
            case CaptionPreset::outline:
                preset = msg(u"outline"_s);
                break;
            case CaptionPreset::standard:
                preset = u"Standard"_s;
                break;
            case CaptionPreset::shadow:
                preset = u"Shadow"_s;
                break;
            case CaptionPreset::boxed:
                preset = u"Boxed"_s;
                break;
            case CaptionPreset::custom:
                preset = u"Custom"_s;
                break;
            }
        } else {
            preset = msg(u"outline"_s);
        }
        action(
            u"captions"_s, msg(u"captionStyle"_s), preset,
            [guard] {
                if (guard) Q_EMIT guard->captionStyleRequested();
            },
            u"captions"_s);
    }
    if (m_showShortcuts)
        action(
            u"shortcuts"_s, msg(u"keyboardShortcuts"_s), u"? / F1"_s,
            [guard] {
                if (guard) Q_EMIT guard->shortcutsRequested();
            },
            u"keyboard"_s);
    return rows;
}

// Builds the choices of the page in m_page and works out which row takes the focus. A page that
// has lost its basis, such as the quality page once no live channel is playing, breaks out with an
// empty list, and rebuild() then sets the focus row to -1.
QList<PlayerSettingsPages::Row> PlayerSettingsPages::pageRows(int& focus) const {
    QList<Row> rows;
    focus = 0;
    PlaybackProvider* p = m_playback;
    if (!p) return rows;
    auto* self = const_cast<PlayerSettingsPages*>(this);
    QPointer<PlayerSettingsPages> guard = self;
    QPointer<PlaybackProvider> playback = p;
    const AppLocalizations& l10n = uiLocalization().catalogue();
    int current = -1;
    // Notes the first checked row as the one to focus, counted in rows and not in choices. On the
    // desktop quality page the hint is row 0 and the switch row 1, so the second variant, when
    // checked, is row 3.
    const auto choice = [&](const QString& key, const QString& title, const QString& subtitle, bool checked,
                            std::function<void()> act) {
        if (checked && current < 0) current = int(rows.size());
        rows.append({key, title, {}, subtitle, PlayerSettingsRows::Choice, checked, std::move(act)});
    };
    switch (m_page) {
    case PlayerSettingsPage::root:
        break;
    case PlayerSettingsPage::audio: {
        const auto now = p->tracks().currentAudio();
        // Each closure keeps its own copy of the track, because the list it came from is gone by
        // the time the row is chosen.
        for (const PlayerTrack& t : p->tracks().selectableAudioTracks())
            choice(u"audio:"_s + t.id, trackLabel(t), {}, now && now->id == t.id, [guard, playback, t] {
                if (guard && playback) guard->run(playback->tracks().setAudioTrack(t));
            });
        break;
    }
    case PlayerSettingsPage::subs: {
        const auto now = p->tracks().currentSubtitle();
        // No current subtitle is treated as the "none" track, so the off row is the checked one
        // and the page does not open without a check mark.
        const QString nowId = now ? now->id : PlayerTrack::none().id;
        QList<PlayerTrack> list{PlayerTrack::none()};
        list << p->tracks().selectableSubtitleTracks();
        for (const PlayerTrack& t : list)
            choice(u"subs:"_s + t.id, trackLabel(t), {}, nowId == t.id, [guard, playback, t] {
                if (guard && playback) guard->run(playback->tracks().setSubtitleTrack(t));
            });
        break;
    }
    case PlayerSettingsPage::video: {
        if (m_desktopPanel)
            rows.append({u"video:help"_s,
                         msg(u"adaptiveQualityHelp"_s),
                         {},
                         {},
                         PlayerSettingsRows::Hint,
                         false,
                         {}});
        // The automatic choice is put first by hand and skipped if the player lists it too, so it
        // appears exactly once.
        QList<VideoTrackOption> list{VideoTrackOption{HlsQualitySession::kAuto}};
        for (const VideoTrackOption& t : p->hls().selectableVideoTracks())
            if (t.id != HlsQualitySession::kAuto) list << t;
        const QString selected = p->hls().selectedVideoTrackId();
        for (const VideoTrackOption& t : list) {
            const QString id = t.id;
            choice(u"video:"_s + id, videoLabel(t), {}, id == selected, [guard, playback, id] {
                if (guard && playback) guard->run(playback->hls().setVideoTrack(id));
            });
        }
        break;
    }
    case PlayerSettingsPage::quality: {
        // Asked again here, as playback may have moved on from a live channel since the root page
        // was built.
        const auto live = liveItem();
        if (!live || !m_library) break;
        if (m_desktopPanel)
            rows.append({u"quality:hint"_s,
                         msg(u"preferredQualityHint"_s),
                         {},
                         {},
                         PlayerSettingsRows::Hint,
                         false,
                         {}});
        // The switch keeps the page open; the pick is then stored as the channel's copy too.
        if (m_desktopPanel)
            rows.append({u"quality:remember"_s,
                         msg(u"rememberForThisChannel"_s),
                         m_rememberQuality ? msg(u"streamStatsOn"_s) : msg(u"off"_s),
                         {},
                         PlayerSettingsRows::Switch,
                         m_rememberQuality,
                         [guard] {
                             if (!guard) return;
                             // The rebuild is needed for more than the switch itself: the rows
                             // below take the flag by value when they are built, so it gives them
                             // closures with the new setting.
                             guard->m_rememberQuality = !guard->m_rememberQuality;
                             guard->rebuild();
                         }});
        LiveFamilies& families = m_library->live().families();
        const MediaItem resolved = families.resolveLiveChannel(*live);
        const QPointer<LibraryProvider> library = m_library;
        // Off the desktop there is no switch, so a pick there changes the stream and stores
        // nothing.
        const bool remember = m_desktopPanel && m_rememberQuality;
        for (const MediaItem& v : families.qualityVariantsFor(resolved))
            choice(u"quality:"_s + v.id(), v.title(),
                   ChannelQuality::detailLine(v, m_library->sources().sourceLabelFor(v)),
                   v.id() == resolved.id(), [guard, playback, library, remember, v] {
                       if (!guard || !playback) return;
                       guard->run([](QPointer<PlaybackProvider> playback, QPointer<LibraryProvider> library,
                                     bool remember, MediaItem v) -> QCoro::Task<> {
                           // The preference is stored before the stream is switched. The player is
                           // tested only after that wait, since it can disappear during it.
                           if (remember && library)
                               co_await library->live().families().setPreferredLiveQuality(v);
                           if (playback) co_await playback->dvr().switchLiveQuality(v);
                       }(playback, library, remember, v));
                   });
        break;
    }
    case PlayerSettingsPage::msQuality: {
        // The quality at the time the rows are built; each closure keeps it for its comparison.
        // Picking the checked row does nothing at all, so the panel stays open too.
        const MediaServerStreamQuality now = p->mediaServerStreamQuality();
        for (MediaServerStreamQuality q : kServerQualities)
            choice(u"msQuality:"_s + toName(q), localizedLabel(q, l10n), serverQualitySubtitle(q), q == now,
                   [guard, playback, q, now] {
                       // The quality playing reopens nothing. The switch outlives this call, so
                       // its object lives in the coroutine that awaits it.
                       if (guard && playback && q != now)
                           guard->run([](QPointer<PlaybackProvider> playback,
                                         MediaServerStreamQuality q) -> QCoro::Task<> {
                               if (playback)
                                   co_await PlaybackQuality(*playback).reopenWithMediaServerQuality(q);
                           }(playback, q));
                   });
        break;
    }
    case PlayerSettingsPage::versions: {
        const auto& item = p->item();
        if (!item || !m_library) break;
        if (!item->isEpisode()) {
            // The editions: the pick becomes the family's preferred one, then plays from the
            // same relative place.
            QPointer<LibraryProvider> library = m_library.data();
            // The preferred languages only shape the titles, where they are named first. The order
            // of the rows is that of editionQualitySiblings().
            const QStringList langs = m_library->vod().locale().preferredContentLangs();
            for (const MediaItem& edition : PlaybackQuality(*p).editionQualitySiblings())
                choice(u"versions:"_s + edition.id(), editionTitle(edition, langs), {},
                       edition.id() == item->id(), [guard, playback, library, edition] {
                           if (!guard || !playback || !library) return;
                           guard->run([](QPointer<PlaybackProvider> playback,
                                         QPointer<LibraryProvider> library,
                                         MediaItem edition) -> QCoro::Task<> {
                               co_await library->vod().families().setPreferredVodVariant(edition);
                               // The preference is kept even if the player is gone by now; only
                               // the switch is dropped.
                               if (!playback) co_return;
                               PlaybackQuality quality(*playback);
                               co_await quality.runQualityRetune(quality.openEditionKeepingPosition(edition));
                           }(playback, library, edition));
                       });
            break;
        }
        QPointer<LibraryProvider> library = m_library.data();
        // A copy, because the player's item changes once another variant opens, while the closures
        // need the episode these variants belong to.
        const MediaItem episode = *item;
        for (const EpisodePlayVariant& v :
             m_library->details().episodes().playVariantsForEpisodeItem(episode))
            choice(u"versions:"_s + v.id(), v.displayLabel(), {},
                   v.playUrl() == episode.playUrl() || v.id() == episode.id(),
                   [guard, playback, library, episode, v] {
                       if (!guard || !playback || !library) return;
                       // This does not use run(), which would close the panel after any result
                       // that is not an exception. Here the panel closes only after a variant has
                       // really been opened.
                       guard->m_scope.start(
                           [](PlayerSettingsPages* self, LivenessToken alive,
                              QPointer<PlaybackProvider> playback, QPointer<LibraryProvider> library,
                              MediaItem episode, EpisodePlayVariant v) -> QCoro::Task<> {
                               const std::optional<MediaItem> next =
                                   co_await library->details().navigation().switchEpisodeVariant(episode, v);
                               // Nothing to play: the panel stays on the page.
                               if (!next || !alive || !playback) co_return;
                               co_await playback->open(*next, true);
                               // The token is tested a second time because opening is another wait
                               // during which the panel may be destroyed.
                               if (alive) Q_EMIT self->closeRequested();
                           }(guard, guard->m_scope.token(), playback, library, episode, v),
                           logFailure);
                   });
        break;
    }
    case PlayerSettingsPage::speed: {
        const double rate = p->transport().playbackRate();
        // The check mark uses the same tolerance of 0.01 as playerSpeedFocusIndex(), so the
        // checked row and the focused row agree whenever the rate is on the list.
        for (double r : kSpeeds)
            choice(u"speed:"_s + QString::number(r), playerSpeedLabel(r), {}, std::abs(r - rate) <= 0.01,
                   [guard, playback, r] {
                       if (guard && playback) guard->run(playback->transport().setPlaybackRate(r));
                   });
        // Off the list: 1x takes the focus.
        current = playerSpeedFocusIndex(rate);
        break;
    }
    case PlayerSettingsPage::sleep: {
        const auto last = p->state().sleepDuration;
        // The stored length alone does not say whether a timer is running, so a length is checked
        // only while time remains, and the off row only when none does. A running timer whose
        // length is not on the list leaves all rows unchecked, and the focus falls to the off row.
        const bool running = p->transport().sleepRemaining().has_value();
        choice(u"sleep:off"_s, msg(u"sleepTimerOff"_s), {}, !running, [guard, playback] {
            if (!guard || !playback) return;
            // Setting and clearing the timer are plain calls with nothing to wait for, so the
            // panel is asked to close at once without run().
            playback->transport().clearSleepTimer();
            Q_EMIT guard->closeRequested();
        });
        for (int minutes : kSleepMinutes) {
            // Converted so that it compares directly with the stored length: 30 minutes become
            // 1800000 ms.
            const std::chrono::milliseconds d = std::chrono::minutes(minutes);
            choice(u"sleep:"_s + QString::number(minutes), msg(u"sleepTimerMinutes"_s, {minutes}), {},
                   running && last == d, [guard, playback, d] {
                       if (!guard || !playback) return;
                       playback->transport().setSleepTimer(d);
                       Q_EMIT guard->closeRequested();
                   });
        }
        break;
    }
    case PlayerSettingsPage::scrub: {
        if (!m_library) break;
        QPointer<LibraryProvider> library = m_library.data();
        const LiveScrubMode now = m_library->live().families().liveScrubMode();
        // The subtitles that explain the two modes appear on the desktop panel alone; elsewhere
        // the string is empty.
        for (LiveScrubMode mode : {LiveScrubMode::timeline, LiveScrubMode::program})
            choice(u"scrub:"_s + toName(mode),
                   msg(mode == LiveScrubMode::timeline ? u"scrubModeTimeline"_s : u"scrubModeProgramme"_s),
                   !m_desktopPanel                   ? QString()
                   : mode == LiveScrubMode::timeline ? msg(u"rollingCatchupWindow"_s)
                                                     : msg(u"currentEpgProgrammeLength"_s),
                   mode == now, [guard, library, mode] {
                       if (guard && library) guard->run(library->live().families().setLiveScrubMode(mode));
                   });
        break;
    }
    case PlayerSettingsPage::boost: {
        if (m_desktopPanel) {
            // The hint, then the slider (its value and its ends are the page's own texts).
            rows.append(
                {u"boost:hint"_s, msg(u"volumeBoostHint"_s), {}, {}, PlayerSettingsRows::Hint, false, {}});
            // The slider row reuses the fields of an ordinary row: the title carries the current
            // boost, the value the text of the upper end and the subtitle that of the lower end.
            // It has no action, since a change comes in through setBoost().
            rows.append({u"boost:slider"_s,
                         volumeBoostLabel(this->boost()),
                         volumeBoostLabel(300),
                         msg(u"off"_s),
                         PlayerSettingsRows::Slider,
                         false,
                         {}});
            break;
        }
        const double boost = p->state().volumeBoost;
        // Check mark and focus follow different rules. A row is checked only within 0.5 of the
        // boost, while the focus goes to the nearest step in any case. Were 100 and 150
        // neighbouring steps, a boost of 130 would check neither and focus 150, which is 20 away
        // and not 30.
        const int nearest = nearestBoostStep(boost);
        int nearestRow = 0;
        for (int step : kBoostSteps) {
            if (step == nearest) nearestRow = int(rows.size());
            choice(u"boost:"_s + QString::number(step), volumeBoostLabel(step), {},
                   std::abs(boost - step) <= 0.5, [guard, playback, step] {
                       // The page stays open; its check mark follows the new boost.
                       if (guard && playback) guard->run(playback->transport().setVolumeBoost(step), true);
                   });
        }
        // Replaces the row noted by choice(), which exists only when a step is checked.
        current = nearestRow;
        break;
    }
    case PlayerSettingsPage::aspect: {
        const VideoAspectMode now = p->state().videoAspectMode;
        for (VideoAspectMode mode : kAspects)
            choice(u"aspect:"_s + toName(mode), localizedLabel(mode, l10n), {}, mode == now,
                   [guard, playback, mode] {
                       if (!guard || !playback) return;
                       // Unlike run(), this does not wait: the panel is asked to close at once and
                       // the picture changes when the player gets to it. A failure is only logged.
                       guard->m_scope.start(playback->transport().setVideoAspectMode(mode), logFailure);
                       Q_EMIT guard->closeRequested();
                   });
        break;
    }
    case PlayerSettingsPage::deinterlace: {
        const VideoDeinterlaceMode now = p->state().deinterlaceMode;
        // Works like the aspect page, but each mode also has a subtitle. The root lists offer this
        // page on Android alone; the page itself does not test the platform.
        for (VideoDeinterlaceMode mode : kDeinterlace)
            choice(u"deinterlace:"_s + toName(mode), localizedLabel(mode, l10n),
                   localizedSubtitle(mode, l10n), mode == now, [guard, playback, mode] {
                       if (!guard || !playback) return;
                       guard->m_scope.start(playback->transport().setDeinterlaceMode(mode), logFailure);
                       Q_EMIT guard->closeRequested();
                   });
        break;
    }
    }
    // Pages without a checked row start at row 0. The index is checked against the final number of
    // rows, so this has to come after the switch.
    focus = playerSettingsAutofocusIndex(int(rows.size()), current, 0);
    return rows;
}

} // namespace zelv
