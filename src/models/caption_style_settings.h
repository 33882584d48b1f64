#pragma once

#include "base/json.h"
#include "models/external_subtitle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace zelv {

// The built-in caption looks; `custom` once the user edited one. Stored by name.
enum class CaptionPreset { standard, outline, shadow, boxed, custom };

QString toName(CaptionPreset v);
// Exact match of a current value name; nullopt otherwise.
std::optional<CaptionPreset> captionPresetFromName(QStringView name);
// The stored-name reader: also takes the older name "original"; anything else gives `outline`.
CaptionPreset captionPresetFromStorage(const std::optional<QString>& name);
// "CaptionPreset.boxed"
QString toDiagnosticString(CaptionPreset v);

// One shadow of the preview text; colours are 32-bit ARGB.
struct CaptionShadow {
    uint32_t color = 0;
    double dx = 0;
    double dy = 0;
    double blurRadius = 0;
};

// The text style of the caption preview, free of any UI toolkit type.
struct CaptionTextStyle {
    uint32_t color = 0;
    double fontSize = 0;
    int fontWeight = 500;
    std::optional<QString> fontFamily{};
    QStringList fontFamilyFallback{};
    std::optional<uint32_t> backgroundColor{}; // none: no box
    double letterSpacing = 0;
    double lineHeight = 1.35; // multiple of the font size
    QList<CaptionShadow> shadows{};
};

// A profile's look of subtitles.
class CaptionStyleSettings {
public:
    struct Fields {
        CaptionPreset preset = CaptionPreset::outline;
        bool preferAss = true;
        double fontSize = 34.0;
        uint32_t textColor = 0xFFFFFFFF;
        uint32_t outlineColor = 0xFF000000;
        double outlineWidth = 2.4;
        bool backgroundEnabled = false;
        uint32_t backgroundColor = 0xFF000000;
        double backgroundOpacity = 0.66;
        int fontWeight = 500; // 100, 200 … 900
        double bottomPadding = 30.0;
        std::optional<QString> fontFamily = QStringLiteral("Trebuchet MS");
    };

    // The default style of the system: the `outline` preset.
    CaptionStyleSettings() = default;
    explicit CaptionStyleSettings(Fields fields);

    static CaptionStyleSettings forPreset(CaptionPreset preset);

    CaptionPreset preset() const { return m.preset; }
    bool preferAss() const { return m.preferAss; }
    double fontSize() const { return m.fontSize; }
    uint32_t textColor() const { return m.textColor; }
    uint32_t outlineColor() const { return m.outlineColor; }
    double outlineWidth() const { return m.outlineWidth; }
    bool backgroundEnabled() const { return m.backgroundEnabled; }
    uint32_t backgroundColor() const { return m.backgroundColor; }
    double backgroundOpacity() const { return m.backgroundOpacity; }
    int fontWeight() const { return m.fontWeight; }
    double bottomPadding() const { return m.bottomPadding; }
    const std::optional<QString>& fontFamily() const { return m.fontFamily; }
    const Fields& fields() const { return m; }

    // outlineColor, backgroundColor and fontWeight come only from a preset or stored JSON.
    struct Changes {
        std::optional<CaptionPreset> preset{};
        std::optional<bool> preferAss{};
        std::optional<double> fontSize{};
        std::optional<uint32_t> textColor{};
        std::optional<double> outlineWidth{};
        std::optional<bool> backgroundEnabled{};
        std::optional<double> backgroundOpacity{};
        std::optional<double> bottomPadding{};
        std::optional<QString> fontFamily{};
        bool clearFontFamily = false; // wins over fontFamily
    };
    CaptionStyleSettings copyWith(const Changes& c) const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Missing or null keys take the values of the stored preset (`custom` builds on `outline`);
    // a value of the wrong type throws JsonFormatError.
    static CaptionStyleSettings fromJson(const JsonObject& o);

    // libmpv subtitle properties, in the order they are applied.
    QList<std::pair<QString, QString>> toMpvSubProperties() const;
    static QString resolveMpvFontFamily(const std::optional<QString>& family, bool android);

    // The preview.
    CaptionTextStyle textStyle() const;
    QList<CaptionShadow> shadows() const;

private:
    Fields m;
};

// What the ASS test needs to know of a player subtitle track.
struct SubtitleTrackProbe {
    QString id{}; // for a sidecar added by address, that address
    std::optional<QString> codec{};
    bool addedByAddress = false;
};

// Whether a subtitle track carries ASS/SSA styling of its own (by codec, address or the
// item's sidecar list).
bool subtitleTrackLooksLikeAss(const SubtitleTrackProbe& track,
                               const QList<ExternalSubtitle>& externalSubtitles);

} // namespace zelv
