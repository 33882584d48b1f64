#pragma once

// Which audio and subtitle track plays: the profile's language preferences applied after every
// open (and handed to the engine before it loads the file, so the pass confirms the engine's
// first choice rather than switching it), a pick made earlier in the same language session
// honoured, subtitles off when the audio is in the user's own language, and the user's picks
// carried out and remembered. External tracks go through the one address check.

#include "foundation/async/task_scope.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelv {

class PlaybackProvider;
struct MediaRequest;
struct PlaybackState;

// One track of a picker: the engine's own, or an external file by its address (uri set).
struct PlayerTrack {
    QString id;
    QString title{};
    std::optional<QString> language{};
    std::optional<QString> codec{};
    bool uri = false;
    bool isDefault = false;

    static PlayerTrack none() { return PlayerTrack{QStringLiteral("no")}; }
};

class PlaybackTracks final : public QObject {
    Q_OBJECT

public:
    // Pseudo-tracks of a picker: the edition of the title with that audio or subtitle language.
    static inline const QString kEditionAudioPrefix = QStringLiteral("zelv-edition-audio:");
    static inline const QString kEditionSubtitlePrefix = QStringLiteral("zelv-edition-sub:");

    explicit PlaybackTracks(PlaybackProvider& playback);
    ~PlaybackTracks() override;

    // The interface's language ("en"); the system's until the shell says otherwise.
    void setInterfaceLanguage(std::optional<QString> code) { m_interfaceLanguage = std::move(code); }
    const std::optional<QString>& interfaceLanguage() const { return m_interfaceLanguage; }

    QList<PlayerTrack> selectableAudioTracks() const;
    QList<PlayerTrack> selectableSubtitleTracks() const;
    bool hasSelectableAudio() const { return selectableAudioTracks().size() >= 2; }
    bool hasSelectableSubtitles() const { return !selectableSubtitleTracks().isEmpty(); }
    std::optional<PlayerTrack> currentAudio() const;
    std::optional<PlayerTrack> currentSubtitle() const;

    // ---- the language session ----
    QString languageSessionKey(const MediaItem& item) const;
    void resetLanguagePreferenceSession(const MediaItem& item);
    void markLanguagePrefsDirtyForReload();
    // The engine's first choice for the file: the preferred audio and subtitle languages.
    void applyLanguagesTo(MediaRequest& request, const MediaItem& item) const;

    // ---- the preference pass and the picks ----
    QCoro::Task<> maybeApplyLanguagePreferences(bool force = false);
    // A new track list: the pass runs unforced.
    void onTracksChanged();
    QCoro::Task<> setAudioTrack(PlayerTrack track);
    QCoro::Task<> setSubtitleTrack(PlayerTrack track);

    void dispose() { m_scope.dispose(); }

private:
    // An ad's captions are selected without becoming the viewer's pick.
    friend class PlaybackVast;
    PlaybackState& state() const;
    QStringList audioCodes() const;
    QStringList subtitleCodes() const;
    QStringList spokenCodes() const;
    QList<PlayerTrack> engineTracks(const QString& type) const;
    QCoro::Task<bool> selectAudio(PlayerTrack track);
    QCoro::Task<bool> selectSubtitle(PlayerTrack track);
    QCoro::Task<bool> applyPreferredAudio();
    QCoro::Task<bool> applyOriginalAudio();
    struct SubtitleOutcome {
        bool applied = false;
        bool primary = false;
    };
    QCoro::Task<SubtitleOutcome> applyPreferredSubtitle();
    bool audioMatchesPreferred(const QStringList& spoken) const;
    QCoro::Task<bool> reapplySessionPick(bool audio);
    // True when an edition with the language was found (and, unless another open came first,
    // opened at the current position).
    QCoro::Task<bool> switchToLanguageEdition(bool audio, QString language);

    PlaybackProvider& m_playback;
    std::optional<QString> m_interfaceLanguage;
    TaskScope m_scope;
};

} // namespace zelv
