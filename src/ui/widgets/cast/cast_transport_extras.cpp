/*
 * Turns a library and a playback provider into the labels, flags and picker rows of the extras,
 * and starts the row's actions. Nothing is cached: each read asks the providers again, and the
 * single changed signal, raised by a provider swap or by the playback's sessionChanged, tells
 * bindings to do so. Both providers are held by QPointer, so the reads fall back to empty, false
 * or a rate of 1.0 when one is gone. Actions run as tasks in one shared scope, which hands their
 * failures to the log.
 */
#include "ui/widgets/cast/cast_transport_extras.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_cast.h"
#include "library/playback/playback_progress.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "models/playback_speed_cycle.h"
#include "ui/widgets/ui_localization.h"

#include <QVariantMap>

namespace zelv {

namespace {

// The exception must be rethrown to get at its message. The pointer must hold one, as rethrowing a
// null pointer is undefined.
void logFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(QStringLiteral("cast"), QStringLiteral("cast extras action failed"),
                   QString::fromUtf8(e.what()));
    }
}

} // namespace

CastTransportExtrasState::CastTransportExtrasState(QObject* parent) : QObject(parent) {}

QString CastTransportExtrasState::skipSegmentLabel(const AppLocalizations& l10n, MediaSegmentType type) {
    switch (type) {
    case MediaSegmentType::intro:
        return l10n.skipIntro();
    case MediaSegmentType::recap:
        return l10n.skipRecap();
    case MediaSegmentType::credits:
        return l10n.skipCredits();
    case MediaSegmentType::preview:
        return l10n.skipPreview();
    }
    // Reached only by a value outside the cases above. Leaving out a default lets the compiler
    // warn when the enum gains a type.
    return {};
}

QVariantList CastTransportExtrasState::speedRowsFor(const QList<double>& cycleSpeeds, double rate) {
    QVariantList rows;
    for (double speed : castPlaybackSpeeds(cycleSpeeds))
        rows.append(QVariantMap{{QStringLiteral("label"), formatPlaybackRateLabel(speed)},
                                {QStringLiteral("speed"), speed},
                                {QStringLiteral("current"), playbackRatesEqual(speed, rate)}});
    return rows;
}

LibraryProvider* CastTransportExtrasState::library() const {
    return m_library.data();
}

PlaybackProvider* CastTransportExtrasState::playback() const {
    return m_playback.data();
}

void CastTransportExtrasState::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    m_library = library;
    Q_EMIT changed();
}

void CastTransportExtrasState::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    // Cut the old link first, or sessions of the replaced provider would still raise changed here.
    // Before the first provider the connection is empty, and disconnecting it does nothing.
    disconnect(m_connection);
    m_playback = playback;
    if (playback)
        m_connection =
            connect(playback, &PlaybackProvider::sessionChanged, this, &CastTransportExtrasState::changed);
    Q_EMIT changed();
}

bool CastTransportExtrasState::shown() const {
    return m_playback && m_playback->item() && m_playback->item()->kind() != MediaKind::live;
}

QString CastTransportExtrasState::skipLabel() const {
    if (!shown()) return {};
    // shown() has already ruled out a null provider and a live item, so the provider can be used
    // without another test.
    const std::optional<MediaSegment> segment = m_playback->casting().activeSkipSegment();
    return segment ? skipSegmentLabel(uiLocalization().catalogue(), segment->type()) : QString();
}

QString CastTransportExtrasState::rateLabel() const {
    return formatPlaybackRateLabel(m_playback ? m_playback->transport().playbackRate() : 1.0);
}

bool CastTransportExtrasState::hasPrevious() const {
    return m_playback && m_playback->state().previousEpisode.has_value();
}

bool CastTransportExtrasState::hasNext() const {
    return m_playback && m_playback->state().nextEpisode.has_value();
}

QVariantList CastTransportExtrasState::speedRows() const {
    return speedRowsFor(m_library ? m_library->cyclePlaybackSpeeds() : QList<double>{},
                        m_playback ? m_playback->transport().playbackRate() : 1.0);
}

void CastTransportExtrasState::pickSpeed(double speed) {
    // changed is not raised here, so a bound rateLabel is read again only when the provider
    // signals sessionChanged.
    if (m_playback) m_scope.start(m_playback->transport().setPlaybackRate(speed), logFailure);
}

void CastTransportExtrasState::skip() {
    if (m_playback) m_scope.start(m_playback->casting().skipActiveSegment(), logFailure);
}

void CastTransportExtrasState::previousEpisode() {
    if (!hasPrevious()) return;
    // The provider is a parameter, not a capture: the coroutine frame keeps its own copy of
    // parameters, while captures would die with the temporary lambda. The QPointer is tested
    // inside the task in case the provider is gone by then.
    m_scope.start(
        [](QPointer<PlaybackProvider> p) -> QCoro::Task<> {
            if (p) co_await p->progress().playPreviousEpisode();
        }(m_playback),
        logFailure);
}

void CastTransportExtrasState::nextEpisode() {
    if (!hasNext()) return;
    m_scope.start(
        [](QPointer<PlaybackProvider> p) -> QCoro::Task<> {
            if (p) co_await p->progress().playNextEpisode();
        }(m_playback),
        logFailure);
}

} // namespace zelv
