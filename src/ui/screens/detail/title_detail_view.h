#pragma once

// The film page's state: the shown member of the family, the details loaded from the member
// with the richest metadata (a superseded load is dropped), artwork that once shown never goes
// back to nothing, a variant list that does not flicker when the family briefly shrinks, the
// facts, the trailer and Play. It follows only the library values it selects.

#include "foundation/async/liveness.h"
#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "models/media_details.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class RouterPort;

class TitleDetailView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY libraryChanged)
    Q_PROPERTY(bool found READ found NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString factLine READ factLine NOTIFY stateChanged)
    Q_PROPERTY(QStringList genres READ genres NOTIFY stateChanged)
    Q_PROPERTY(QString plot READ plot NOTIFY stateChanged)
    Q_PROPERTY(QString backdropUrl READ backdropUrl NOTIFY stateChanged)
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY stateChanged)
    Q_PROPERTY(bool playEnabled READ playEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool inMyList READ inMyList NOTIFY stateChanged)
    Q_PROPERTY(bool trailerShown READ trailerShown NOTIFY stateChanged)
    Q_PROPERTY(bool detailsPending READ detailsPending NOTIFY stateChanged)
    Q_PROPERTY(QString collectionName READ collectionName NOTIFY stateChanged)
    // The collection tile opens the collection only when the details name its id.
    Q_PROPERTY(bool collectionTappable READ collectionTappable NOTIFY stateChanged)
    // The header's match control: offered while a metadata provider is available; a match runs.
    Q_PROPERTY(bool matchAvailable READ matchAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool matching READ matching NOTIFY stateChanged)
    Q_PROPERTY(bool isSeries READ isSeries NOTIFY stateChanged)
    Q_PROPERTY(int variantCount READ variantCount NOTIFY stateChanged)
    // The languages and best quality over all versions; empty when there is nothing to say.
    Q_PROPERTY(QString availability READ availability NOTIFY stateChanged)
    // [{name, character, imageUrl, initial}].
    Q_PROPERTY(QVariantList cast READ cast NOTIFY stateChanged)
    // The Download button: the task's state for a film, "Download" (a sheet) for a series.
    Q_PROPERTY(QString downloadLabel READ downloadLabel NOTIFY stateChanged)
    Q_PROPERTY(bool downloadEnabled READ downloadEnabled NOTIFY stateChanged)
    // The status button's inputs (downloadStatusButtonModel, labelled).
    Q_PROPERTY(QVariantMap downloadButton READ downloadButton NOTIFY stateChanged)

public:
    static constexpr int kShownGenres = 6;

    explicit TitleDetailView(QObject* parent = nullptr);
    ~TitleDetailView() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);
    void setRouter(RouterPort* router) { m_router = router; }
    void setItem(std::optional<MediaItem> item);

    bool found() const { return m_opened.has_value(); }
    QString title() const;
    QString factLine() const;
    QStringList genres() const;
    QString plot() const;
    QString backdropUrl() const { return m_stickyBackdrop.value_or(QString()); }
    QString posterUrl() const { return m_stickyPoster.value_or(QString()); }
    bool playEnabled() const;
    bool inMyList() const { return m_inMyList; }
    bool trailerShown() const { return m_trailerShown; }
    bool detailsPending() const { return m_detailsPending && !m_details; }
    QString collectionName() const;
    bool collectionTappable() const;
    bool matchAvailable() const { return m_matchAvailable; }
    bool matching() const { return m_matching; }
    bool isSeries() const;
    int variantCount() const { return static_cast<int>(m_shownVariants.size()); }
    QString availability() const;
    QVariantList cast() const;
    QString downloadLabel() const;
    bool downloadEnabled() const;
    QVariantMap downloadButton() const;

    std::optional<MediaItem> shownItem() const;
    const std::optional<MediaDetails>& details() const { return m_details; }
    const QList<MediaItem>& shownVariants() const { return m_shownVariants; }
    // The trailer's address and the item the player would get for it.
    QString trailerUrl() const;
    MediaItem trailerItem() const;

    Q_INVOKABLE void play();
    Q_INVOKABLE void toggleMyList();
    Q_INVOKABLE void openTrailer();
    Q_INVOKABLE void openEpisodes();
    // A film: plays its copy, opens the queue or queues it. A series: the sheet of "Download
    // entire series" and "Choose season / episodes".
    Q_INVOKABLE void download();
    // The sheet asked for by sheetRequested closed: the chosen row, or -1 when dismissed.
    Q_INVOKABLE void sheetClosed(int row);
    // Gathers the film collection's titles of the library into a collection of its own.
    Q_INVOKABLE void openCollection();
    // Searches the provider by the title and asks which hit is this title (matchSheetRequested,
    // answered through sheetClosed); the chosen hit's metadata is applied and loaded again.
    Q_INVOKABLE void matchMetadata();
    Q_INVOKABLE void back();

    // 8 for a TMDB id, 4 for a backdrop, 2 for a plot, 1 for artwork, 1 for the catalogue.
    static int detailsRichness(const MediaItem& item);
    static MediaItem detailsSeed(const MediaItem& opened, const QList<MediaItem>& variants);
    // "1h 30m", "2h 0m", "59m".
    static QString formatDuration(Duration duration);
    // The cast strip's entries; a member without a picture shows the first character of the
    // name ("?" for none).
    static QVariantList castEntries(const QList<CastMember>& cast);
    // The variants to show given a fresh list and the remembered one (which it may update).
    static QList<MediaItem> stableVariants(const QList<MediaItem>& fresh, QList<MediaItem>& remembered);
    // Binds a details load; only the latest bound one may set the details.
    void bindDetails(QCoro::Task<std::optional<MediaDetails>> load);

Q_SIGNALS:
    void libraryChanged();
    void stateChanged();
    // A sheet of rows {title, subtitle}; the answer goes to sheetClosed.
    void sheetRequested(const QString& heading, const QVariantList& rows);
    // The metadata hits as rows {title, subtitle, posterUrl}; the answer goes to sheetClosed.
    void matchSheetRequested(const QVariantList& rows);

private:
    void open();
    QCoro::Task<> seriesDownloadFlow(MediaItem series);
    QCoro::Task<> matchFlow(MediaItem item);
    QCoro::Task<> awaitDetails(QCoro::Task<std::optional<MediaDetails>> load, int binding);
    std::optional<MediaItem> currentItem() const;
    void rebuild();
    void onLibraryNotified();
    size_t selectionHash() const;
    void start(QCoro::Task<> task);
    RouterPort* router() const;

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    RouterPort* m_router = nullptr;
    QMetaObject::Connection m_libraryConnection;

    std::optional<MediaItem> m_opened;
    bool m_started = false;
    std::optional<MediaDetails> m_details;
    bool m_detailsPending = false;
    int m_binding = 0;
    QList<MediaItem> m_rememberedVariants;
    QList<MediaItem> m_shownVariants;
    std::optional<QString> m_stickyBackdrop;
    std::optional<QString> m_stickyPoster;
    bool m_trailerShown = false;
    bool m_inMyList = false;
    bool m_matchAvailable = false;
    bool m_matching = false;
    std::optional<size_t> m_hash;
    std::optional<Promise<int>> m_sheet;

    Liveness m_alive;
    TaskScope m_scope;
};

} // namespace zelv
