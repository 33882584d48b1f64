// Settings sections: one record each; the proxy settings (with their password) in secure storage.

#include "foundation/diagnostics/log_redactor.h"
#include "foundation/files/private_files.h"
#include "foundation/host/platform_directories.h"
#include "storage/stores/library_store_internal.h"

namespace zelv {

using namespace library_store_detail;

namespace {
const QString kProxy = QStringLiteral("network_proxy");
const QString kDisplay = QStringLiteral("display_settings");
const QString kMetadata = QStringLiteral("metadata_settings");
const QString kDownload = QStringLiteral("download_settings");
const QString kTrackLanguage = QStringLiteral("track_language_settings");
const QString kSkip = QStringLiteral("skip_segment_settings");
const QString kCaptionStyle = QStringLiteral("caption_style");
const QString kCaptionFonts = QStringLiteral("caption_custom_fonts");
} // namespace

QCoro::Task<ProxySettings> LibraryStore::loadProxySettings() {
    std::function<void(const ProxySettings&)> onLoaded = [](const ProxySettings& s) {
        LogRedactor::instance().registerSecret(s.password());
    };
    co_return co_await loadSecretRecord<ProxySettings>(kProxy, ProxySettings(), false, std::move(onLoaded));
}

QCoro::Task<> LibraryStore::saveProxySettings(ProxySettings settings) {
    return saveSecret(kProxy, encodeRecord(settings));
}

QCoro::Task<DisplaySettings> LibraryStore::loadDisplaySettings() {
    return loadRecordOr(kDisplay, DisplaySettings());
}
QCoro::Task<> LibraryStore::saveDisplaySettings(DisplaySettings s) {
    return saveText(kDisplay, encodeRecord(s));
}

QCoro::Task<MetadataSettings> LibraryStore::loadMetadataSettings() {
    return loadRecordOr(kMetadata, MetadataSettings());
}
QCoro::Task<> LibraryStore::saveMetadataSettings(MetadataSettings s) {
    return saveText(kMetadata, encodeRecord(s));
}

QCoro::Task<DownloadSettings> LibraryStore::loadDownloadSettings() {
    return loadRecordOr(kDownload, DownloadSettings());
}
QCoro::Task<> LibraryStore::saveDownloadSettings(DownloadSettings s) {
    return saveText(kDownload, encodeRecord(s));
}

QCoro::Task<TrackLanguageSettings> LibraryStore::loadTrackLanguageSettings() {
    return loadRecordOr(kTrackLanguage, TrackLanguageSettings());
}
QCoro::Task<> LibraryStore::saveTrackLanguageSettings(TrackLanguageSettings s) {
    return saveText(kTrackLanguage, encodeRecord(s));
}

QCoro::Task<SkipSegmentSettings> LibraryStore::loadSkipSettings() {
    return loadRecordOr(kSkip, SkipSegmentSettings());
}
QCoro::Task<> LibraryStore::saveSkipSettings(SkipSegmentSettings s) {
    return saveText(kSkip, encodeRecord(s));
}

QCoro::Task<CaptionStyleSettings> LibraryStore::loadCaptionStyle() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kCaptionStyle);
    if (!text) co_return CaptionStyleSettings();
    QString reason;
    if (auto doc = parseText(*text, &reason)) {
        if (doc->root().isObject()) {
            try {
                co_return CaptionStyleSettings::fromJson(doc->root().toObject());
            } catch (const JsonFormatError& e) {
                reason = e.message();
            }
        } else {
            reason = QStringLiteral("not a JSON object");
        }
    }
    co_await keepDamaged(p, kCaptionStyle, *text, reason);
    throw UnreadableSectionError(QStringLiteral("The caption style can't be read: ") + reason);
}

QCoro::Task<> LibraryStore::saveCaptionStyle(CaptionStyleSettings s) {
    return saveText(kCaptionStyle, encodeRecord(s));
}

QCoro::Task<QList<CustomCaptionFont>> LibraryStore::loadCustomCaptionFonts() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kCaptionFonts);
    if (!text || text->isEmpty()) co_return QList<CustomCaptionFont>{};
    QString reason;
    if (auto doc = parseText(*text, &reason)) {
        if (doc->root().isArray()) {
            try {
                QList<CustomCaptionFont> fonts;
                const JsonArray a = doc->root().toArray();
                for (const JsonValue& v : a) {
                    if (!v.isObject()) continue;
                    if (auto font = CustomCaptionFont::tryFromJson(v.toObject());
                        font && !font->family().isEmpty())
                        fonts.append(*font);
                }
                co_return fonts;
            } catch (const JsonFormatError& e) {
                reason = e.message();
            }
        } else {
            reason = QStringLiteral("not a JSON array");
        }
    }
    co_await keepDamaged(p, kCaptionFonts, *text, reason);
    co_return QList<CustomCaptionFont>{};
}

QCoro::Task<> LibraryStore::saveCustomCaptionFonts(QList<CustomCaptionFont> fonts) {
    return saveText(kCaptionFonts, encodeRecordList(fonts));
}

QString LibraryStore::captionFontsDirectory() const {
    QString folder = PlatformDirectories::current().supportDirectory() + QStringLiteral("/caption_fonts");
    if (!isDefaultProfile()) folder += u'/' + profileId();
    ensurePrivateDirectory(folder);
    return folder;
}

} // namespace zelv
