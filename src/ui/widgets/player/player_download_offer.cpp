/*
 * Works out what is playing, reduces it to a few facts and maps those to one choice that the
 * button, the row and the action share. The getters keep no cached answer: each builds a fresh
 * subject from the playback and its library. Signals from both lead to refresh, which announces a
 * change when the visible texts differ from the last ones. Activation either opens a dialog or
 * starts a task in the scope, and failures of those tasks end in the log.
 */
#include "ui/widgets/player/player_download_offer.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/startup/startup_theme.h"
#include "models/downloads/catchup_air_date.h"
#include "models/downloads/download_task.h"
#include "services/downloads/download_manager.h"
#include "storage/stores/download_settings.h"
#include "ui/models/media_item_actions_model.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/catchup_record_dialogs.h"
#include "ui/widgets/download/download_snack_bar.h"
#include "ui/widgets/download/download_status_presentation.h"
#include "ui/widgets/download/dvr_pad_dialog_state.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// Failure handler of the tasks started in the scope. The pointer is tested first because
// rethrowing a null exception_ptr is undefined.
void logFailure(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(u"player"_s, u"download action failed"_s, QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

// One match is enough: the kind and the origin are independent fields, so an item of another kind
// still counts as local when its origin is a local file or a download.
bool isLocalFile(const MediaItem& item) {
    return item.kind() == MediaKind::local || item.origin() == MediaOrigin::localFile ||
           item.origin() == MediaOrigin::download;
}

} // namespace

// The order of the tests is the priority, so a recording wins over a download when both are
// possible. A film with no channel skips both recording cases and depends on downloadAvailable
// alone.
PlayerDownloadChoice playerDownloadChoice(const PlayerDownloadFacts& facts) {
    // A known programme without catch-up or archive does not fall into the span recording below,
    // which asks for no programme; it can still end as a download.
    if (facts.channel && facts.programme && (facts.channelHasCatchup || facts.programmeHasArchive))
        return PlayerDownloadChoice::recordProgramme;
    if (facts.channel && !facts.programme && facts.channelHasCatchup)
        return PlayerDownloadChoice::recordArchive;
    return facts.downloadAvailable ? PlayerDownloadChoice::download : PlayerDownloadChoice::none;
}

PlayerDownloadOffer::PlayerDownloadOffer(QObject* parent) : QObject(parent) {}

// The body runs before any member is destroyed, so the scope is disposed while the dialog and the
// playback pointer still exist.
PlayerDownloadOffer::~PlayerDownloadOffer() {
    m_scope.dispose();
}

PlaybackProvider* PlayerDownloadOffer::playback() const {
    return m_playback;
}

// Moves all signal wiring to the new playback. Null is accepted and leaves nothing connected; the
// choice then becomes none. The pointer is stored before either signal goes out, so a slot that
// reads the getters already sees the new playback.
void PlayerDownloadOffer::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    // Without this the former playback and its library would go on triggering refresh.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_playback = playback;
    if (playback) {
        m_connections << connect(playback, &PlaybackProvider::sessionChanged, this,
                                 &PlayerDownloadOffer::refresh);
        if (LibraryProvider* library = playback->library()) {
            m_connections << connect(library, &LibraryProvider::changed, this, &PlayerDownloadOffer::refresh);
            m_connections << connect(&library->downloads(), &LibraryDownloads::downloadsChanged, this,
                                     &PlayerDownloadOffer::refresh);
        }
    }
    Q_EMIT playbackChanged();
    refresh();
}

// Collects the item, its channel and its programme as own copies, with the facts derived from
// them. Without a playback, library or item the facts stay false, so the choice is none. Callers
// rely on this: a choice other than none implies a library and an item, recordProgramme also a
// channel and a programme, recordArchive a channel.
PlayerDownloadOffer::Subject PlayerDownloadOffer::subject() const {
    Subject s;
    PlaybackProvider* p = m_playback;
    if (!p || !p->library()) return s;
    LibraryProvider& library = *p->library();
    s.item = p->item();
    if (!s.item) return s;
    const MediaItem& item = *s.item;
    s.channel = p->liveChannel();
    // The channel is sought in three steps: the one playback reports, the item itself when it is
    // live, then the channel a catch-up item belongs to. The first hit stays.
    if (!s.channel && item.kind() == MediaKind::live) s.channel = item;
    if (!s.channel) s.channel = library.epg().catchup().liveChannelForCatchup(item);
    s.programme = p->dvr().currentProgram();
    // What the DVR reports as current goes first; the catch-up's own programme is looked up when
    // the DVR has none.
    if (!s.programme && item.kind() == MediaKind::catchup)
        s.programme = library.epg().catchup().programForCatchup(item);
    s.facts.channel = s.channel.has_value();
    s.facts.programme = s.programme.has_value();
    s.facts.channelHasCatchup = s.channel && library.live().families().liveSupportsCatchup(*s.channel);
    s.facts.programmeHasArchive = s.programme && s.programme->hasArchive();
    const std::optional<DownloadTask> task = library.downloads().downloadTaskFor(item);
    // An existing task stands in for the eligibility check, so a title already queued keeps its
    // status button even if it could not be queued now. The kind and local file tests still apply
    // to it.
    s.facts.downloadAvailable = item.kind() != MediaKind::live && item.kind() != MediaKind::series &&
                                !isLocalFile(item) &&
                                (task || library.downloadManager().isEligible(item, item.playUrl()));
    return s;
}

PlayerDownloadChoice PlayerDownloadOffer::choice() const {
    return playerDownloadChoice(subject().facts);
}

QString PlayerDownloadOffer::choiceName() const {
    switch (choice()) {
    case PlayerDownloadChoice::recordProgramme:
    case PlayerDownloadChoice::recordArchive:
        return u"record"_s;
    case PlayerDownloadChoice::download:
        return u"download"_s;
    case PlayerDownloadChoice::none:
        break;
    }
    return {};
}

// An empty map means no button, which covers both the recording choices and none.
QVariantMap PlayerDownloadOffer::downloadButton() const {
    const Subject s = subject();
    if (playerDownloadChoice(s.facts) != PlayerDownloadChoice::download || !m_playback ||
        !m_playback->library())
        return {};
    const std::optional<DownloadTask> task = m_playback->library()->downloads().downloadTaskFor(*s.item);
    QVariantMap model = downloadStatusButtonModel(task, s.item->id(), l10n(), false);
    // White on the picture while nothing is queued.
    if (!task) model.insert(u"color"_s, u"#ffffff"_s);
    return model;
}

QVariantMap PlayerDownloadOffer::labelledDownloadButton() const {
    const Subject s = subject();
    if (playerDownloadChoice(s.facts) != PlayerDownloadChoice::download || !m_playback ||
        !m_playback->library())
        return {};
    return downloadStatusButtonModel(m_playback->library()->downloads().downloadTaskFor(*s.item),
                                     s.item->id(), l10n(), true);
}

// Both recording choices share one label; rowValue tells them apart.
QString PlayerDownloadOffer::rowLabel() const {
    const Subject s = subject();
    switch (playerDownloadChoice(s.facts)) {
    case PlayerDownloadChoice::recordProgramme:
    case PlayerDownloadChoice::recordArchive:
        return l10n().downloadForOffline();
    case PlayerDownloadChoice::download:
        // No null check is needed here: this choice cannot come up without a playback, a library
        // and an item.
        return MediaItemActionsModel::downloadStatusLabel(
            l10n(), m_playback->library()->downloads().downloadTaskFor(*s.item));
    case PlayerDownloadChoice::none:
        break;
    }
    return {};
}

QString PlayerDownloadOffer::rowValue() const {
    const Subject s = subject();
    switch (playerDownloadChoice(s.facts)) {
    case PlayerDownloadChoice::recordProgramme:
        return s.programme->title();
    case PlayerDownloadChoice::recordArchive:
        return l10n().recordFromArchive();
    case PlayerDownloadChoice::download: {
        const auto task = m_playback->library()->downloads().downloadTaskFor(*s.item);
        // The value stays empty until the title has a task.
        return task ? task->detail : QString();
    }
    case PlayerDownloadChoice::none:
        break;
    }
    return {};
}

// Slot for every playback, library and download signal. It rebuilds the visible texts and stays
// silent when they equal the last ones, so frequent signals do not make the bindings evaluate
// again.
void PlayerDownloadOffer::refresh() {
    const QVariantMap button = downloadButton();
    // For a recording the button map is empty, so its part is blank and the key reads
    // "record||label|title". Anything new that must update the interface has to show up in this
    // key, or its change is not announced.
    const QString key =
        choiceName() + u'|' + button.value(u"key"_s).toString() + u'|' + rowLabel() + u'|' + rowValue();
    if (key == m_shownKey) return;
    m_shownKey = key;
    Q_EMIT changed();
}

// Decides from a subject built at this moment, not from what was last shown, so the action fits
// the state at the click.
void PlayerDownloadOffer::activate() {
    const Subject s = subject();
    if (!m_playback || !m_playback->library()) return;
    // Held weakly because the dialogs and tasks below can outlive this call and the library.
    QPointer<LibraryProvider> library = m_playback->library();
    switch (playerDownloadChoice(s.facts)) {
    case PlayerDownloadChoice::recordProgramme:
        openPadDialog(library->live().families().resolveLiveChannel(*s.channel), *s.programme);
        return;
    case PlayerDownloadChoice::recordArchive: {
        CatchupRecordPresets presets;
        // A catch-up starts the dialog on its own span.
        if (s.item->kind() == MediaKind::catchup) {
            presets.start = catchupStartOf(*s.item);
            // The cast drops the seconds, so 90 min 30 s presets 90. A duration under one minute
            // would become 0 and is left out, which keeps the preset's default.
            if (s.item->duration() && *s.item->duration() >= std::chrono::minutes(1))
                presets.lengthMinutes =
                    int(std::chrono::duration_cast<std::chrono::minutes>(*s.item->duration()).count());
            presets.title = s.item->title();
        }
        CatchupRecordDialogs::instance().open(
            library, library->live().families().resolveLiveChannel(*s.channel), presets);
        return;
    }
    case PlayerDownloadChoice::download: {
        const LivenessToken alive = m_scope.token();
        // The values go in as parameters, not captures: a coroutine copies its parameters into its
        // frame, while the lambda object itself is gone once the call expression ends.
        m_scope.start(
            [](QPointer<LibraryProvider> library, MediaItem item, LivenessToken alive) -> QCoro::Task<> {
                const std::optional<bool> queued =
                    co_await MediaItemActionsModel::openOrQueueDownload(library, RouterPort::current(), item);
                // An empty result means there is no queueing to report, so no message appears. The
                // token is read after the wait, since the offer may have gone meanwhile.
                if (!queued || !alive) co_return;
                showDownloadSnackBar(*queued ? l10n().downloadQueued() : l10n().downloadNotAvailable(),
                                     *queued);
            }(library, *s.item, alive),
            logFailure);
        return;
    }
    case PlayerDownloadChoice::none:
        return;
    }
}

// Opens the dialog with the stored pads as its starting values and queues the recording once it is
// accepted. The channel and programme are captured by value, so the recording stays the one the
// user chose even if playback moves on while the dialog is open.
void PlayerDownloadOffer::openPadDialog(MediaItem channel, EpgProgram programme) {
    const QPointer<LibraryProvider> library = m_playback->library();
    const DownloadSettings& settings = library->startup().sectionState().downloadSettings;
    // Replaces a dialog that is still open. The deleter uses deleteLater, so a dialog is not
    // destroyed in the middle of its own signal. The clock callback checks the library each time
    // and yields a default DateTime once it is gone.
    m_padDialog.reset(
        new DvrPadDialogState(channel, programme, settings.dvrPadBefore(), settings.dvrPadAfter(),
                              [library] { return library ? library->clock().now() : DateTime(); }));
    DvrPadDialogState* dialog = m_padDialog.get();
    connect(
        dialog, &DvrPadDialogState::accepted, this,
        [this, library, channel, programme](int before, int after) {
            if (!library) return;
            // The chosen pads apply to this recording only.
            m_scope.start(
                [](QPointer<LibraryProvider> library, MediaItem channel, EpgProgram programme, int before,
                   int after) -> QCoro::Task<> {
                    // Stays false when queueing throws a standard exception, so the user gets the
                    // "not available" message and the log gets the cause.
                    bool queued = false;
                    try {
                        queued = co_await library->epg().catchup().enqueueCatchupDownload(
                            channel, programme, std::chrono::minutes(after), std::chrono::minutes(before));
                    } catch (const std::exception& error) {
                        ZelvLog::w(u"player"_s,
                                   u"recording not queued: "_s + QString::fromUtf8(error.what()));
                    }
                    if (!library) co_return;
                    showDownloadSnackBar(
                        queued ? l10n().downloadQueuedSeeLibrary() : l10n().downloadNotAvailable(), queued);
                }(library, channel, programme, before, after),
                logFailure);
        });
    connect(dialog, &DvrPadDialogState::closed, this, [this, dialog] {
        // A replaced dialog lives on until its deferred deletion; its late signal must not close
        // the newer one.
        if (m_padDialog.get() != dialog) return;
        m_padDialog.reset();
        Q_EMIT padDialogChanged();
    });
    Q_EMIT padDialogChanged();
}

} // namespace zelv
