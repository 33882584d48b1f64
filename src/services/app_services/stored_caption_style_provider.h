#pragma once

// The caption style of one profile over its library store: the "caption_style" preference,
// the "caption_custom_fonts" list and the profile's caption fonts folder. Imported fonts are
// registered with the UI toolkit so that the preview can draw them. Loop only.

#include "foundation/async/task_scope.h"
#include "services/app_services/caption_style_provider.h"

#include <QSet>

#include <memory>

namespace zelv {

class LibraryStore;

class StoredCaptionStyleProvider final : public CaptionStyleProvider {
    Q_OBJECT

public:
    // onChange runs after each saved style change; an empty id is the default profile. Starts
    // the first load without waiting for it.
    StoredCaptionStyleProvider(std::function<void()> onChange, QString profileId);
    ~StoredCaptionStyleProvider() override;

    // The file stem an imported family is stored under: word characters, blanks and "-" kept,
    // blanks as "_", at most 64 characters; "caption_font" when nothing is left.
    static QString safeFileStem(const QString& family);
    // Whether a stored file name may name a file of the fonts folder (a safe stem and a font
    // extension): names synced from elsewhere never reach outside it.
    static bool isSafeFontFileName(const QString& fileName);

    const CaptionStyleSettings& settings() const override { return m_settings; }
    const QList<CustomCaptionFont>& customFonts() const override { return m_fonts; }
    bool loading() const override { return m_loading; }
    std::optional<QString> extraFontsDir() const override;
    const QString& profileId() const { return m_profileId; }

    QCoro::Task<> bindProfile(QString profileId) override;
    QCoro::Task<> reloadFromStore() override;
    QCoro::Task<> update(CaptionStyleSettings settings) override;
    QCoro::Task<> setPreferAss(bool value) override;
    QCoro::Task<> applyPreset(CaptionPreset preset) override;
    QCoro::Task<> tweak(std::function<CaptionStyleSettings(CaptionStyleSettings)> edit) override;
    QCoro::Task<bool> addCustomFontByName(QString name) override;
    QCoro::Task<std::optional<QString>> importFontFile(QString path) override;
    QCoro::Task<> removeCustomFont(CustomCaptionFont font) override;
    void dispose() override;

private:
    QCoro::Task<> load();
    // The style is already current and notified; stores it after the next frame.
    QCoro::Task<> persistStyle();
    QCoro::Task<> persistFonts(QList<CustomCaptionFont> fonts);
    QCoro::Task<> tweakFamily(std::optional<QString> family);
    void registerFonts();
    void registerFont(const CustomCaptionFont& font);

    std::function<void()> m_onChange;
    QString m_profileId;
    std::shared_ptr<LibraryStore> m_store;
    CaptionStyleSettings m_settings;
    QList<CustomCaptionFont> m_fonts;
    std::optional<QString> m_fontsDir;
    QSet<QString> m_registered;
    bool m_loading = true;
    bool m_loadRunning = false;
    // Bumped by each profile bind, so work of the previous profile changes nothing.
    uint64_t m_generation = 0;
    TaskScope m_scope;
};

} // namespace zelv
