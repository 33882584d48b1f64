/*
 * Serves the playback settings by reading the library and the playback provider at each call,
 * without keeping copies of the values. A change builds a task from the provider's current
 * settings and passes it to save(), which runs it in m_scope and logs a failure. The view emits
 * changed() itself only when a provider is swapped; otherwise it forwards the providers' own
 * signals. The sheet rows carry a value string that the matching choose method accepts back.
 */
#include "ui/screens/settings/playback_page_view.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/zelv_host.h"
#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_errors.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "models/playback/track_language.h"
#include "ui/widgets/ui_localization.h"

#include <algorithm>
#include <chrono>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// The codes the subtitle and audio sheets offer, in their order.
const QStringList& trackLanguageCodes() {
    // Static, so the returned reference stays valid and the list is built once. "off" is not among
    // the codes; subtitleRows() adds it as a row of its own.
    static const QStringList codes = {u"auto"_s, u"en"_s, u"fr"_s, u"es"_s, u"de"_s, u"it"_s, u"pt"_s,
                                      u"ja"_s,   u"ko"_s, u"zh"_s, u"ar"_s, u"ru"_s, u"nl"_s, u"pl"_s,
                                      u"tr"_s,   u"hi"_s, u"sv"_s, u"da"_s, u"no"_s, u"fi"_s};
    return codes;
}

// The order of the quality sheet. qualityRows() pairs these entries by index with its subtitles,
// so a change here needs the same change there.
constexpr MediaServerStreamQuality kQualities[] = {
    MediaServerStreamQuality::original, MediaServerStreamQuality::high, MediaServerStreamQuality::medium,
    MediaServerStreamQuality::low, MediaServerStreamQuality::dataSaver};
constexpr VideoDeinterlaceMode kDeinterlace[] = {VideoDeinterlaceMode::auto_, VideoDeinterlaceMode::always,
                                                 VideoDeinterlaceMode::off};

// Keeps the keys the same in all the sheets. The value is what comes back to the choose method
// when the row is picked.
QVariantMap row(const QString& title, const QString& subtitle, const QString& value, bool ticked) {
    return {{QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("value"), value},
            {QStringLiteral("ticked"), ticked}};
}

} // namespace

PlaybackPageView::PlaybackPageView(QObject* parent) : QObject(parent) {}

PlaybackPageView::~PlaybackPageView() {
    // Ends the scope in the destructor's body, before any member is destroyed.
    m_scope.dispose();
}

LibraryProvider* PlaybackPageView::library() const {
    return m_library;
}

PlaybackProvider* PlaybackPageView::playback() const {
    return m_playback;
}

void PlaybackPageView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    // Without this the previous library would go on triggering refreshes of a page that no longer
    // shows it. On the first call the handle is empty and disconnecting it does nothing.
    disconnect(m_libraryConnection);
    m_library = library;
    if (library)
        m_libraryConnection = connect(library, &ChangeNotifier::changed, this, &PlaybackPageView::changed);
    Q_EMIT changed();
}

void PlaybackPageView::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    disconnect(m_playbackConnection);
    m_playback = playback;
    if (playback)
        m_playbackConnection = connect(playback, &ChangeNotifier::changed, this, &PlaybackPageView::changed);
    Q_EMIT changed();
}

// The common way out for the setters. The handler captures nothing, so it needs no liveness check,
// and a failed save leaves only a log entry, not a message on the page.
void PlaybackPageView::save(QCoro::Task<> task) {
    m_scope.start(std::move(task), [](std::exception_ptr error) {
        ZelvLog::w(QStringLiteral("settings"), QStringLiteral("playback setting not saved"),
                   errorText(error));
    });
}

QVariantList PlaybackPageView::skips() const {
    if (!m_library) return {false, false, false};
    const SkipSegmentSettings& s = m_library->skipSettings();
    return {s.autoSkipIntro(), s.autoSkipRecap(), s.autoSkipCredits()};
}

// The range check comes first because the chain below treats whatever is not 0 or 1 as credits.
// The conditional yields the member itself, so the assignment sets exactly one field of the change
// set.
void PlaybackPageView::setSkip(int index, bool on) {
    if (!m_library || index < 0 || index > 2) return;
    SkipSegmentSettings::Changes c;
    (index == 0 ? c.autoSkipIntro : index == 1 ? c.autoSkipRecap : c.autoSkipCredits) = on;
    save(m_library->saveSkipSettings(m_library->skipSettings().copyWith(c)));
}

// The order matches the indexes in setDownload(). Without a library the list shows Wi-Fi only as
// on and the rest as off.
QVariantList PlaybackPageView::downloads() const {
    if (!m_library) return {true, false, false, false};
    const DownloadSettings& d = m_library->downloads().downloadSettings();
    return {d.wifiOnly(), d.downloadAheadWhileWatching(), d.removeAfterWatch(), d.downloadNewOnUpdate()};
}

void PlaybackPageView::setDownload(int index, bool on) {
    if (!m_library || index < 0 || index > 3) return;
    DownloadSettings::Changes c;
    (index == 0   ? c.wifiOnly
     : index == 1 ? c.downloadAheadWhileWatching
     : index == 2 ? c.removeAfterWatch
                  : c.downloadNewOnUpdate) = on;
    // The copy starts from the settings held at this moment, so the fields not named in the change
    // set keep their current values.
    LibraryDownloads& downloads = m_library->downloads();
    save(downloads.saveDownloadSettings(downloads.downloadSettings().copyWith(c)));
}

// A stored 0 is raised to 1 and selects segment 0; 25 is lowered to 10 and selects segment 4; 4
// lies in range but is not offered, so it gives -1.
int PlaybackPageView::aheadSegmentFor(int64_t storedCount) {
    const int64_t clamped = std::clamp<int64_t>(storedCount, 1, 10);
    for (int i = 0; i < int(std::size(kAheadSegments)); ++i)
        if (kAheadSegments[i] == clamped) return i;
    return -1;
}

// Cuts off part minutes: 90 seconds give 1 and 3600 give 60, which is limited to 15. Clamping
// happens in 64 bits, so the conversion to int cannot overflow.
int PlaybackPageView::padMinutesFor(int64_t seconds) {
    return int(std::clamp<int64_t>(seconds / 60, 0, kMaxPadMinutes));
}

int PlaybackPageView::aheadSegment() const {
    // The fallback 1 is a segment index, not a count: it selects the second entry, 2.
    return m_library ? aheadSegmentFor(m_library->downloads().downloadSettings().downloadAheadCount()) : 1;
}

int PlaybackPageView::padBefore() const {
    if (!m_library) return 5;
    // The stored pad is first brought to whole seconds, the unit padMinutesFor() expects.
    return padMinutesFor(std::chrono::duration_cast<std::chrono::seconds>(
                             m_library->downloads().downloadSettings().dvrPadBefore())
                             .count());
}

int PlaybackPageView::padAfter() const {
    if (!m_library) return 10;
    return padMinutesFor(std::chrono::duration_cast<std::chrono::seconds>(
                             m_library->downloads().downloadSettings().dvrPadAfter())
                             .count());
}

// Translates the index into the count that is stored: segment 3 saves 5. A segment of -1, which
// aheadSegment() can return, is ignored.
void PlaybackPageView::chooseAhead(int segment) {
    if (!m_library || segment < 0 || segment >= int(std::size(kAheadSegments))) return;
    LibraryDownloads& downloads = m_library->downloads();
    save(downloads.saveDownloadSettings(
        downloads.downloadSettings().copyWith({.downloadAheadCount = kAheadSegments[segment]})));
}

// Minutes out of range are ignored rather than clamped, so a step beyond either end saves nothing.
// A which other than 0 means the pad after.
void PlaybackPageView::setPad(int which, int minutes) {
    if (!m_library || minutes < 0 || minutes > kMaxPadMinutes) return;
    LibraryDownloads& downloads = m_library->downloads();
    DownloadSettings::Changes c;
    (which == 0 ? c.dvrPadBefore : c.dvrPadAfter) = std::chrono::minutes(minutes);
    save(downloads.saveDownloadSettings(downloads.downloadSettings().copyWith(c)));
}

QString PlaybackPageView::qualityLabel() const {
    return localizedLabel(
        m_library ? m_library->mediaServerStreamQuality() : MediaServerStreamQuality::original, l10n());
}

bool PlaybackPageView::liveAsk() const {
    // False without a library as well, which makes liveRows() tick the automatic row.
    return m_library && m_library->live().families().liveQualityMode() == LiveQualityMode::ask;
}

// "off" and "auto" are handled before the lookup because they are modes, not languages. For "auto"
// the label names the device language in capitals, so "en" appears as "EN".
QString PlaybackPageView::subtitleLabel() const {
    const QString code = m_library ? m_library->trackLanguageSettings().subtitleLanguage() : u"auto"_s;
    if (code == u"off") return l10n().off();
    if (code == u"auto")
        return l10n().deviceLanguageIfAudioDiffers(TrackLanguage::deviceLanguageCode().toUpper());
    return TrackLanguage::labelForL10n(l10n(), code);
}

QString PlaybackPageView::audioLabel() const {
    // The mode decides, not the language: a preferred language can still be stored while the
    // original track is in use.
    if (!m_library || m_library->trackLanguageSettings().audioMode() == AudioTrackMode::original)
        return l10n().originalStreamDefault();
    return l10n().preferLanguageNamed(
        TrackLanguage::labelForL10n(l10n(), m_library->trackLanguageSettings().audioLanguage()));
}

bool PlaybackPageView::rememberSubtitle() const {
    // Without a library the switch reads as on; the same holds for audio below.
    return !m_library || m_library->trackLanguageSettings().rememberLastSubtitlePick();
}

bool PlaybackPageView::rememberAudio() const {
    return !m_library || m_library->trackLanguageSettings().rememberLastAudioPick();
}

void PlaybackPageView::setRememberSubtitle(bool on) {
    if (!m_library) return;
    save(m_library->saveTrackLanguageSettings(
        m_library->trackLanguageSettings().copyWith({.rememberLastSubtitlePick = on})));
}

void PlaybackPageView::setRememberAudio(bool on) {
    if (!m_library) return;
    save(m_library->saveTrackLanguageSettings(
        m_library->trackLanguageSettings().copyWith({.rememberLastAudioPick = on})));
}

bool PlaybackPageView::softwareDecoder() const {
    return m_library && m_library->softwareVideoDecoder();
}

void PlaybackPageView::setSoftwareDecoder(bool on) {
    if (!m_library) return;
    save(runSoftwareDecoder(on));
}

// The caller must have checked m_library: it is dereferenced here without a test. If the save
// throws, the reload below is skipped and the error reaches the handler in save().
QCoro::Task<> PlaybackPageView::runSoftwareDecoder(bool on) {
    // Taken before the first wait, because afterwards the page, and with it m_scope, may no longer
    // exist.
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> library = m_library;
    co_await library->saveSoftwareVideoDecoder(on);
    // A page left meanwhile skips the reload.
    if (!alive || !m_playback) co_return;
    // Read only after the liveness test, so the reload goes to the provider assigned now, not the
    // one present when the switch was flipped. Nothing of the page is used after the wait that
    // follows, so no second test is needed.
    QPointer<PlaybackProvider> playback = m_playback;
    co_await playback->errors().reloadForDecoderChange();
}

QString PlaybackPageView::deinterlaceLabel() const {
    return localizedLabel(m_playback ? m_playback->state().deinterlaceMode : VideoDeinterlaceMode::auto_,
                          l10n());
}

bool PlaybackPageView::deinterlaceShown() const {
    // The platform cannot change while the program runs, which is why the property can be
    // constant.
    return ZelvHost::isAndroid();
}

bool PlaybackPageView::castFallback() const {
    return m_library && m_library->castServerTranscodeFallback();
}

void PlaybackPageView::setCastFallback(bool on) {
    if (!m_library) return;
    save(m_library->saveCastServerTranscodeFallback(on));
}

QVariantList PlaybackPageView::qualityRows() const {
    const MediaServerStreamQuality current =
        m_library ? m_library->mediaServerStreamQuality() : MediaServerStreamQuality::original;
    // One entry per element of kQualities, in the same order; the loop below indexes both, so a
    // shorter list here would be read past its end.
    const QString subtitles[] = {l10n().qualityOriginalSubtitle(), u"~20 Mbps"_s, u"~8 Mbps"_s, u"~3 Mbps"_s,
                                 u"~1.5 Mbps"_s};
    QVariantList rows;
    for (int i = 0; i < int(std::size(kQualities)); ++i)
        rows.append(row(localizedLabel(kQualities[i], l10n()), subtitles[i], toName(kQualities[i]),
                        kQualities[i] == current));
    return rows;
}

// Reverses the toName() used for the row's value. An unknown name or the quality already in force
// saves nothing.
void PlaybackPageView::chooseQuality(const QString& value) {
    const std::optional<MediaServerStreamQuality> q = mediaServerStreamQualityFromName(value);
    if (!m_library || !q || *q == m_library->mediaServerStreamQuality()) return;
    save(m_library->saveMediaServerStreamQuality(*q));
}

// Both ticks come from one flag, so exactly one of the two rows is ticked.
QVariantList PlaybackPageView::liveRows() const {
    const bool ask = liveAsk();
    return {
        row(l10n().liveQualityAuto(), l10n().liveQualityAutoSubtitle(), toName(LiveQualityMode::auto_), !ask),
        row(l10n().liveQualityAsk(), l10n().liveQualityAskSubtitle(), toName(LiveQualityMode::ask), ask)};
}

// The mode belongs to the live families rather than to the library's own settings, so both the
// comparison and the save go through them.
void PlaybackPageView::chooseLive(const QString& value) {
    const std::optional<LiveQualityMode> mode = liveQualityModeFromName(value);
    if (!m_library || !mode) return;
    LiveFamilies& families = m_library->live().families();
    if (*mode == families.liveQualityMode()) return;
    save(families.setLiveQualityMode(*mode));
}

// Yields 21 rows: off, then the 20 codes starting with "auto". A stored code outside this list
// leaves every row without a tick.
QVariantList PlaybackPageView::subtitleRows() const {
    const QString current = m_library ? m_library->trackLanguageSettings().subtitleLanguage() : u"auto"_s;
    QVariantList rows{row(l10n().off(), {}, u"off"_s, current == u"off")};
    for (const QString& code : trackLanguageCodes())
        rows.append(row(TrackLanguage::labelForL10n(l10n(), code), {}, code, code == current));
    return rows;
}

// "off" and "auto" are saved like any language code. An empty code is ignored here, unlike in
// chooseAudio(), where it has a meaning.
void PlaybackPageView::chooseSubtitle(const QString& code) {
    if (!m_library || code.isEmpty()) return;
    save(m_library->saveTrackLanguageSettings(
        m_library->trackLanguageSettings().copyWith({.subtitleLanguage = code})));
}

QVariantList PlaybackPageView::audioRows() const {
    const TrackLanguageSettings s = m_library ? m_library->trackLanguageSettings() : TrackLanguageSettings();
    // Language rows are ticked only in this mode; otherwise a language kept from earlier would be
    // ticked next to the original row.
    const bool preferred = s.audioMode() == AudioTrackMode::preferred;
    QVariantList rows{
        row(l10n().originalStreamDefault(), l10n().doNotAutoSwitchAudio(), QString(), !preferred)};
    // A heading, not a choice: it has no value and no ticked key, so code that walks the rows must
    // test for caption first.
    rows.append(
        QVariantMap{{QStringLiteral("caption"), true}, {QStringLiteral("title"), l10n().preferLanguage()}});
    for (const QString& code : trackLanguageCodes())
        rows.append(
            row(TrackLanguage::labelForL10n(l10n(), code), {}, code, preferred && s.audioLanguage() == code));
    return rows;
}

// An empty code is the value of the original row and switches the mode; any other code sets mode
// and language together in one save.
void PlaybackPageView::chooseAudio(const QString& code) {
    if (!m_library) return;
    TrackLanguageSettings::Changes c;
    // The original row keeps the last preferred language for later.
    c.audioMode = code.isEmpty() ? AudioTrackMode::original : AudioTrackMode::preferred;
    if (!code.isEmpty()) c.audioLanguage = code;
    save(m_library->saveTrackLanguageSettings(m_library->trackLanguageSettings().copyWith(c)));
}

// The current mode comes from the playback state, not the library, and counts as automatic while
// no playback provider is set.
QVariantList PlaybackPageView::deinterlaceRows() const {
    const VideoDeinterlaceMode current =
        m_playback ? m_playback->state().deinterlaceMode : VideoDeinterlaceMode::auto_;
    QVariantList rows;
    for (VideoDeinterlaceMode mode : kDeinterlace)
        rows.append(row(localizedLabel(mode, l10n()), localizedSubtitle(mode, l10n()), toName(mode),
                        mode == current));
    return rows;
}

// Goes through the playback transport, so it works without a library; an unknown name is ignored.
void PlaybackPageView::chooseDeinterlace(const QString& value) {
    const std::optional<VideoDeinterlaceMode> mode = videoDeinterlaceModeFromName(value);
    if (!m_playback || !mode) return;
    save(m_playback->transport().setDeinterlaceMode(*mode));
}

} // namespace zelv
