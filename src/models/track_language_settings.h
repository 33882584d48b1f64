#pragma once

#include "base/json.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace zelv {

// Which audio the player picks: the item's original language, or the preferred one.
enum class AudioTrackMode { original, preferred };

QString toName(AudioTrackMode v);
std::optional<AudioTrackMode> audioTrackModeFromName(QStringView name);
// "AudioTrackMode.preferred"
QString toDiagnosticString(AudioTrackMode v);

// Preferred subtitle and audio languages, and whether picks in the player become the preference.
class TrackLanguageSettings {
public:
    struct Fields {
        QString subtitleLanguage = QStringLiteral("auto"); // "auto", "off" or a language code
        AudioTrackMode audioMode = AudioTrackMode::original;
        QString audioLanguage = QStringLiteral("auto");
        bool rememberLastSubtitlePick = true;
        bool rememberLastAudioPick = true;
    };

    TrackLanguageSettings() = default;
    explicit TrackLanguageSettings(Fields fields);

    const QString& subtitleLanguage() const { return m.subtitleLanguage; }
    AudioTrackMode audioMode() const { return m.audioMode; }
    const QString& audioLanguage() const { return m.audioLanguage; }
    bool rememberLastSubtitlePick() const { return m.rememberLastSubtitlePick; }
    bool rememberLastAudioPick() const { return m.rememberLastAudioPick; }
    const Fields& fields() const { return m; }

    // Exactly "off"; other spellings are taken as language codes.
    bool subtitlesOff() const { return m.subtitleLanguage == u"off"; }

    struct Changes {
        std::optional<QString> subtitleLanguage{};
        std::optional<AudioTrackMode> audioMode{};
        std::optional<QString> audioLanguage{};
        std::optional<bool> rememberLastSubtitlePick{};
        std::optional<bool> rememberLastAudioPick{};
    };
    TrackLanguageSettings copyWith(const Changes& c) const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // A value of the wrong type throws JsonFormatError.
    static TrackLanguageSettings fromJson(const JsonObject& o);

private:
    Fields m;
};

} // namespace zelv
