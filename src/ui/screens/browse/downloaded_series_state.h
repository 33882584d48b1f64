#pragma once

// "/downloaded-series": one cell per series with offline episodes (the cell counts them), each
// opening its series page; the offline copy rows' texts and removal (OfflineLibraryTile).

#include "ui/models/browse_cell_model.h"
#include "ui/screens/browse/library_page_state.h"

#include <memory>

namespace zelv {

class AppLocalizations;

class DownloadedSeriesState : public zelv::LibraryPageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelv::BrowseCellModel* series READ series CONSTANT)
    Q_PROPERTY(bool portrait READ portrait NOTIFY listChanged)

public:
    explicit DownloadedSeriesState(QObject* parent = nullptr);
    ~DownloadedSeriesState() override;

    BrowseCellModel* series() const { return m_series.get(); }
    bool portrait() const { return m_portrait; }
    Q_INVOKABLE void open(int row);

Q_SIGNALS:
    void listChanged();

private:
    void refresh() override;

    std::unique_ptr<BrowseCellModel> m_series;
    bool m_portrait = true;
};

// What an offline copy row shows and does: its detail line, its art, play and delete.
class OfflineCopies : public zelv::LibraryPageState {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit OfflineCopies(QObject* parent = nullptr) : LibraryPageState(parent) {}

    // "S01E02 · subtitle · date · Downloaded" (each part only when it applies; the date not
    // when the subtitle holds it; "Imported" for a file the user imported).
    static QString detailLine(const AppLocalizations& l10n, const MediaItem& item);
    // The poster, else the thumbnail, else the backdrop; empty when none is set.
    static QString artUrl(const MediaItem& item);

    Q_INVOKABLE QString title(zelv::MediaItemListModel* model, int row) const;
    Q_INVOKABLE QString detail(zelv::MediaItemListModel* model, int row) const;
    Q_INVOKABLE QString art(zelv::MediaItemListModel* model, int row) const;
    Q_INVOKABLE void play(zelv::MediaItemListModel* model, int row);
    Q_INVOKABLE void remove(zelv::MediaItemListModel* model, int row);

private:
    void refresh() override {}
};

} // namespace zelv
