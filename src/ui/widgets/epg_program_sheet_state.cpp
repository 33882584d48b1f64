/*
 * Backs the sheet for one guide programme: it derives what can be done with the programme now,
 * offers that as actions and carries them out. show and library changes lead to refresh, which
 * takes one reading of the clock and stores the facts that the status line and the action list are
 * built from. act accepts an id from that list; the reminder runs as a task with the sheet still
 * open, while the other actions close the sheet first and then call the opener or open the pad
 * dialog. m_generation ties a running reminder task to the showing it began in.
 */
#include "ui/widgets/epg_program_sheet_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_reminders.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/startup/startup_theme.h"
#include "storage/stores/download_settings.h"
#include "ui/screens/live/guide_time_text.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/download_snack_bar.h"
#include "ui/widgets/ui_localization.h"

#include <QVariantMap>

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// Days are compared in local time, because a programme can cross midnight in UTC and still lie
// within one local day.
bool sameLocalDay(const DateTime& a, const DateTime& b) {
    const CivilTime x = a.toLocal().civil();
    const CivilTime y = b.toLocal().civil();
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

} // namespace

EpgProgramSheetState::Facts EpgProgramSheetState::factsOf(const EpgProgram& program, const DateTime& now,
                                                          bool channelSupportsCatchup, bool reminded) {
    Facts f;
    f.airing = program.isAiringAt(now);
    f.ended = program.end().isBefore(now);
    f.upcoming = program.start().isAfter(now);
    // Either source is enough: catch-up on the channel as a whole, or an archive flag on this one
    // programme.
    f.hasCatchup = channelSupportsCatchup || program.hasArchive();
    f.replayable = f.ended && f.hasCatchup;
    f.canStartOver = f.airing && f.hasCatchup;
    f.reminded = reminded;
    return f;
}

// The order matters, as actions() fills the first entry. An airing programme with catch-up gives
// watchLive, startOver, download; an ended one gives playCatchup, download, or just watchChannel
// without catch-up. An upcoming one gives remind, followed by watchChannelNow until a reminder is
// set.
QList<EpgProgramSheetState::Action> EpgProgramSheetState::actionsFor(const Facts& f) {
    QList<Action> out;
    if (f.airing) {
        out << Action::watchLive;
        if (f.canStartOver) out << Action::startOver;
    } else if (f.replayable) {
        out << Action::playCatchup;
    } else if (f.upcoming) {
        out << Action::remind;
    } else {
        out << Action::watchChannel;
    }
    if (f.replayable || f.canStartOver) out << Action::download;
    if (f.upcoming && !f.reminded) out << Action::watchChannelNow;
    return out;
}

// These ids go out through actions() and come back through act, which finds the action by
// comparing with this same function, so whatever passes an id to act must use the same spelling.
QString EpgProgramSheetState::actionId(Action action) {
    switch (action) {
    case Action::watchLive:
        return QStringLiteral("watchLive");
    case Action::startOver:
        return QStringLiteral("startOver");
    case Action::playCatchup:
        return QStringLiteral("playCatchup");
    case Action::remind:
        return QStringLiteral("remind");
    case Action::watchChannel:
        return QStringLiteral("watchChannel");
    case Action::download:
        return QStringLiteral("download");
    case Action::watchChannelNow:
        return QStringLiteral("watchChannelNow");
    }
    return {};
}

QString EpgProgramSheetState::windowLabel(const AppLocalizations& l10n, const DateTime& start,
                                          const DateTime& end, const DateTime& now) {
    // Within one local day the heading is written once with both times; otherwise the end gets a
    // heading of its own, so that 23:30 to 00:30 does not read as one day.
    if (sameLocalDay(start, end))
        return GuideTimeText::dayHeading(l10n, start, now) + u" · " + GuideTimeText::hhmm(start) + u'\u2013' +
               GuideTimeText::hhmm(end);
    return GuideTimeText::dayHeading(l10n, start, now) + u' ' + GuideTimeText::hhmm(start) + u" \u2013 " +
           GuideTimeText::dayHeading(l10n, end, now) + u' ' + GuideTimeText::hhmm(end);
}

QString EpgProgramSheetState::statusLineOf(const AppLocalizations& l10n, const EpgProgram& program,
                                           const Facts& f, const DateTime& now) {
    QString word = f.airing  ? l10n.now()
                   : f.ended ? (f.replayable ? l10n.catchup() : l10n.ended())
                             : l10n.upcoming();
    QString line = windowLabel(l10n, program.start(), program.end(), now) + u" · " + word;
    // An airing programme keeps its "now" word and gains the catch-up word after it, whereas an
    // ended replayable one shows the catch-up word in place of "ended".
    if (f.canStartOver) line += u" · " + l10n.catchup();
    return line;
}

EpgProgramSheetState::EpgProgramSheetState(QObject* parent) : QObject(parent) {}

EpgProgramSheetState::~EpgProgramSheetState() = default;

LibraryProvider* EpgProgramSheetState::library() const {
    return m_library;
}

void EpgProgramSheetState::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    // Without this the previous library would go on triggering refresh after being replaced.
    disconnect(m_libraryConnection);
    m_library = library;
    if (library)
        m_libraryConnection = connect(library, &ChangeNotifier::changed, this, [this] { refresh(); });
    Q_EMIT libraryChanged();
    refresh();
}

void EpgProgramSheetState::show(MediaItem channel, EpgProgram program, std::function<void()> onWatchLive,
                                std::function<void()> onPlayProgram) {
    // A new number makes a reminder task from the previous showing stale, so it can neither clear
    // the busy flag of this one nor show its message.
    ++m_generation;
    m_channel = std::move(channel);
    m_program = std::move(program);
    m_onWatchLive = std::move(onWatchLive);
    m_onPlayProgram = std::move(onPlayProgram);
    m_busy = false;
    refresh();
}

void EpgProgramSheetState::close() {
    // A repeated call does nothing, which matters because act closes the sheet itself before
    // closeRequested, and the host may then report the closing again.
    if (!m_program) return;
    ++m_generation;
    m_program.reset();
    m_channel.reset();
    m_busy = false;
    Q_EMIT changed();
}

void EpgProgramSheetState::refresh() {
    if (!m_program || !m_channel) return;
    LibraryProvider* lib = m_library;
    // The time is stored so that the facts and the status line rest on the same instant. Without a
    // library the system clock serves, the channel counts as having no catch-up, no reminder is
    // known and the channel's own title is used.
    m_now = lib ? lib->clock().now() : Clock::system().now();
    const bool catchup = lib && lib->live().families().liveSupportsCatchup(*m_channel);
    const bool reminded = lib && lib->epg().reminders().isProgramReminded(*m_channel, *m_program);
    m_facts = factsOf(*m_program, m_now, catchup, reminded);
    m_channelTitle = lib ? lib->live().families().officialLiveTitle(*m_channel) : m_channel->title();
    Q_EMIT changed();
}

QString EpgProgramSheetState::title() const {
    return m_program ? m_program->title() : QString();
}

QString EpgProgramSheetState::channelTitle() const {
    return m_program ? m_channelTitle : QString();
}

QString EpgProgramSheetState::statusLine() const {
    return m_program ? statusLineOf(l10n(), *m_program, m_facts, m_now) : QString();
}

QString EpgProgramSheetState::imageUrl() const {
    return m_program ? m_program->imageUrl().value_or(QString()).trimmed() : QString();
}

QString EpgProgramSheetState::description() const {
    if (!m_program) return {};
    const QString text = m_program->description().value_or(QString()).trimmed();
    // A blank description yields the placeholder text, so a caller that must tell the two apart
    // needs hasDescription.
    return text.isEmpty() ? l10n().noDescription() : text;
}

bool EpgProgramSheetState::hasDescription() const {
    return m_program && !m_program->description().value_or(QString()).trimmed().isEmpty();
}

QVariantList EpgProgramSheetState::actions() const {
    QVariantList out;
    if (!m_program) return out;
    const QList<Action> list = actionsFor(m_facts);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Action a = list.at(i);
        // The first action is filled; the rest are outlined.
        const bool filled = i == 0;
        QString label, icon;
        switch (a) {
        case Action::watchLive:
            label = l10n().watchLive();
            icon = QStringLiteral("\u25B6");
            break;
        case Action::startOver:
            label = l10n().startOver();
            icon = QStringLiteral("\u21BA");
            break;
        case Action::playCatchup:
            label = l10n().playCatchup();
            icon = QStringLiteral("\u21BA");
            break;
        case Action::remind:
            // One action serves both directions: the label and icon follow the stored reminder
            // state, and act hands that same state to toggleReminder.
            label = m_facts.reminded ? l10n().cancelReminder() : l10n().notifyMe();
            icon = m_facts.reminded ? QStringLiteral("\u2715") : QStringLiteral("\u25F7");
            break;
        case Action::watchChannel:
            label = l10n().watchChannel();
            icon = QStringLiteral("\u25C9");
            break;
        case Action::download:
            label = l10n().downloadForOffline();
            icon = QStringLiteral("\u2B73");
            break;
        case Action::watchChannelNow:
            label = l10n().watchChannelNow();
            icon = QStringLiteral("\u25C9");
            break;
        }
        out.append(QVariantMap{{QStringLiteral("id"), actionId(a)},
                               {QStringLiteral("label"), label},
                               {QStringLiteral("variant"), filled ? u"filled"_qs : u"outlined"_qs},
                               {QStringLiteral("icon"), icon}});
    }
    return out;
}

void EpgProgramSheetState::act(const QString& id) {
    // While a reminder is being set or cancelled, the other actions are blocked too.
    if (!m_program || !m_channel || m_busy) return;
    // The id must be among the actions that fit the facts of the last refresh, so one left over
    // from an earlier state is ignored.
    const QList<Action> offered = actionsFor(m_facts);
    std::optional<Action> action;
    for (Action a : offered)
        if (actionId(a) == id) action = a;
    if (!action) return;
    if (*action == Action::remind) {
        m_busy = true;
        Q_EMIT changed();
        // toggleReminder rethrows its failure after releasing the busy flag; the handler here just
        // logs it.
        m_scope.start(toggleReminder(*m_channel, *m_program, m_facts.reminded), [](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& error) {
                ZelvLog::w(QStringLiteral("guide"), u"reminder failed: " + QString::fromUtf8(error.what()));
            } catch (...) {
                ZelvLog::w(QStringLiteral("guide"), QStringLiteral("reminder failed"));
            }
        });
        return;
    }
    // Closing comes first, then the opener's callback.
    std::function<void()> callback;
    if (*action == Action::startOver || *action == Action::playCatchup)
        callback = m_onPlayProgram;
    else if (*action != Action::download)
        callback = m_onWatchLive;
    // Copies are taken because close() empties both optionals, and the callback is copied above so
    // that a show() made during closing cannot swap it.
    const MediaItem channel = *m_channel;
    const EpgProgram program = *m_program;
    close();
    Q_EMIT closeRequested();
    if (*action == Action::download) {
        // openPadDialog uses the library without a test of its own, so this check has to come
        // before it.
        if (m_library) openPadDialog(channel, program);
        return;
    }
    if (callback) callback();
}

void EpgProgramSheetState::openPadDialog(MediaItem channel, EpgProgram program) {
    const QPointer<LibraryProvider> library = m_library;
    const DownloadSettings& settings = library->startup().sectionState().downloadSettings;
    // An earlier dialog is replaced and released through deleteLater, so it is not destroyed in
    // the middle of a signal it is emitting.
    m_padDialog.reset(
        new DvrPadDialogState(channel, program, settings.dvrPadBefore(), settings.dvrPadAfter(),
                              [library] { return library ? library->clock().now() : DateTime(); }));
    DvrPadDialogState* dialog = m_padDialog.get();
    // The signal gives the pads as before, after, while recordProgramme takes after, before. Both
    // are plain durations there, so a swap would compile unnoticed.
    connect(dialog, &DvrPadDialogState::accepted, this,
            [this, library, channel, program](int before, int after) {
                // The chosen pads apply to this recording only.
                if (library)
                    m_scope.start(recordProgramme(library, channel, program, std::chrono::minutes(after),
                                                  std::chrono::minutes(before)));
            });
    connect(dialog, &DvrPadDialogState::closed, this, [this, dialog] {
        // A late closed signal from a replaced dialog must not drop the newer one.
        if (m_padDialog.get() != dialog) return;
        m_padDialog.reset();
        Q_EMIT padDialogChanged();
    });
    Q_EMIT padDialogChanged();
}

QCoro::Task<> EpgProgramSheetState::recordProgramme(QPointer<LibraryProvider> library, MediaItem channel,
                                                    EpgProgram program, Duration padAfter,
                                                    Duration padBefore) {
    // Stays false when queueing throws, so a logged failure and a plain refusal end in the same
    // "not available" message.
    bool queued = false;
    try {
        queued = co_await library->epg().catchup().enqueueCatchupDownload(
            std::move(channel), std::move(program), padAfter, padBefore);
    } catch (const std::exception& error) {
        ZelvLog::w(QStringLiteral("guide"), u"recording not queued: " + QString::fromUtf8(error.what()));
    }
    if (!library) co_return;
    // queued also serves as showView: the link to the downloads screen appears only when something
    // was queued.
    showDownloadSnackBar(queued ? l10n().downloadQueuedSeeLibrary() : l10n().downloadNotAvailable(), queued);
}

// Channel and programme come by value, since close() or show() may change the members while this
// task is suspended.
QCoro::Task<> EpgProgramSheetState::toggleReminder(MediaItem channel, EpgProgram program, bool reminded) {
    const LivenessToken alive = m_scope.token();
    const int generation = m_generation;
    const QPointer<LibraryProvider> lib = m_library;
    if (!lib) co_return;
    QString message;
    try {
        if (reminded) {
            co_await lib->epg().reminders().cancelProgramReminder(channel, program);
            message = l10n().reminderCancelled();
        } else {
            const bool set = co_await lib->epg().reminders().scheduleProgramReminder(channel, program);
            message = set ? l10n().notifiedWhenStarts()
                          : QStringLiteral("Could not schedule reminder (check notification permission)");
        }
    } catch (...) {
        // alive is tested first because the sheet may be gone, and m_generation can be read only
        // while it exists. For a later showing the busy flag is left alone.
        if (alive && generation == m_generation) {
            m_busy = false;
            refresh();
        }
        throw;
    }
    // Closed meanwhile: no message.
    if (!alive || generation != m_generation) co_return;
    // Cleared before refresh, whose changed signal then announces the new reminder state and the
    // end of the busy state together.
    m_busy = false;
    refresh();
    AppMessenger::instance().showMessage(message);
}

} // namespace zelv
