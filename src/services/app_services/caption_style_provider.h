#pragma once

// One profile's subtitle look as the screens and the player see it: the style, the fonts the
// user added, and the folder of the imported ones. Every change notifies at once and is stored
// after the next frame.

#include "foundation/async/change_notifier.h"
#include "models/caption_style_settings.h"
#include "models/custom_caption_font.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zelv {

class CaptionStyleProvider : public ChangeNotifier {
    Q_OBJECT

public:
    using ChangeNotifier::ChangeNotifier;

    // The families the font picker offers, the default (none) first.
    static const QList<std::optional<QString>>& builtInFamilies();
    // The error codes of importFontFile.
    static inline const QString kBadFormat = QStringLiteral("badFormat");
    static inline const QString kNotFound = QStringLiteral("notFound");
    static inline const QString kNoFamily = QStringLiteral("noFamily");

    virtual const CaptionStyleSettings& settings() const = 0;
    virtual const QList<CustomCaptionFont>& customFonts() const = 0;
    virtual bool loading() const = 0;
    // The folder to hand the player: set only while an imported font file exists.
    virtual std::optional<QString> extraFontsDir() const = 0;

    virtual QCoro::Task<> bindProfile(QString profileId) = 0;
    // Reads the caption settings and custom fonts again (after a profile sync changed them).
    virtual QCoro::Task<> reloadFromStore() = 0;
    virtual QCoro::Task<> update(CaptionStyleSettings settings) = 0;
    virtual QCoro::Task<> setPreferAss(bool value) = 0;
    // The preset's whole style; only the prefer-ASS choice stays.
    virtual QCoro::Task<> applyPreset(CaptionPreset preset) = 0;
    // The edit's result with the preset set to custom.
    virtual QCoro::Task<> tweak(std::function<CaptionStyleSettings(CaptionStyleSettings)> edit) = 0;
    // False for a blank name.
    virtual QCoro::Task<bool> addCustomFontByName(QString name) = 0;
    // None when imported, else kBadFormat, kNotFound or kNoFamily.
    virtual QCoro::Task<std::optional<QString>> importFontFile(QString path) = 0;
    virtual QCoro::Task<> removeCustomFont(CustomCaptionFont font) = 0;
    virtual void dispose() = 0;
};

} // namespace zelv
