/*
 * Selects audio and subtitle tracks, either by the language settings or by what the user picked.
 * The engine's track list is merged with the tracks the item names, and a change of that list
 * starts the preference pass. The pass deals with audio before subtitles, because the language
 * heard decides whether subtitles are needed. Flags in the shared PlaybackState say what is
 * settled, and a pick held there goes before the settings until another title opens. After a
 * suspension, the liveness token tells whether this object still exists.
 */
#include "library/playback/playback_tracks.h"

#include "l10n/app_locale.h"
#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/playback/playback_playable.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_quality.h"
#include "library/playback/playback_state.h"
#include "models/playback/track_language.h"
#include "models/track_language_settings.h"

#include <QLocale>
#include <QVariantMap>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// A missing, empty or blank value becomes nullopt, so callers have one case to test instead of
// three.
std::optional<QString> text(const QVariant& v) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return std::nullopt;
    return s;
}

// An empty id, auto and no stand for a mode of the engine rather than a track that can be listed.
bool isMeta(const QString& id) {
    const QString t = id.trimmed().toLower();
    return t.isEmpty() || t == u"auto" || t == u"no";
}

// Writes an absent value as the word null, so a session key keeps its number of parts: a live item
// without a source gives live:null: followed by its stream id.
QString nullable(const std::optional<QString>& v) {
    return v ? *v : u"null"_s;
}

} // namespace

PlaybackTracks::PlaybackTracks(PlaybackProvider& playback) : m_playback(playback) {}

// The scope is disposed while the other members still exist, since the tasks started in it use
// this object.
PlaybackTracks::~PlaybackTracks() {
    m_scope.dispose();
}

PlaybackState& PlaybackTracks::state() const {
    return m_playback.state();
}

// ---- tracks ----

namespace {

// The engine's own ids of its tracks of a type, in the order of engineTracks.
QStringList engineTrackIds(const PlaybackState& s, const QString& type) {
    // Filters by type and by nothing else. currentAudio and currentSubtitle pair this list with
    // engineTracks by index, so a filter added to one of the two must be added to the other.
    QStringList ids;
    if (!s.player) return ids;
    for (const QVariant& entry : s.player->property(u"track-list"_s).toList()) {
        const QVariantMap t = entry.toMap();
        if (t.value(u"type"_s).toString() == type) ids.append(t.value(u"id"_s).toString());
    }
    return ids;
}

// The engine's id of its track of a type added from that address, if it has one.
std::optional<QString> engineIdOfAddedTrack(const PlaybackState& s, const QString& type, const QString& url) {
    if (!s.player) return std::nullopt;
    for (const QVariant& entry : s.player->property(u"track-list"_s).toList()) {
        const QVariantMap t = entry.toMap();
        // The address is compared as plain text, so the same file under another spelling counts as
        // not added yet.
        if (t.value(u"type"_s).toString() == type && t.value(u"external"_s).toBool() &&
            t.value(u"external-filename"_s).toString() == url)
            return t.value(u"id"_s).toString();
    }
    return std::nullopt;
}

} // namespace

// Read anew from the engine on each call, and empty without an engine. An external track gives up
// its engine id for its address and gets uri set, which later sends it down the address path of
// selectAudio or selectSubtitle. A file the engine knows as 3 is listed under its address, and
// engineIdOfAddedTrack finds the 3 again.
QList<PlayerTrack> PlaybackTracks::engineTracks(const QString& type) const {
    QList<PlayerTrack> tracks;
    const PlaybackState& s = state();
    if (!s.player) return tracks;
    for (const QVariant& entry : s.player->property(u"track-list"_s).toList()) {
        const QVariantMap t = entry.toMap();
        if (t.value(u"type"_s).toString() != type) continue;
        // An external track whose file name is blank keeps this engine id.
        PlayerTrack track{t.value(u"id"_s).toString()};
        track.language = text(t.value(u"lang"_s));
        track.title = t.value(u"title"_s).toString();
        track.codec = text(t.value(u"codec"_s));
        track.isDefault = t.value(u"default"_s).toBool();
        // An added external file is known by its address.
        if (t.value(u"external"_s).toBool())
            if (const std::optional<QString> file = text(t.value(u"external-filename"_s))) {
                track.id = *file;
                track.uri = true;
            }
        tracks.append(track);
    }
    return tracks;
}

namespace {

// The engine's tracks without its meta entries, then the item's own tracks it has not opened yet,
// each id once.
template <class External>
QList<PlayerTrack> selectableTracks(const QList<PlayerTrack>& engine, const QList<External>* externals) {
    // Engine entries go in first, so a file that is already loaded keeps what the engine knows of
    // it and the item's entry for the same address is dropped. One set serves both kinds because
    // engineTracks lists added files by address too.
    QList<PlayerTrack> out;
    QSet<QString> seen;
    for (const PlayerTrack& t : engine) {
        if (isMeta(t.id) || seen.contains(t.id)) continue;
        seen.insert(t.id);
        out.append(t);
    }
    if (externals)
        for (const External& e : *externals) {
            if (e.url().isEmpty() || seen.contains(e.url())) continue;
            seen.insert(e.url());
            out.append({.id = e.url(),
                        .title = e.displayLabel(),
                        .language = e.language(),
                        .uri = true,
                        .isDefault = e.isDefault()});
        }
    return out;
}

} // namespace

// Without an item the null pointer leaves just the engine's tracks.
QList<PlayerTrack> PlaybackTracks::selectableAudioTracks() const {
    return selectableTracks(engineTracks(u"audio"_s), state().item ? &state().item->audioTracks() : nullptr);
}

QList<PlayerTrack> PlaybackTracks::selectableSubtitleTracks() const {
    return selectableTracks(engineTracks(u"sub"_s), state().item ? &state().item->subtitles() : nullptr);
}

std::optional<PlayerTrack> PlaybackTracks::currentAudio() const {
    const PlaybackState& s = state();
    if (!s.player) return std::nullopt;
    const QString aid = s.player->property(u"aid"_s).toString();
    // The engine names the selection by its own id, also for a track added by its address.
    const QList<PlayerTrack> tracks = engineTracks(u"audio"_s);
    // Both lists come from the same property in the same order, so index i means the same track. A
    // selection that is off matches no id and ends in nullopt.
    const QStringList ids = engineTrackIds(s, u"audio"_s);
    for (qsizetype i = 0; i < tracks.size(); ++i)
        if (ids.value(i) == aid) return tracks[i];
    return std::nullopt;
}

// Subtitles turned off are an answer of their own here, the none track. Nullopt means there is no
// engine or the selected id is not in its list.
std::optional<PlayerTrack> PlaybackTracks::currentSubtitle() const {
    const PlaybackState& s = state();
    if (!s.player) return std::nullopt;
    const QVariant sid = s.player->property(u"sid"_s);
    // The engine can answer with a bool when subtitles are off. Turned into text that would be the
    // word false, which matches neither no nor a track, so the type is tested first.
    const QString id = sid.typeId() == QMetaType::Bool ? u"no"_s : sid.toString();
    if (id == u"no"_s) return PlayerTrack::none();
    const QList<PlayerTrack> tracks = engineTracks(u"sub"_s);
    const QStringList ids = engineTrackIds(s, u"sub"_s);
    for (qsizetype i = 0; i < tracks.size(); ++i)
        if (ids.value(i) == id) return tracks[i];
    return std::nullopt;
}

// ---- the language session ----

QString PlaybackTracks::languageSessionKey(const MediaItem& item) const {
    // Catch-up shares the key form of live, so moving between a channel and its catch-up keeps the
    // picks as long as source and stream id are the same.
    if (item.kind() == MediaKind::live || item.kind() == MediaKind::catchup)
        return u"live:"_s + nullable(item.sourceId()) + u':' + item.streamId().value_or(item.id());
    // Season 2, episode 4 of series abc gives ep:abc:2:4, so the next episode begins a new
    // language session.
    if (item.isEpisode())
        return u"ep:"_s + item.seriesId().value_or(item.id()) + u':' +
               (item.seasonNumber() ? QString::number(*item.seasonNumber()) : u"null"_s) + u':' +
               (item.episodeNumber() ? QString::number(*item.episodeNumber()) : u"null"_s);
    return u"vod:"_s + item.id();
}

// Opening the same title again keeps flags and picks. Another key clears them together: a picked
// flag left behind would make the pass skip the settings for the new title.
void PlaybackTracks::resetLanguagePreferenceSession(const MediaItem& item) {
    PlaybackState& s = state();
    const QString key = languageSessionKey(item);
    if (s.trackSessionKey == key) return;
    s.trackSessionKey = key;
    s.audioPrefsApplied = false;
    s.subtitlePrefsApplied = false;
    s.subtitlePrefsMatched = false;
    s.audioPickedInSession = false;
    s.subtitlePickedInSession = false;
    s.sessionAudioPick.reset();
    s.sessionSubtitlePick.reset();
}

// Lets the next pass apply the settings again to a newly loaded file. The picked flags and the
// picks stay, so a choice of the user still goes before the settings.
void PlaybackTracks::markLanguagePrefsDirtyForReload() {
    PlaybackState& s = state();
    s.subtitlePrefsApplied = false;
    s.subtitlePrefsMatched = false;
    s.audioPrefsApplied = false;
}

// An empty list, as without a library, makes applyPreferredAudio leave the track alone.
QStringList PlaybackTracks::audioCodes() const {
    const LibraryProvider* library = m_playback.library();
    if (!library) return {};
    return TrackLanguage::preferenceCodes(library->trackLanguageSettings().audioLanguage());
}

// The order matters: applyPreferredSubtitle treats the first code as the primary language. An
// interface language set on this object goes before that of the system.
QStringList PlaybackTracks::subtitleCodes() const {
    const LibraryProvider* library = m_playback.library();
    if (!library) return {};
    TrackPreferenceContext context;
    context.uiLocale = m_interfaceLanguage
                           ? m_interfaceLanguage
                           : std::optional(AppLocale::fromQLocale(QLocale::system()).languageCode());
    return TrackLanguage::preferenceCodes(library->trackLanguageSettings().subtitleLanguage(), context);
}

// Languages in which the user needs no subtitles. With subtitles off the list is empty and so
// matches no audio; the interface language is passed along just for auto, where the setting itself
// names no language.
QStringList PlaybackTracks::spokenCodes() const {
    const LibraryProvider* library = m_playback.library();
    if (!library) return {};
    const QString pref = library->trackLanguageSettings().subtitleLanguage();
    if (pref == u"off"_s) return {};
    TrackPreferenceContext context;
    if (pref == u"auto"_s)
        context.uiLocale = m_interfaceLanguage
                               ? m_interfaceLanguage
                               : std::optional(AppLocale::fromQLocale(QLocale::system()).languageCode());
    return TrackLanguage::spokenPreferenceCodes(pref, context);
}

// States the wishes in the request before there is a track list, from the same settings the later
// pass uses. Without a library the request stays as it came.
void PlaybackTracks::applyLanguagesTo(MediaRequest& request, const MediaItem& item) const {
    const LibraryProvider* library = m_playback.library();
    if (!library) return;
    const TrackLanguageSettings& settings = library->trackLanguageSettings();
    QStringList audio;
    if (settings.audioMode() == AudioTrackMode::preferred) {
        audio = audioCodes();
    } else {
        // Original mode takes the first tag that can be normalized, as applyOriginalAudio does. If
        // none can, the request asks for no audio language.
        for (const QString& tag : item.audioLanguages())
            if (const std::optional<QString> code = TrackLanguage::normalize(tag)) {
                audio = {*code};
                break;
            }
    }
    request.audioLanguages = audio;
    if (settings.subtitleLanguage() == u"off"_s) {
        request.subtitleLanguages = {u"no"_s};
        return;
    }
    // Subtitles in the language the audio already speaks are left off.
    const QStringList spoken = spokenCodes();
    // Just the two first codes are compared. Audio wanted as de, en against spoken en, de leaves
    // subtitles on, because the audio asked for first is not the language understood first.
    if (!spoken.isEmpty() && !audio.isEmpty() && audio.first() == spoken.first()) {
        request.subtitleLanguages = {u"no"_s};
        return;
    }
    request.subtitleLanguages = subtitleCodes();
}

// ---- selecting ----

QCoro::Task<bool> PlaybackTracks::selectAudio(PlayerTrack track) {
    // False means there is no engine. A refused address is thrown instead: setAudioTrack lets it
    // through to its caller, while the preference pass catches it and counts it as not applied.
    PlayerEngine* player = state().player.get();
    if (!player) co_return false;
    if (track.uri) {
        // An external file goes through the one address check before the engine reads it.
        const HeaderMap headers = state().item ? state().item->httpHeaders() : HeaderMap{};
        if (const std::optional<QString> refused = m_playback.playable().refusalFor(track.id, headers))
            throw PlayerEngineError(refused->toStdString());
        // Opened with the file already: selected, not added twice.
        if (const std::optional<QString> id = engineIdOfAddedTrack(state(), u"audio"_s, track.id)) {
            // The aid property takes the engine's own id, not the address the track is listed
            // under.
            co_await player->setProperty(u"aid"_s, *id);
            co_return true;
        }
        // With the select flag the engine adds the file and switches to it in one command.
        co_await player->command(
            {u"audio-add"_s, track.id, u"select"_s, track.title, track.language.value_or(QString())});
        co_return true;
    }
    co_await player->setProperty(u"aid"_s, track.id);
    co_return true;
}

// Follows the path of selectAudio with sid and sub-add. A track with the id no and without uri
// reaches the last step, where setting sid to no turns subtitles off.
QCoro::Task<bool> PlaybackTracks::selectSubtitle(PlayerTrack track) {
    PlayerEngine* player = state().player.get();
    if (!player) co_return false;
    if (track.uri) {
        const HeaderMap headers = state().item ? state().item->httpHeaders() : HeaderMap{};
        // Checked before the search for a loaded copy, so a refused address is not selected even
        // if the engine already has it.
        if (const std::optional<QString> refused = m_playback.playable().refusalFor(track.id, headers))
            throw PlayerEngineError(refused->toStdString());
        if (const std::optional<QString> id = engineIdOfAddedTrack(state(), u"sub"_s, track.id)) {
            co_await player->setProperty(u"sid"_s, *id);
            co_return true;
        }
        co_await player->command(
            {u"sub-add"_s, track.id, u"select"_s, track.title, track.language.value_or(QString())});
        co_return true;
    }
    co_await player->setProperty(u"sid"_s, track.id);
    co_return true;
}

// ---- the preference pass ----

bool PlaybackTracks::audioMatchesPreferred(const QStringList& spoken) const {
    // An empty list, as with subtitles off, means there is no language to match.
    if (spoken.isEmpty()) return false;
    std::optional<PlayerTrack> current = currentAudio();
    // The engine reports a switch the pass just asked for a moment later: until then the pass's
    // own choice is what plays.
    const LibraryProvider* library = m_playback.library();
    if (library && library->trackLanguageSettings().audioMode() == AudioTrackMode::preferred &&
        !state().audioPickedInSession) {
        // Foretells the choice of applyPreferredAudio: the lowest index wins, and the earlier
        // track on a tie. With codes en, de and tracks de, en, en the second track is chosen. A
        // pick of the user skips this block, since it may be in a language the settings do not
        // name.
        const QStringList codes = audioCodes();
        std::optional<PlayerTrack> chosen;
        int chosenIndex = -1;
        for (const PlayerTrack& t : selectableAudioTracks()) {
            const int index = TrackLanguage::matchIndex(t.language, codes, t.title);
            if (index >= 0 && (chosenIndex < 0 || index < chosenIndex)) {
                chosen = t;
                chosenIndex = index;
            }
        }
        if (chosen) current = chosen;
    }
    if (current &&
        TrackLanguage::demuxerAudioMatchesSpoken(current->language, spoken, current->title, current->id))
        return true;
    // With no current track known, as can happen right after loading, the first selectable track
    // is judged in its place. A current track is looked up by id so that it is judged rather than
    // the first one.
    const QList<PlayerTrack> tracks = selectableAudioTracks();
    if (tracks.isEmpty()) return false;
    PlayerTrack pick = tracks.first();
    if (current)
        for (const PlayerTrack& t : tracks)
            if (t.id == current->id) pick = t;
    return TrackLanguage::demuxerAudioMatchesSpoken(pick.language, spoken, pick.title, pick.id);
}

// Goes for the first readable language among the item's audio languages. True means that language
// is playing or was selected, and lets the pass mark audio as settled. On false the pass decides
// by the number of tracks whether to look again.
QCoro::Task<bool> PlaybackTracks::applyOriginalAudio() {
    if (!state().item) co_return false;
    std::optional<QString> wanted;
    // The assignment in the condition leaves wanted empty when no tag can be read, which the check
    // after the loop relies on.
    for (const QString& tag : state().item->audioLanguages())
        if ((wanted = TrackLanguage::normalize(tag))) break;
    if (!wanted) co_return false;
    const QStringList codes{*wanted};
    if (const std::optional<PlayerTrack> current = currentAudio())
        if (TrackLanguage::score(current->language, codes, current->title) > 9) co_return true;
    const QList<PlayerTrack> tracks = selectableAudioTracks();
    if (tracks.size() < 2) co_return false;
    std::optional<PlayerTrack> best;
    int bestScore = 0;
    for (const PlayerTrack& t : tracks) {
        const int index = TrackLanguage::matchIndex(t.language, codes, t.title);
        // With a single code a match has index 0, so a track scores 1000 or 0 and the first match
        // wins.
        const int score = index < 0 ? 0 : 1000 - 10 * index;
        if (score > bestScore) {
            best = t;
            bestScore = score;
        }
    }
    if (!best || bestScore <= 9) co_return false;
    // A failed switch must not end the whole pass, which still has the subtitles to do.
    try {
        co_return co_await selectAudio(*best);
    } catch (const std::exception&) {
        co_return false;
    }
}

// Works through the preferred codes in order, where applyOriginalAudio has a single one. True and
// false mean the same to the pass in both.
QCoro::Task<bool> PlaybackTracks::applyPreferredAudio() {
    const QStringList codes = audioCodes();
    if (codes.isEmpty()) co_return false;
    // Already playing the wanted language: confirmed, no switch.
    if (const std::optional<PlayerTrack> current = currentAudio())
        if (TrackLanguage::matchIndex(current->language, codes, current->title) == 0) co_return true;
    // A current track that matches a later code does not end the search, as a track for an earlier
    // code may be there.
    const QList<PlayerTrack> tracks = selectableAudioTracks();
    if (tracks.size() < 2) co_return false;
    std::optional<PlayerTrack> best;
    int bestScore = 0;
    for (const PlayerTrack& t : tracks) {
        const int index = TrackLanguage::matchIndex(t.language, codes, t.title);
        // Index 0 scores 1000, index 2 scores 980 and no match 0. Just a higher score replaces
        // best, so the first of two equal tracks stays.
        const int score = index < 0 ? 0 : 1000 - 10 * index;
        if (score > bestScore) {
            best = t;
            bestScore = score;
        }
    }
    if (!best || bestScore <= 9) co_return false;
    // Covers a current track in a later choice: with codes fr, en and no French track, English
    // that already plays is confirmed without a switch.
    if (const std::optional<PlayerTrack> current = currentAudio(); current && current->id == best->id)
        co_return true;
    try {
        co_return co_await selectAudio(*best);
    } catch (const std::exception&) {
        co_return false;
    }
}

// The outcome has two parts: applied says a choice stands, primary says it is in the first-choice
// language or needs no better one. Applied without primary keeps the search open, so the pass
// looks again when the track list next changes.
QCoro::Task<PlaybackTracks::SubtitleOutcome> PlaybackTracks::applyPreferredSubtitle() {
    const LibraryProvider* library = m_playback.library();
    if (!library) co_return SubtitleOutcome{};
    const bool off = library->trackLanguageSettings().subtitleLanguage() == u"off"_s;
    const std::optional<PlayerTrack> current = currentSubtitle();
    // Leaves the engine alone if the track is already selected, and turns a thrown failure into
    // false. It refers to locals of this method and so has to be awaited within it.
    const auto select = [&](PlayerTrack track) -> QCoro::Task<bool> {
        if (current && current->id == track.id) co_return true;
        try {
            co_return co_await selectSubtitle(std::move(track));
        } catch (const std::exception&) {
            co_return false;
        }
    };
    if (off) {
        const bool done = co_await select(PlayerTrack::none());
        co_return SubtitleOutcome{done, done};
    }
    QStringList codes = subtitleCodes();
    if (codes.isEmpty()) co_return SubtitleOutcome{};
    // Taken before the item's languages are appended, so that one of those does not pass for the
    // user's first choice.
    const QString primary = codes.first();
    // Decided before the tracks are looked at: when the audio is understood, even a perfect
    // subtitle match is passed over.
    if (audioMatchesPreferred(spokenCodes())) {
        co_await select(PlayerTrack::none());
        co_return SubtitleOutcome{true, true};
    }
    // The item's own subtitle languages go to the end as a fallback. With codes en and item tags
    // fr, en the list becomes en, fr.
    if (state().item)
        for (const QString& tag : state().item->subtitleLanguages())
            if (const std::optional<QString> code = TrackLanguage::normalize(tag);
                code && !codes.contains(*code))
                codes.append(*code);
    const QList<PlayerTrack> tracks = selectableSubtitleTracks();
    std::optional<PlayerTrack> best;
    int bestScore = 0;
    for (const PlayerTrack& t : tracks) {
        const int score = TrackLanguage::score(t.language, codes, t.title, t.uri && t.isDefault);
        if (score > bestScore) {
            best = t;
            bestScore = score;
        }
    }
    if (best && bestScore > 9) {
        if (co_await select(*best))
            co_return SubtitleOutcome{true, TrackLanguage::matches(best->language, best->title, primary)};
        // An empty outcome keeps the pass from marking a failed switch as settled.
        co_return SubtitleOutcome{};
    }
    // A lone track is taken even if its language fits nothing. Primary stays false, so a better
    // track that is added later can still replace it.
    if (tracks.size() == 1) {
        const bool done = co_await select(tracks.first());
        co_return SubtitleOutcome{done, false};
    }
    co_return SubtitleOutcome{};
}

// Brings back what the user picked after the tracks have changed. True means a switch was made;
// false covers a pick that already plays, one that cannot be found and a failed switch, so the
// caller does not notify for these.
QCoro::Task<bool> PlaybackTracks::reapplySessionPick(bool audio) {
    const PlaybackState& s = state();
    const std::optional<SessionTrackPick>& pick = audio ? s.sessionAudioPick : s.sessionSubtitlePick;
    if (!pick || !pick->hasIdentity() || !s.player) co_return false;
    if (audio && pick->off) co_return false;
    const std::optional<PlayerTrack> current = audio ? currentAudio() : currentSubtitle();
    // Without this stop every pass would select the same track again.
    if (current && TrackLanguage::trackMatchesSession(current->id, current->language, *pick, current->title))
        co_return false;
    std::optional<PlayerTrack> chosen;
    if (pick->off) {
        chosen = PlayerTrack::none();
    } else {
        const QList<PlayerTrack> tracks = audio ? selectableAudioTracks() : selectableSubtitleTracks();
        // Ids can differ after a reopen, so the candidates carry language and title as well.
        QList<SessionTrackCandidate> candidates;
        for (const PlayerTrack& t : tracks)
            candidates.append({t.id, t.language.value_or(QString()), t.title});
        if (const std::optional<QString> id = TrackLanguage::bestSessionTrackId(*pick, candidates))
            for (const PlayerTrack& t : tracks)
                if (t.id == *id) chosen = t;
        // A file the user added may be missing from the new list. It is then built again from its
        // address, with uri set, so that it goes through the address check and is added anew.
        if (!chosen && pick->uri && !pick->uri->trimmed().isEmpty())
            chosen =
                PlayerTrack{pick->uri->trimmed(), pick->title.value_or(QString()), pick->language, {}, true};
    }
    if (!chosen) co_return false;
    try {
        co_return audio ? co_await selectAudio(*chosen) : co_await selectSubtitle(*chosen);
    } catch (const std::exception&) {
        co_return false;
    }
}

// One pass over audio and then subtitles. Force applies the settings again where the flags say
// settled, but does not go over a pick of the user. Without an engine, an item or a library
// nothing happens.
QCoro::Task<> PlaybackTracks::maybeApplyLanguagePreferences(bool force) {
    PlaybackState& s = state();
    LibraryProvider* library = m_playback.library();
    if (!s.player || !s.item || !library) co_return;
    // Taken before the first await and asked again after the later ones, before members or the
    // state are touched.
    const LivenessToken alive = m_scope.token();
    bool audioChanged = false;
    if (s.audioPickedInSession) {
        audioChanged = co_await reapplySessionPick(true);
    } else if (force || !s.audioPrefsApplied) {
        const bool original = library->trackLanguageSettings().audioMode() == AudioTrackMode::original;
        // The item names no language to aim for, so the audio that plays is accepted.
        if (original && s.item->audioLanguages().isEmpty()) {
            s.audioPrefsApplied = true;
        } else {
            const bool applied = original ? co_await applyOriginalAudio() : co_await applyPreferredAudio();
            if (!alive) co_return;
            if (applied) {
                s.audioPrefsApplied = true;
                // Other audio can change whether subtitles are needed, so that question is opened
                // again unless the user has answered it.
                if (!s.subtitlePickedInSession) {
                    s.subtitlePrefsApplied = false;
                    s.subtitlePrefsMatched = false;
                }
                audioChanged = true;
            } else if (selectableAudioTracks().size() >= 2) {
                // There were tracks to choose from and no switch came of it, so the search ends.
                // With fewer than two the flag stays unset, and tracks that appear later are still
                // considered.
                s.audioPrefsApplied = true;
            }
        }
    }
    if (!alive) co_return;
    if (s.subtitlePickedInSession) {
        // One notification serves audio and subtitles together, as this branch returns before the
        // one at the end.
        if (co_await reapplySessionPick(false)) {
            if (alive) m_playback.notifyTracks();
            co_return;
        }
    } else if (force || !s.subtitlePrefsApplied || !s.subtitlePrefsMatched) {
        const SubtitleOutcome outcome = co_await applyPreferredSubtitle();
        if (!alive) co_return;
        if (outcome.applied) {
            s.subtitlePrefsApplied = true;
            s.subtitlePrefsMatched = outcome.primary;
            m_playback.notifyTracks();
            co_return;
        }
        // Reached when turning subtitles off failed. It still counts as settled, so the attempt is
        // not repeated on every change of the track list.
        if (library->trackLanguageSettings().subtitleLanguage() == u"off"_s) {
            s.subtitlePrefsApplied = true;
            s.subtitlePrefsMatched = true;
        }
    }
    if (audioChanged) m_playback.notifyTracks();
}

// Runs without force, so a track change that the pass itself brought about finds the flags set and
// does not start another search. Errors end here because nobody awaits the task.
void PlaybackTracks::onTracksChanged() {
    m_scope.start(maybeApplyLanguagePreferences(false), [](std::exception_ptr) {});
}

// ---- the user's picks ----

QCoro::Task<bool> PlaybackTracks::switchToLanguageEdition(bool audio, QString language) {
    // Tells whether an edition in that language was found, not whether it was opened. If another
    // open came in between, the answer is still true and the caller leaves the tracks alone.
    LibraryProvider* library = m_playback.library();
    if (!library || !state().item) co_return false;
    const LivenessToken alive = m_scope.token();
    // Remembered before the lookup, since an open, retry or stop during it moves the epoch.
    const int epoch = m_playback.openEpoch();
    const std::optional<MediaItem> edition =
        co_await library->details().navigation().switchToLanguageEdition(audio, *state().item, language);
    // Another open since then owns the session.
    if (!alive || !edition || state().disposed || m_playback.openEpoch() != epoch)
        co_return edition.has_value();
    PlaybackState& s = state();
    // Holds just the language, as the tracks of the edition are not known before it opens.
    const SessionTrackPick pick{.language = language};
    const auto hold = [&] {
        if (audio) {
            s.audioPickedInSession = true;
            s.audioPrefsApplied = true;
            s.sessionAudioPick = pick;
        } else {
            s.subtitlePickedInSession = true;
            s.subtitlePrefsApplied = true;
            s.subtitlePrefsMatched = true;
            s.sessionSubtitlePick = pick;
        }
    };
    hold();
    co_await PlaybackQuality(m_playback).openEditionKeepingPosition(*edition);
    // The edition is another title to the language session, which starts over on its open: the
    // pick is held again for it, and the pass follows it.
    if (alive && !s.disposed && s.item && s.item->id() == edition->id()) {
        hold();
        m_scope.start(maybeApplyLanguagePreferences(false), [](std::exception_ptr) {});
    }
    co_return true;
}

// Carries out a pick of the user, holds it for the session and, if the settings ask for it, makes
// its language the new preference.
QCoro::Task<> PlaybackTracks::setAudioTrack(PlayerTrack track) {
    PlaybackState& s = state();
    LibraryProvider* library = m_playback.library();
    const LivenessToken alive = m_scope.token();
    if (track.id.startsWith(kEditionAudioPrefix)) {
        // The language only another edition of the title has: that edition opens where this one
        // stands. Without one, the id goes to the engine like any other.
        if (co_await switchToLanguageEdition(true, track.id.mid(kEditionAudioPrefix.size()))) co_return;
        if (!alive) co_return;
    }
    // Not guarded: a refused pick reaches the caller before anything changes.
    co_await selectAudio(track);
    if (!alive) co_return;
    // From here on the pass goes through reapplySessionPick instead of the audio settings.
    s.audioPickedInSession = true;
    s.audioPrefsApplied = true;
    s.sessionAudioPick =
        TrackLanguage::sessionPickFromTrack(track.id, track.language, track.title, track.uri);
    if (library && library->trackLanguageSettings().rememberLastAudioPick()) {
        // The language tag goes first and the title is the fallback, for a track that has no
        // usable tag but names its language.
        const std::optional<QString> code = TrackLanguage::normalize(track.language).has_value()
                                                ? TrackLanguage::normalize(track.language)
                                                : TrackLanguage::normalize(track.title);
        TrackLanguageSettings settings = library->trackLanguageSettings();
        // Saving is skipped if it would change nothing: preferred mode with en and a pick in en.
        // In original mode the same pick is saved, because the mode changes.
        if (code &&
            !(settings.audioMode() == AudioTrackMode::preferred && settings.audioLanguage() == *code)) {
            TrackLanguageSettings::Fields f = settings.fields();
            f.audioMode = AudioTrackMode::preferred;
            f.audioLanguage = *code;
            // Not awaited, so the pick takes effect without waiting for the save and stands even
            // if that fails.
            m_scope.start(library->saveTrackLanguageSettings(TrackLanguageSettings(f)),
                          [](std::exception_ptr) {});
        }
    }
    m_playback.notifyTracks();
}

// As setAudioTrack, except that off is a pick too and can be remembered like a language.
QCoro::Task<> PlaybackTracks::setSubtitleTrack(PlayerTrack track) {
    PlaybackState& s = state();
    LibraryProvider* library = m_playback.library();
    const LivenessToken alive = m_scope.token();
    if (track.id.startsWith(kEditionSubtitlePrefix)) {
        if (co_await switchToLanguageEdition(false, track.id.mid(kEditionSubtitlePrefix.size()))) co_return;
        if (!alive) co_return;
    }
    // A throw here leaves the earlier pick and its flags in place.
    co_await selectSubtitle(track);
    if (!alive) co_return;
    s.subtitlePickedInSession = true;
    s.subtitlePrefsApplied = true;
    s.subtitlePrefsMatched = true;
    // Off is held as a pick of its own, so that the next pass does not turn subtitles on again by
    // the settings.
    s.sessionSubtitlePick =
        track.id == u"no"_s
            ? SessionTrackPick::offPick()
            : TrackLanguage::sessionPickFromTrack(track.id, track.language, track.title, track.uri);
    if (library && library->trackLanguageSettings().rememberLastSubtitlePick()) {
        TrackLanguageSettings::Fields f = library->trackLanguageSettings().fields();
        std::optional<QString> value;
        // Off is saved as the word off, another track by the code from its tag or else its title.
        // With no code the saved setting stays as it is.
        if (track.id == u"no"_s) {
            value = u"off"_s;
        } else {
            value = TrackLanguage::normalize(track.language);
            if (!value) value = TrackLanguage::normalize(track.title);
        }
        if (value && *value != f.subtitleLanguage) {
            f.subtitleLanguage = *value;
            m_scope.start(library->saveTrackLanguageSettings(TrackLanguageSettings(f)),
                          [](std::exception_ptr) {});
        }
    }
    // Cleared before the notification, so that whoever reacts to it does not find the key left
    // from the earlier track.
    s.captionRenderingKey.reset();
    m_playback.notifyTracks();
}

} // namespace zelv
