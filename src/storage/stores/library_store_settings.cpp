// Settings sections: one record each; the proxy settings (with their password) in secure storage.

#include "foundation/files/private_files.h"
#include "foundation/host/platform_directories.h"
#include "storage/stores/library_store_sections.h"

namespace zelv {

using library_store_detail::sections;

// Moves each settings record between callers and its row of the section table, and names the
// folder for caption fonts. A load or save only picks the row; key, codec, storage place and
// fallback come from there. These functions are not coroutines themselves: the frame and a copy of
// the section are handed over during the call, and the returned task owns both. A load gives the
// row's fallback when nothing is stored, and a save replaces the whole record.
QCoro::Task<ProxySettings> LibraryStore::loadProxySettings() {
    return loadSection(sections().proxy);
}
// The codec chooses between writing and deleting: when encode gives no text, the secure entry is
// removed instead of being overwritten.
QCoro::Task<> LibraryStore::saveProxySettings(ProxySettings settings) {
    return saveSection(sections().proxy, std::move(settings));
}

QCoro::Task<DisplaySettings> LibraryStore::loadDisplaySettings() {
    return loadSection(sections().display);
}
QCoro::Task<> LibraryStore::saveDisplaySettings(DisplaySettings settings) {
    return saveSection(sections().display, std::move(settings));
}

QCoro::Task<MetadataSettings> LibraryStore::loadMetadataSettings() {
    return loadSection(sections().metadata);
}
QCoro::Task<> LibraryStore::saveMetadataSettings(MetadataSettings settings) {
    return saveSection(sections().metadata, std::move(settings));
}

QCoro::Task<DownloadSettings> LibraryStore::loadDownloadSettings() {
    return loadSection(sections().download);
}
QCoro::Task<> LibraryStore::saveDownloadSettings(DownloadSettings settings) {
    return saveSection(sections().download, std::move(settings));
}

QCoro::Task<TrackLanguageSettings> LibraryStore::loadTrackLanguageSettings() {
    return loadSection(sections().trackLanguage);
}
QCoro::Task<> LibraryStore::saveTrackLanguageSettings(TrackLanguageSettings settings) {
    return saveSection(sections().trackLanguage, std::move(settings));
}

QCoro::Task<SkipSegmentSettings> LibraryStore::loadSkipSettings() {
    return loadSection(sections().skip);
}
QCoro::Task<> LibraryStore::saveSkipSettings(SkipSegmentSettings settings) {
    return saveSection(sections().skip, std::move(settings));
}

QCoro::Task<CaptionStyleSettings> LibraryStore::loadCaptionStyle() {
    return loadSection(sections().captionStyle);
}
QCoro::Task<> LibraryStore::saveCaptionStyle(CaptionStyleSettings settings) {
    return saveSection(sections().captionStyle, std::move(settings));
}

QCoro::Task<QList<CustomCaptionFont>> LibraryStore::loadCustomCaptionFonts() {
    return loadSection(sections().captionFonts);
}
QCoro::Task<> LibraryStore::saveCustomCaptionFonts(QList<CustomCaptionFont> fonts) {
    return saveSection(sections().captionFonts, std::move(fonts));
}

// Works synchronously and touches the disk although it is const, since each call ensures the
// folder before returning its path.
QString LibraryStore::captionFontsDirectory() const {
    QString folder = PlatformDirectories::current().supportDirectory() + QStringLiteral("/caption_fonts");
    // The default profile uses the base folder itself, others a subfolder: id "p2" gives
    // ".../caption_fonts/p2". The default profile's folder therefore contains those of the other
    // profiles, which matters to code that lists or deletes it recursively.
    if (!isDefaultProfile()) folder += u'/' + profileId();
    ensurePrivateDirectory(folder);
    return folder;
}

} // namespace zelv
