#include "ui/widgets/player/player_settings_panel_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/localization_scope.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_tracks.h"
#include "library/playback/playback_transport.h"
#include "models/playback_preferences.h"
#include "ui/widgets/ui_localization.h"

#include <QLocale>

#include <cmath>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

QString msg(const QString& key, const QVariantList& args = {}) {
    return uiLocalization().message(key, args);
}

// The language's own English name for a tag the engine gave ("eng", "de", "pt-BR").
QString languageName(const std::optional<QString>& tag) {
    if (!tag || tag->trimmed().isEmpty()) return {};
    const QString code = tag->trimmed().section(u'-', 0, 0).section(u'_', 0, 0).toLower();
    QLocale::Language language = QLocale::codeToLanguage(code, QLocale::AnyLanguageCode);
    if (language == QLocale::AnyLanguage || language == QLocale::C) return tag->trimmed();
    return QLocale::languageToString(language);
}

QString trackLabel(const PlayerTrack& track) {
    const QString title = track.title.trimmed();
    const QString language = languageName(track.language);
    QStringList parts;
    if (!title.isEmpty()) parts << title;
    if (!language.isEmpty() && !title.contains(language, Qt::CaseInsensitive)) parts << language;
    if (parts.isEmpty()) return u"#"_s + track.id;
    return parts.join(u" · "_s);
}

void logFailure(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(u"player"_s, u"settings choice failed"_s, QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

constexpr int kSleepChoices[] = {15, 20, 30, 45, 60};
constexpr VideoAspectMode kAspects[] = {VideoAspectMode::fit, VideoAspectMode::fill, VideoAspectMode::zoom,
                                        VideoAspectMode::ratio16x9, VideoAspectMode::ratio4x3};
constexpr VideoDeinterlaceMode kDeinterlace[] = {VideoDeinterlaceMode::auto_, VideoDeinterlaceMode::always,
                                                 VideoDeinterlaceMode::off};
constexpr int kBoosts[] = {100, 150, 200, 250, 300};

} // namespace

bool playerSettingsUsesSidePanel(double windowWidth) {
    return windowWidth >= 560;
}

double playerOverlayPanelWidth(double windowWidth) {
    const double w = std::clamp(windowWidth * 0.38, 300.0, 360.0);
    return std::clamp(w, 0.0, std::max(0.0, windowWidth * 0.86));
}

QString volumeBoostLabel(double boost) {
    if (boost <= 100) return msg(u"off"_s);
    return msg(u"volumeBoostPercent"_s, {QString::number(std::lround(boost))});
}

int sleepMinutesLeft(std::chrono::milliseconds remaining) {
    const int64_t seconds = std::max<int64_t>(0, remaining.count() / 1000);
    return int(std::clamp<int64_t>((seconds + 59) / 60, 1, 999));
}

PlayerSettingsPanelState::PlayerSettingsPanelState(QObject* parent)
    : QObject(parent), m_model(new PlayerSettingsRows(this)) {}

PlayerSettingsPanelState::~PlayerSettingsPanelState() {
    m_scope.dispose();
}

void PlayerSettingsPanelState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    disconnect(m_sessionConnection);
    disconnect(m_tracksConnection);
    m_playback = playback;
    if (playback) {
        m_sessionConnection = connect(playback, &PlaybackProvider::sessionChanged, this, [this] {
            if (m_open) rebuild();
        });
        m_tracksConnection = connect(playback, &PlaybackProvider::tracksChanged, this, [this] {
            if (m_open) rebuild();
        });
    }
    Q_EMIT playbackChanged();
    rebuild();
}

QString PlayerSettingsPanelState::title() const {
    switch (m_page) {
    case PlayerSettingsPage::root:
        return msg(u"navSettings"_s);
    case PlayerSettingsPage::audio:
        return msg(u"audioTrack"_s);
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
        return msg(u"scrubber"_s);
    case PlayerSettingsPage::boost:
        return msg(u"volumeBoost"_s);
    case PlayerSettingsPage::aspect:
        return msg(u"videoAspect"_s);
    case PlayerSettingsPage::deinterlace:
        return msg(u"deinterlace"_s);
    }
    return {};
}

void PlayerSettingsPanelState::show() {
    m_page = PlayerSettingsPage::root;
    m_open = true;
    rebuild();
    Q_EMIT pageChanged();
    Q_EMIT openChanged();
}

void PlayerSettingsPanelState::close() {
    if (!m_open) return;
    m_open = false;
    m_page = PlayerSettingsPage::root;
    Q_EMIT pageChanged();
    Q_EMIT openChanged();
}

void PlayerSettingsPanelState::back() {
    if (m_page != PlayerSettingsPage::root) {
        go(PlayerSettingsPage::root);
        return;
    }
    close();
}

void PlayerSettingsPanelState::go(PlayerSettingsPage page) {
    if (page == m_page) return;
    m_page = page;
    rebuild();
    Q_EMIT pageChanged();
}

void PlayerSettingsPanelState::activate(int row) {
    const QList<Row>& list = rows();
    if (row < 0 || row >= list.size() || !list.at(row).activate) return;
    // The row's action may rebuild the rows: run a copy.
    const auto action = list.at(row).activate;
    action();
}

void PlayerSettingsPanelState::choose(QString key, QCoro::Task<> operation) {
    const LivenessToken alive = m_scope.token();
    m_scope.start(
        [](PlayerSettingsPanelState* self, LivenessToken alive, QString key,
           QCoro::Task<> op) -> QCoro::Task<> {
            co_await std::move(op);
            if (!alive) co_return;
            self->close();
            Q_EMIT self->chosen(key);
        }(this, alive, std::move(key), std::move(operation)),
        logFailure);
}

void PlayerSettingsPanelState::rebuild() {
    m_model->setRows(m_page == PlayerSettingsPage::root ? rootRows() : pageRows());
}

QList<PlayerSettingsPanelState::Row> PlayerSettingsPanelState::rootRows() const {
    QList<Row> rows;
    PlaybackProvider* p = m_playback;
    if (!p) return rows;
    const auto opens = [this](PlayerSettingsPage page) {
        QPointer<PlayerSettingsPanelState> self = const_cast<PlayerSettingsPanelState*>(this);
        return [self, page] {
            if (self) self->go(page);
        };
    };
    PlaybackTracks& tracks = p->tracks();
    if (tracks.hasSelectableAudio()) {
        const auto current = tracks.currentAudio();
        rows.append({u"audio"_s,
                     msg(u"audioTrack"_s),
                     current ? trackLabel(*current) : QString(),
                     {},
                     PlayerSettingsRows::Navigation,
                     false,
                     opens(PlayerSettingsPage::audio)});
    }
    rows.append({u"boost"_s,
                 msg(u"volumeBoost"_s),
                 volumeBoostLabel(p->state().volumeBoost),
                 {},
                 PlayerSettingsRows::Navigation,
                 false,
                 opens(PlayerSettingsPage::boost)});
    rows.append({u"aspect"_s,
                 msg(u"videoAspect"_s),
                 localizedLabel(p->state().videoAspectMode, uiLocalization().catalogue()),
                 {},
                 PlayerSettingsRows::Navigation,
                 false,
                 opens(PlayerSettingsPage::aspect)});
    rows.append({u"deinterlace"_s,
                 msg(u"deinterlace"_s),
                 localizedLabel(p->state().deinterlaceMode, uiLocalization().catalogue()),
                 {},
                 PlayerSettingsRows::Navigation,
                 false,
                 opens(PlayerSettingsPage::deinterlace)});
    {
        QPointer<PlaybackProvider> playback = p;
        QPointer<PlayerSettingsPanelState> self = const_cast<PlayerSettingsPanelState*>(this);
        // The panel stays open; the row's value follows the stored flag.
        rows.append({u"stats"_s,
                     msg(u"streamStats"_s),
                     p->state().showStreamStats ? msg(u"streamStatsOn"_s) : msg(u"off"_s),
                     {},
                     PlayerSettingsRows::Statistics,
                     false,
                     [self, playback] {
                         if (self && playback)
                             self->m_scope.start(playback->transport().toggleStreamStats(), logFailure);
                     }});
    }
    if (tracks.hasSelectableSubtitles()) {
        const auto current = tracks.currentSubtitle();
        rows.append({u"subs"_s,
                     msg(u"subtitles"_s),
                     current && current->id != u"no"_s ? trackLabel(*current) : msg(u"off"_s),
                     {},
                     PlayerSettingsRows::Navigation,
                     false,
                     opens(PlayerSettingsPage::subs)});
    }
    const auto remaining = p->transport().sleepRemaining();
    rows.append({u"sleep"_s,
                 msg(u"sleepTimer"_s),
                 remaining ? msg(u"minutesLeft"_s, {sleepMinutesLeft(*remaining)}) : msg(u"sleepTimerOff"_s),
                 {},
                 PlayerSettingsRows::Navigation,
                 false,
                 opens(PlayerSettingsPage::sleep)});
    return rows;
}

QList<PlayerSettingsPanelState::Row> PlayerSettingsPanelState::pageRows() const {
    QList<Row> rows;
    PlaybackProvider* p = m_playback;
    if (!p) return rows;
    auto* self = const_cast<PlayerSettingsPanelState*>(this);
    QPointer<PlaybackProvider> playback = p;
    switch (m_page) {
    case PlayerSettingsPage::audio: {
        const auto current = p->tracks().currentAudio();
        for (const PlayerTrack& t : p->tracks().selectableAudioTracks())
            rows.append({u"audio:"_s + t.id,
                         trackLabel(t),
                         {},
                         {},
                         PlayerSettingsRows::Choice,
                         current && current->id == t.id,
                         [self, playback, t] {
                             if (playback)
                                 self->choose(u"audio:"_s + t.id, playback->tracks().setAudioTrack(t));
                         }});
        break;
    }
    case PlayerSettingsPage::subs: {
        const auto current = p->tracks().currentSubtitle();
        const PlayerTrack off = PlayerTrack::none();
        rows.append({u"subs:no"_s,
                     msg(u"off"_s),
                     {},
                     {},
                     PlayerSettingsRows::Choice,
                     !current || current->id == off.id,
                     [self, playback, off] {
                         if (playback) self->choose(u"subs:no"_s, playback->tracks().setSubtitleTrack(off));
                     }});
        for (const PlayerTrack& t : p->tracks().selectableSubtitleTracks())
            rows.append({u"subs:"_s + t.id,
                         trackLabel(t),
                         {},
                         {},
                         PlayerSettingsRows::Choice,
                         current && current->id == t.id,
                         [self, playback, t] {
                             if (playback)
                                 self->choose(u"subs:"_s + t.id, playback->tracks().setSubtitleTrack(t));
                         }});
        break;
    }
    case PlayerSettingsPage::aspect:
        for (VideoAspectMode mode : kAspects)
            rows.append({u"aspect:"_s + toName(mode),
                         localizedLabel(mode, uiLocalization().catalogue()),
                         {},
                         {},
                         PlayerSettingsRows::Choice,
                         p->state().videoAspectMode == mode,
                         [self, playback, mode] {
                             if (playback)
                                 self->choose(u"aspect:"_s + toName(mode),
                                              playback->transport().setVideoAspectMode(mode));
                         }});
        break;
    case PlayerSettingsPage::deinterlace:
        for (VideoDeinterlaceMode mode : kDeinterlace)
            rows.append({u"deinterlace:"_s + toName(mode),
                         localizedLabel(mode, uiLocalization().catalogue()),
                         {},
                         {},
                         PlayerSettingsRows::Choice,
                         p->state().deinterlaceMode == mode,
                         [self, playback, mode] {
                             if (playback)
                                 self->choose(u"deinterlace:"_s + toName(mode),
                                              playback->transport().setDeinterlaceMode(mode));
                         }});
        break;
    case PlayerSettingsPage::boost:
        for (int boost : kBoosts)
            rows.append({u"boost:"_s + QString::number(boost),
                         volumeBoostLabel(boost),
                         {},
                         {},
                         PlayerSettingsRows::Choice,
                         std::lround(p->state().volumeBoost) == boost,
                         [self, playback, boost] {
                             if (playback)
                                 self->choose(u"boost:"_s + QString::number(boost),
                                              playback->transport().setVolumeBoost(boost));
                         }});
        break;
    case PlayerSettingsPage::sleep: {
        const auto last = p->state().sleepDuration;
        const bool running = p->transport().sleepRemaining().has_value();
        rows.append({u"sleep:off"_s,
                     msg(u"sleepTimerOff"_s),
                     {},
                     {},
                     PlayerSettingsRows::PlayerSettingsRows::Choice,
                     !running,
                     [self, playback] {
                         if (!playback) return;
                         playback->transport().clearSleepTimer();
                         self->close();
                     }});
        for (int minutes : kSleepChoices) {
            const std::chrono::milliseconds d = std::chrono::minutes(minutes);
            rows.append({u"sleep:"_s + QString::number(minutes),
                         msg(u"sleepTimerMinutes"_s, {minutes}),
                         {},
                         {},
                         PlayerSettingsRows::Choice,
                         running && last == d,
                         [self, playback, d] {
                             if (!playback) return;
                             playback->transport().setSleepTimer(d);
                             self->close();
                         }});
        }
        break;
    }
    default:
        break;
    }
    return rows;
}

void PlayerSettingsRows::setRows(QList<Row> rows) {
    bool sameRows = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
        sameRows = rows.at(i).key == m_rows.at(i).key;
    if (!sameRows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // The same rows: values change in place, so the delegates (and a press on one) stay.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& before = m_rows.at(i);
        const Row& after = rows.at(i);
        const bool changed = before.title != after.title || before.value != after.value ||
                             before.subtitle != after.subtitle || before.selected != after.selected;
        m_rows[i] = after;
        if (changed) Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

int PlayerSettingsRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PlayerSettingsRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case TitleRole:
        return r.title;
    case ValueRole:
        return r.value;
    case SubtitleRole:
        return r.subtitle;
    case KindRole:
        return int(r.kind);
    case SelectedRole:
        return r.selected;
    case KeyRole:
        return r.key;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlayerSettingsRows::roleNames() const {
    return {{TitleRole, "title"}, {ValueRole, "value"},       {SubtitleRole, "subtitle"},
            {KindRole, "kind"},   {SelectedRole, "selected"}, {KeyRole, "key"}};
}

} // namespace zelv
