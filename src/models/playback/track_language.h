#pragma once

// Language tags of audio and subtitle tracks, sidecars and catalogue titles ("eng", "English",
// "VOSTFR", "pt_BR", "[FR]") turned into two-letter codes; which wanted language a track
// matches and how well; session picks (the track the user chose earlier in the same language
// session); and the labels of track pickers. Pure functions of their arguments, the constant
// tables below and, for the device language only, the platform's locale list.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

namespace zelv {

class AppLocalizations;

// A track the user chose during a language session.
struct SessionTrackPick {
    bool off = false;                  // the "no" track (subtitles off)
    std::optional<QString> uri{};      // a track added from an external URI
    std::optional<QString> trackId{};  // the engine's id of a track of the media itself
    std::optional<QString> language{}; // the language tag as the engine or sidecar gave it
    std::optional<QString> title{};

    static SessionTrackPick offPick() { return SessionTrackPick{.off = true}; }
    static SessionTrackPick emptyPick() { return SessionTrackPick{}; }

    // Off, or any of uri, trackId, language, title non-blank after trimming.
    bool hasIdentity() const;

    bool operator==(const SessionTrackPick&) const = default;
};

// One selectable track offered for session matching.
struct SessionTrackCandidate {
    QString id{}; // the engine track id or the external URI
    QString language{};
    QString title{};
};

// A language choice of the settings screen.
struct TrackLanguageOption {
    QString code{};
    QString label{};
};

// The named arguments of the preference operations.
struct TrackPreferenceContext {
    QStringList contentLocales{};
    std::optional<QString> uiLocale{};
    // The device's language code; absent reads it from the platform (deviceLanguageCode()).
    std::optional<QString> deviceCode{};
};

// The platform's locales as BCP 47 tags ("fr-CA"), read by deviceLanguageCode().
struct TrackPlatformLocales {
    QStringList preferred{}; // the preferred-locale list, in order
    QString primary{};       // the primary locale
};

class TrackLanguage {
public:
    TrackLanguage() = delete;

    // ---- Constant tables ----
    // Tags that name no language ("und", "sdh", …).
    static const QStringList& placeholders();
    // (alias key, code) in table order: names in several languages, three-letter codes, release tags.
    static const QList<std::pair<QString, QString>>& aliases();
    // The settings screen's choices, "auto" first.
    static const QList<TrackLanguageOption>& languageOptions();
    // (code, endonym) of the known codes that have no entry in languageOptions().
    static const QList<std::pair<QString, QString>>& endonyms();
    // The 35 codes of the alias table.
    static const QStringList& knownCodes();
    static bool isKnownCode(QStringView code);
    // The code of an alias key (exact lower-case key), or none.
    static std::optional<QString> aliasCode(QStringView key);

    // ---- Codes ----
    // The lower-case code of a tag, or none for an absent, blank, placeholder or unreadable tag.
    static std::optional<QString> normalize(const QString& tag);
    static std::optional<QString> normalize(QStringView tag) { return normalize(tag.toString()); }
    static std::optional<QString> normalize(const std::optional<QString>& tag);

    // A word of a catalogue title that names a language ("VOSTFR", "MULTI", "ita").
    static bool isCatalogLanguageTag(const QString& tag);
    static bool isCatalogLanguageTag(QStringView tag) { return isCatalogLanguageTag(tag.toString()); }
    // A short language code, "multi", or none for a word that names no language ("FR", "fre",
    // "VOSTFR", "Multi-Audio"; any two ASCII letters count as a code). Short ASCII tags are
    // remembered per thread: catalogues and titles repeat a handful of them on every row.
    static std::optional<QString> tagLanguage(QStringView tag);
    // A track title that says nothing but a language.
    static bool isBareLangCode(const QString& text);
    static bool isBareLangCode(QStringView text) { return isBareLangCode(text.toString()); }
    // "", "auto" or "no" (trimmed, any case).
    static bool isMetaTrackId(QStringView id);

    // ---- Matching ----
    // Whether the track is in the wanted language: its own language decides when it has one,
    // otherwise its title.
    static bool matches(const std::optional<QString>& language, const std::optional<QString>& title,
                        QStringView wanted);
    // Whether the title mentions the word (short words only as whole tokens).
    static bool titleMentions(QStringView title, QStringView word);
    // Index of the first wanted code the track matches, or -1.
    static int matchIndex(const std::optional<QString>& language, const QStringList& codes,
                          const std::optional<QString>& title);
    // 1000 - 10 × index for a match, plus 1 when isDefault; 10 or more means a match.
    static int score(const std::optional<QString>& language, const QStringList& codes,
                     const std::optional<QString>& title, bool isDefault = false);
    static bool demuxerAudioMatchesSpoken(const std::optional<QString>& language,
                                          const QStringList& spokenCodes, const std::optional<QString>& title,
                                          QStringView trackId);

    // ---- Preferences ----
    // "off"/"" → none, "auto" → autoPreferenceCodes, any other tag → its code.
    static QStringList preferenceCodes(QStringView value, const TrackPreferenceContext& context = {});
    // The first of preferenceCodes, as a list of at most one.
    static QStringList spokenPreferenceCodes(QStringView value, const TrackPreferenceContext& context = {});
    // Content locales, the UI locale, the device language, then "en"; normalised, once each.
    static QStringList autoPreferenceCodes(const QStringList& contentLocales,
                                           const std::optional<QString>& uiLocale);
    static QStringList autoPreferenceCodes(const QStringList& contentLocales,
                                           const std::optional<QString>& uiLocale, const QString& deviceCode);

    static TrackPlatformLocales platformLocales();
    static QString deviceLanguageCode();
    static QString deviceLanguageCode(const TrackPlatformLocales& locales);

    // ---- Session picks ----
    static SessionTrackPick sessionPickFromTrack(const QString& trackId,
                                                 const std::optional<QString>& language,
                                                 const std::optional<QString>& title, bool isUri);
    static int sessionMatchScore(const SessionTrackPick& pick, const SessionTrackCandidate& candidate);
    static std::optional<QString> bestSessionTrackId(const SessionTrackPick& pick,
                                                     const QList<SessionTrackCandidate>& candidates);
    static bool trackMatchesSession(const QString& trackId, const std::optional<QString>& language,
                                    const SessionTrackPick& pick, const std::optional<QString>& title);

    // ---- Labels ----
    static QString pickerLabel(const QString& trackId, const AppLocalizations& l10n,
                               const std::optional<QString>& language = std::nullopt,
                               const std::optional<QString>& title = std::nullopt);
    static QString labelForL10n(const AppLocalizations& l10n, QStringView code);
};

} // namespace zelv
