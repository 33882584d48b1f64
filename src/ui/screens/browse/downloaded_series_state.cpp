/*
 * Backs two things: the page with one cell per series that has offline episodes, and the text,
 * art, play and delete of single offline copies. The page's refresh rebuilds its cells from the
 * library's downloads and takes the cover shape from the display settings. OfflineCopies holds no
 * list of its own; QML hands it a model and a row with each call, and the item is looked up there
 * anew.
 */
#include "ui/screens/browse/downloaded_series_state.h"

#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

namespace {

QString trimmedOf(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

} // namespace

DownloadedSeriesState::DownloadedSeriesState(QObject* parent)
    : LibraryPageState(parent), m_series(std::make_unique<BrowseCellModel>()) {}

DownloadedSeriesState::~DownloadedSeriesState() = default;

void DownloadedSeriesState::refresh() {
    m_series->setLibrary(m_library);
    // Without a library the cells are cleared and the last cover shape stays.
    if (!m_library) {
        m_series->showCells({}, m_portrait);
        return;
    }
    const AppLocalizations& l10n = uiLocalization().catalogue();
    LibraryDownloads& downloads = m_library->downloads();
    QList<BrowseCellModel::Cell> cells;
    for (const MediaItem& shell : downloads.downloadedSeriesItems())
        cells.append({shell, l10n.nAvailableOffline(downloads.downloadedEpisodesForSeries(shell).size())});
    const bool portrait = m_library->displaySettings().moviesCoverGridPortrait();
    const bool changed = portrait != m_portrait;
    // Stored before the signal, since QML reads portrait again when listChanged fires. The signal
    // serves portrait alone here, so it is sent only when the shape changes.
    m_portrait = portrait;
    m_series->showCells(std::move(cells), portrait);
    if (changed) Q_EMIT listChanged();
}

void DownloadedSeriesState::open(int row) {
    if (const MediaItem* item = m_series->itemAt(row)) push(QStringLiteral("/series"), *item);
}

QString OfflineCopies::detailLine(const AppLocalizations& l10n, const MediaItem& item) {
    QStringList parts;
    // Both numbers are needed. Each is padded to two digits, so season 1, episode 12 gives S01E12,
    // and episode 104 stays E104.
    if (item.seasonNumber() && item.episodeNumber())
        parts << QStringLiteral("S%1E%2")
                     .arg(*item.seasonNumber(), 2, 10, QChar(u'0'))
                     .arg(*item.episodeNumber(), 2, 10, QChar(u'0'));
    const QString subtitle = trimmedOf(item.subtitle());
    if (!subtitle.isEmpty()) parts << subtitle;
    const QString date = trimmedOf(item.releaseDate());
    if (!date.isEmpty() && !subtitle.contains(date)) parts << date;
    parts << (item.origin() == MediaOrigin::localFile ? QStringLiteral("Imported") : l10n.downloaded());
    return parts.join(QStringLiteral(" · "));
}

QString OfflineCopies::artUrl(const MediaItem& item) {
    // The loop takes pointers so that no optional string is copied; the first one set wins.
    for (const std::optional<QString>* url : {&item.posterUrl(), &item.thumbnailUrl(), &item.backdropUrl()})
        if (*url) return **url;
    return {};
}

// A null model or a row without an item gives an empty text, here and in detail and art.
QString OfflineCopies::title(MediaItemListModel* model, int row) const {
    const MediaItem* item = model ? model->itemAt(row) : nullptr;
    return item ? item->title() : QString();
}

QString OfflineCopies::detail(MediaItemListModel* model, int row) const {
    const MediaItem* item = model ? model->itemAt(row) : nullptr;
    return item ? detailLine(uiLocalization().catalogue(), *item) : QString();
}

QString OfflineCopies::art(MediaItemListModel* model, int row) const {
    const MediaItem* item = model ? model->itemAt(row) : nullptr;
    return item ? artUrl(*item) : QString();
}

void OfflineCopies::play(MediaItemListModel* model, int row) {
    if (const MediaItem* item = model ? model->itemAt(row) : nullptr) push(QStringLiteral("/player"), *item);
}

void OfflineCopies::remove(MediaItemListModel* model, int row) {
    const MediaItem* item = model ? model->itemAt(row) : nullptr;
    // m_library is checked as well because the removal goes through its downloads, unlike play,
    // which only pushes a page.
    if (!item || !m_library) return;
    run(m_library->downloads().removeOfflineLibraryItem(*item), QStringLiteral("remove offline copy"));
}

} // namespace zelv
