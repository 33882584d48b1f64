/*
 * Feeds a title page from three sources: the item it was opened with, the family of variants the
 * library knows for it, and the media details loaded for one of them. The first library to arrive
 * opens the page; from then on rebuild() recomputes the stored state and announces it, while most
 * text facts are worked out in their getters at each read. Library notifications reach rebuild()
 * only when a hash of the selected values has changed. Longer actions run as coroutines in one
 * task scope, and they test a liveness token after each wait before they touch the object. The
 * download and match flows share a single pending sheet answer, which sheetClosed() completes.
 */
#include "ui/screens/detail/title_detail_view.h"

#include "base/json.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/proxy_errors.h"
#include "ingest/rules/vod_family_layout.h"
#include "ingest/rules/vod_grouping.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/enrichment.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/downloads/library_downloads.h"
#include "library/history/history_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/vod/catalog_locale.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "services/app_services/external_browser.h"
#include "ui/screens/detail/detail_downloads.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/download_snack_bar.h"
#include "ui/widgets/download/download_status_presentation.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include <QTextBoundaryFinder>
#include <QVariantMap>

#include <chrono>

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// Unset and whitespace-only text both come out as an empty string, so callers can choose a
// fallback with a plain isEmpty() test.
QString textOf(const std::optional<QString>& s) {
    return s.value_or(QString()).trimmed();
}

} // namespace

// Without a router, or with a route item that is empty or does not parse, m_opened stays unset and
// found() reports false until setItem() supplies a title.
TitleDetailView::TitleDetailView(QObject* parent) : QObject(parent) {
    if (RouterPort* r = RouterPort::current()) {
        const QString json = r->currentItemJson();
        if (const std::optional<JsonDocument> doc = JsonDocument::tryParse(json.toStdString());
            doc && !json.isEmpty())
            m_opened = mediaItemFromRouteExtra(doc->root());
    }
}

TitleDetailView::~TitleDetailView() {
    // The tokens must die before the scope is disposed: a coroutine that resumes from here on then
    // sees a dead token and leaves without using members.
    m_alive.kill();
    m_scope.dispose();
}

// Every coroutine of the page is launched through here, so an exception that a flow does not
// catch, or rethrows as matchFlow() does, ends as a log entry.
void TitleDetailView::start(QCoro::Task<> task) {
    m_scope.start(std::move(task), [](std::exception_ptr e) {
        ZelvLog::w(QStringLiteral("uncaught"),
                   QStringLiteral("title: %1").arg(describeCaughtError(e, l10n().proxyHandshakeFailed())));
    });
}

// A router given through setRouter() wins; otherwise the current one is looked up at each call,
// and callers must handle null.
RouterPort* TitleDetailView::router() const {
    return m_router ? m_router : RouterPort::current();
}

void TitleDetailView::setItem(std::optional<MediaItem> item) {
    // Compared before the move below replaces m_opened. An unset item, or one with the same id, is
    // stored without restarting anything, and before the page has started the new item simply
    // waits for open().
    const bool other = item && (!m_opened || m_opened->id() != item->id());
    m_opened = std::move(item);
    if (other && m_started && m_library) {
        // Another title in the same page: its family, not the bound details, starts again.
        m_rememberedVariants.clear();
        // The remembered variants are cleared first, since stableVariants() would otherwise merge
        // the previous title's family into a short list of the new one.
        start(m_library->vod().families().hydrateVodFamilyFromDb(*m_opened));
        rebuild();
    }
}

LibraryProvider* TitleDetailView::library() const {
    return m_library;
}

PlaybackProvider* TitleDetailView::playback() const {
    return m_playback;
}

void TitleDetailView::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    m_playback = playback;
    // The playback property shares its notify signal with the library property, so this signal
    // covers both.
    Q_EMIT libraryChanged();
}

// The old connection is dropped before the new one is made, so a replaced library can no longer
// trigger rebuilds. A null library is accepted: nothing is connected and the bindings are told to
// read again.
void TitleDetailView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    disconnect(m_libraryConnection);
    m_library = library;
    if (library) {
        m_libraryConnection =
            connect(library, &ChangeNotifier::changed, this, [this] { onLibraryNotified(); });
        // Opening happens once, at the first non-null library; m_started keeps a later library
        // from binding the details a second time.
        if (!m_started) open();
    }
    Q_EMIT libraryChanged();
    Q_EMIT stateChanged();
}

// The weights add up. An item with a TMDB id and a backdrop scores 8 + 4 = 12, while one with only
// a plot and artwork scores 2 + 1 = 3. Backdrop, plot, artwork and catalogue origin together reach
// 8, the same as a TMDB id alone. Ids below 1 count as missing.
int TitleDetailView::detailsRichness(const MediaItem& item) {
    int score = 0;
    if (item.tmdbId() && *item.tmdbId() >= 1) score += 8;
    if (!textOf(item.backdropUrl()).isEmpty()) score += 4;
    if (!textOf(item.plot()).isEmpty()) score += 2;
    if (!textOf(item.artUrl()).isEmpty()) score += 1;
    if (item.origin() == MediaOrigin::customCatalog) score += 1;
    return score;
}

MediaItem TitleDetailView::detailsSeed(const MediaItem& opened, const QList<MediaItem>& variants) {
    MediaItem best = opened;
    int bestScore = detailsRichness(opened);
    for (const MediaItem& v : variants) {
        const int score = detailsRichness(v);
        // The comparison is strict, so the opened item wins a tie, and among equal variants the
        // earlier one does. With the opened item at 3 and variants at 12 and 12, the first variant
        // is taken.
        if (score > bestScore) {
            best = v;
            bestScore = score;
        }
    }
    return best;
}

// Needs m_library to be set, which setLibrary() ensures by assigning it before the call.
void TitleDetailView::open() {
    // Set even when there is no item yet, so that a title arriving later is handled by the restart
    // branch of setItem().
    m_started = true;
    if (!m_opened) return;
    LibraryProvider& lib = *m_library;
    start(lib.vod().families().hydrateVodFamilyFromDb(*m_opened));
    // The seed is picked from the variants known at this moment. It only decides whose details are
    // loaded; the member shown is still resolved by shownItem().
    const MediaItem seed = detailsSeed(*m_opened, lib.vod().families().vodVariantsFor(*m_opened));
    bindDetails(lib.details().cache().loadMediaDetails(seed));
    rebuild();
}

void TitleDetailView::bindDetails(QCoro::Task<std::optional<MediaDetails>> load) {
    // Each load carries its own number. If load 1 is still running when load 2 is bound, m_binding
    // is 2, and load 1 finds 1 != 2 on finishing and changes nothing.
    const int binding = ++m_binding;
    m_detailsPending = true;
    start(awaitDetails(std::move(load), binding));
}

QCoro::Task<> TitleDetailView::awaitDetails(QCoro::Task<std::optional<MediaDetails>> load, int binding) {
    // Taken before the first wait, because after it the view may be gone and m_alive must not be
    // read.
    const LivenessToken alive = m_alive.token();
    std::optional<MediaDetails> details;
    try {
        details = co_await std::move(load);
    } catch (...) {
        if (!alive) co_return;
        ZelvLog::i(QStringLiteral("title"),
                   QStringLiteral("details load failed: %1")
                       .arg(describeCaughtError(std::current_exception(), QString())));
    }
    // A newer binding owns the page; this value is dropped.
    if (!alive || binding != m_binding) co_return;
    // Reached after a failed load too. The local value is then empty, so the pending state ends
    // while details from an earlier load stay on the page.
    m_detailsPending = false;
    if (details) m_details = std::move(details);
    rebuild();
}

// Prefers the library's cached copy of the opened id, which may differ from the item handed over
// by the route; without a library or a cached copy the opened item is used.
std::optional<MediaItem> TitleDetailView::currentItem() const {
    if (!m_opened) return std::nullopt;
    if (m_library)
        if (std::optional<MediaItem> known = m_library->details().cache().itemById(m_opened->id()))
            return known;
    return m_opened;
}

// Goes one step further than currentItem(): the family's resolved variant takes its place, so
// play, download and the facts act on that member. With a library and a current item the result is
// never empty, which rebuild() relies on.
std::optional<MediaItem> TitleDetailView::shownItem() const {
    const std::optional<MediaItem> current = currentItem();
    if (!current || !m_library) return current;
    return m_library->vod().families().resolveVodVariant(*current);
}

QList<MediaItem> TitleDetailView::stableVariants(const QList<MediaItem>& fresh,
                                                 QList<MediaItem>& remembered) {
    // A fresh list of two or more is accepted as it is, and so is any list while fewer than two
    // variants are remembered. Only a drop from several variants to one or none goes on below.
    if (fresh.size() >= 2 || remembered.size() < 2) {
        remembered = fresh;
        return fresh;
    }
    if (fresh.isEmpty()) return remembered;
    // With A and B remembered, a fresh list of just B yields A and the new B, and a fresh list of
    // just C yields A, B, C. The merge works on a copy, so the remembered list stays A and B until
    // a fresh list of at least two replaces it.
    QList<MediaItem> merged = remembered;
    bool replaced = false;
    for (MediaItem& m : merged)
        if (m.id() == fresh.first().id()) {
            m = fresh.first();
            replaced = true;
        }
    if (!replaced) merged.append(fresh.first());
    return merged;
}

void TitleDetailView::rebuild() {
    if (const std::optional<MediaItem> current = currentItem(); current && m_library) {
        LibraryProvider& lib = *m_library;
        // Variants are asked for by the current item, not the resolved one; this call also updates
        // m_rememberedVariants.
        m_shownVariants = stableVariants(lib.vod().families().vodVariantsFor(*current), m_rememberedVariants);
        const std::optional<MediaItem> shown = shownItem();
        // Artwork once shown stays until something else replaces it.
        QString backdrop = m_details ? textOf(m_details->backdropUrl()) : QString();
        if (backdrop.isEmpty()) backdrop = textOf(shown->backdropUrl());
        // Written only when there is something to show, so an empty result leaves the previous
        // picture in place. Details come first, then the shown item; the poster below follows the
        // same rule.
        if (!backdrop.isEmpty()) m_stickyBackdrop = backdrop;
        QString poster = m_details ? textOf(m_details->posterUrl()) : QString();
        if (poster.isEmpty()) poster = textOf(shown->artUrl());
        if (!poster.isEmpty()) m_stickyPoster = poster;
        const bool trailer = m_details ? m_details->hasTrailer() : !textOf(shown->trailerUrl()).isEmpty();
        // The flag is only ever raised, so a later rebuild that finds no trailer does not hide it
        // again.
        if (trailer) m_trailerShown = true;
        m_inMyList = lib.history().isInWatchlist(*current);
        m_matchAvailable = lib.details().enrichment().isMetadataEnricherAvailable();
        // Stored together with the values just read, so the next library notification is measured
        // against what the page now shows.
        m_hash = selectionHash();
    }
    Q_EMIT stateChanged();
}

// Callers must have checked m_library. The hash covers what the page selects from the library:
// catalogue and family revisions, variant count, resolved member, watchlist, download state and
// enricher availability. A new value the page takes from the library has to be added here, or its
// change alone will not cause a rebuild.
size_t TitleDetailView::selectionHash() const {
    LibraryProvider& lib = *m_library;
    const std::optional<MediaItem> current = currentItem();
    const int variants = current ? lib.vod().families().vodVariantCountFor(*current) : 0;
    const MediaItem shown = current ? lib.vod().families().resolveVodVariant(*current) : MediaItem();
    return qHashMulti(0, lib.vod().vodRevision(), lib.vod().families().vodVariantIndexRevision(), variants,
                      shown.id(), current ? lib.history().isInWatchlist(*current) : false,
                      current ? downloadStateHash(lib, shown) : 0,
                      lib.details().enrichment().isMetadataEnricherAvailable());
}

void TitleDetailView::onLibraryNotified() {
    if (!m_library || m_library->isDisposed() || !m_opened) return;
    // m_hash is unset before the first completed rebuild, and an unset optional equals no hash, so
    // the first notification always gets through.
    if (m_hash == selectionHash()) return;
    rebuild();
}

// ---- facts ----

QString TitleDetailView::title() const {
    if (m_details && !m_details->title().trimmed().isEmpty()) return m_details->title();
    const std::optional<MediaItem> shown = shownItem();
    return shown ? VodGrouping::displayTitle(*shown) : QString();
}

QString TitleDetailView::plot() const {
    if (m_details && m_details->plot()) return m_details->plot()->trimmed();
    const std::optional<MediaItem> shown = shownItem();
    return shown ? textOf(shown->plot()) : QString();
}

QStringList TitleDetailView::genres() const {
    const std::optional<MediaItem> shown = shownItem();
    const QStringList all = m_details && !m_details->genres().isEmpty()
                                ? m_details->genres()
                                : (shown ? shown->genres() : QStringList());
    // Takes at most kShownGenres entries from the front: eight genres give the first six, and two
    // give both.
    return all.mid(0, kShownGenres);
}

QString TitleDetailView::formatDuration(Duration duration) {
    // The cast truncates, so 5,459 seconds are 90 minutes and read "1h 30m"; the remaining 59
    // seconds are dropped.
    const int64_t minutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
    if (minutes < 60) return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString TitleDetailView::factLine() const {
    const std::optional<MediaItem> shown = shownItem();
    if (!shown) return {};
    // A view into m_details, null while there are none; each fact below tests it before falling
    // back to the shown item.
    const MediaDetails* d = m_details ? &*m_details : nullptr;
    QStringList parts;
    const std::optional<int64_t> year = d && d->year() ? d->year() : shown->year();
    if (year) parts.append(QString::number(*year));
    const QString rating = d && !textOf(d->contentRating()).isEmpty() ? textOf(d->contentRating())
                                                                      : textOf(shown->contentRating());
    if (!rating.isEmpty()) parts.append(rating);
    const std::optional<double> stars = d && d->rating() ? d->rating() : shown->rating();
    if (stars) parts.append(QStringLiteral("★ ") + QString::number(*stars, 'f', 1));
    // The order is reversed here: the shown item's own length comes before the runtime in the
    // details, whereas the other facts ask the details first.
    const std::optional<Duration> length =
        shown->duration() ? shown->duration() : (d ? d->runtime() : std::nullopt);
    if (length) parts.append(formatDuration(*length));
    const QString studio =
        d && !textOf(d->studio()).isEmpty() ? textOf(d->studio()) : textOf(shown->studio());
    if (!studio.isEmpty()) parts.append(studio);
    if (m_library) {
        const VodFamilyLayout layout = VodGrouping::familyLayout(m_shownVariants, {});
        // The source is named only when the family does not span several sources. Missing facts
        // leave no gap: a year, a rating of 7.28 and 90 minutes join as "2019 · ★ 7.3 · 1h 30m".
        if (!layout.hasMultipleSources()) parts.append(m_library->sources().sourceLabelFor(*shown));
    }
    return parts.join(QStringLiteral(" · "));
}

QString TitleDetailView::availability() const {
    return VodGrouping::familyLayout(m_shownVariants, {})
        .availabilityLabel({uiLocalization().languageCode()});
}

QVariantList TitleDetailView::cast() const {
    return m_details ? castEntries(m_details->cast()) : QVariantList();
}

QVariantList TitleDetailView::castEntries(const QList<CastMember>& cast) {
    QVariantList out;
    for (const CastMember& m : cast) {
        const QString name = m.name().trimmed();
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
        // Cutting at a grapheme boundary keeps a letter whole when it takes several code units: an
        // "e" followed by a combining accent ends at 2, not 1. For an empty name the value is not
        // used.
        const qsizetype end = graphemes.toNextBoundary();
        out.append(
            QVariantMap{{QStringLiteral("name"), m.name()},
                        {QStringLiteral("character"), textOf(m.character())},
                        {QStringLiteral("imageUrl"), textOf(m.profileUrl())},
                        {QStringLiteral("initial"), name.isEmpty() ? QStringLiteral("?") : name.left(end)}});
    }
    return out;
}

QString TitleDetailView::collectionName() const {
    return m_details ? textOf(m_details->collectionName()) : QString();
}

bool TitleDetailView::collectionTappable() const {
    // The order matters: a non-empty name proves that m_details is set, so the dereference after
    // it is valid.
    return !collectionName().isEmpty() && m_details->collectionId().has_value();
}

bool TitleDetailView::isSeries() const {
    const std::optional<MediaItem> shown = shownItem();
    return shown && shown->kind() == MediaKind::series;
}

bool TitleDetailView::playEnabled() const {
    return shownItem().has_value() && !isSeries();
}

// ---- actions ----

void TitleDetailView::play() {
    const std::optional<MediaItem> shown = shownItem();
    // Repeated here although playEnabled() says the same, because QML can invoke the method
    // whatever state its button is in.
    if (!shown || isSeries()) return;
    if (RouterPort* r = router()) r->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(*shown));
}

void TitleDetailView::openEpisodes() {
    const std::optional<MediaItem> shown = shownItem();
    if (shown && isSeries())
        if (RouterPort* r = router())
            r->push(QStringLiteral("/series"), MediaItemNavigation::extraOf(*shown));
}

QString TitleDetailView::downloadLabel() const {
    const std::optional<MediaItem> shown = shownItem();
    if (!shown || !m_library || isSeries()) return l10n().download();
    return downloadButtonLabel(*m_library, *shown);
}

QVariantMap TitleDetailView::downloadButton() const {
    const std::optional<MediaItem> shown = shownItem();
    if (!shown || !m_library) return downloadStatusButtonModel(std::nullopt, QString(), l10n(), true);
    // A series queues its episodes: it has no task of its own.
    const std::optional<DownloadTask> task =
        isSeries() ? std::nullopt : m_library->downloads().downloadTaskFor(*shown);
    return downloadStatusButtonModel(task, shown->id(), l10n(), true);
}

bool TitleDetailView::downloadEnabled() const {
    const std::optional<MediaItem> shown = shownItem();
    if (!shown || !m_library) return false;
    // A series can be downloaded whenever it is shown, since the tap only opens a sheet; a film
    // depends on the state of its own download.
    return isSeries() || downloadButtonEnabled(*m_library, *shown);
}

void TitleDetailView::download() {
    const std::optional<MediaItem> shown = shownItem();
    if (!shown || !m_library) return;
    if (isSeries()) {
        start(seriesDownloadFlow(*shown));
        return;
    }
    // A film of several editions asks which one in the window's picker, as everywhere else.
    start(downloadWithFeedback(m_library, m_alive.token(), router(), *shown));
}

// The series is taken by value, so the coroutine frame owns it across the waits, even if the page
// moves to another title.
QCoro::Task<> TitleDetailView::seriesDownloadFlow(MediaItem series) {
    const LivenessToken alive = m_alive.token();
    // There is one slot for a pending answer. A flow still waiting on an older sheet receives -1
    // and ends as if dismissed, instead of waiting forever once its promise is replaced.
    if (m_sheet) m_sheet->complete(-1);
    Promise<int> answer;
    // The promise has to be in place before the signal goes out, because a handler may answer
    // through sheetClosed() at once.
    m_sheet = answer;
    Q_EMIT sheetRequested(
        QString(), QVariantList{QVariantMap{{QStringLiteral("title"), l10n().downloadEntireSeries()},
                                            {QStringLiteral("subtitle"), l10n().queueEveryEpisodeOffline()}},
                                QVariantMap{{QStringLiteral("title"), l10n().chooseSeasonEpisodes()}}});
    const int row = co_await answer;
    if (!alive || !m_library) co_return;
    // Rows follow the order sent above: 0 queues the whole series, 1 opens the episodes, and
    // anything else, including -1 for a dismissed sheet, ends the flow.
    if (row == 1) {
        openEpisodes();
        co_return;
    }
    if (row != 0) co_return;
    // The flow keeps to the library it began with, even if setLibrary() swaps m_library during the
    // load, and the guarded pointer turns null if that library is destroyed.
    const QPointer<LibraryProvider> lib = m_library;
    std::optional<SeriesInfo> info;
    try {
        info = co_await lib->details().series().loadSeriesInfo(series);
    } catch (const std::exception& e) {
        ZelvLog::w(QStringLiteral("downloads"), u"series not loaded for its download: " + errorText(e));
    }
    if (!alive || !lib) co_return;
    // A failed load and a load without a result both end here, with the message for zero queued
    // downloads.
    if (!info) {
        showDownloadSnackBar(queuedDownloadsMessage(l10n(), 0), false);
        co_return;
    }
    co_await enqueueDownloadsWithFeedback(alive, lib->downloads().enqueueDownloadEntireSeries(series, *info));
}

void TitleDetailView::sheetClosed(int row) {
    if (!m_sheet) return;
    // The promise is taken out and the slot cleared before completion, since the resumed flow may
    // open another sheet and clearing afterwards would lose it. A second call for the same sheet
    // finds the slot empty and does nothing.
    Promise<int> answer = *m_sheet;
    m_sheet.reset();
    answer.complete(row);
}

void TitleDetailView::toggleMyList() {
    const std::optional<MediaItem> shown = shownItem();
    if (!shown || !m_library) return;
    const LivenessToken alive = m_alive.token();
    // The lambda captures nothing and gets all it needs as parameters: those are kept in the
    // coroutine frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    start([](QPointer<LibraryProvider> lib, MediaItem item, LivenessToken alive,
             TitleDetailView* self) -> QCoro::Task<> {
        co_await lib->history().toggleWatchlist(std::move(item));
        if (alive) self->rebuild();
    }(m_library, *shown, alive, this));
}

// A YouTube trailer from the details comes before the shown item's own address; the result is
// empty when neither exists.
QString TitleDetailView::trailerUrl() const {
    if (m_details)
        if (const std::optional<QString> url = m_details->youtubeTrailerUrl(); !textOf(url).isEmpty())
            return textOf(url);
    const std::optional<MediaItem> shown = shownItem();
    return shown ? textOf(shown->trailerUrl()) : QString();
}

MediaItem TitleDetailView::trailerItem() const {
    const std::optional<MediaItem> shown = shownItem();
    const QString id =
        m_details && !m_details->id().isEmpty() ? m_details->id() : (shown ? shown->id() : QString());
    // Tried in order: backdrop from the details, poster from the details, artwork of the shown
    // item. If all are blank, the thumbnail is left unset rather than set to an empty string.
    QString thumb = m_details ? textOf(m_details->backdropUrl()) : QString();
    if (thumb.isEmpty() && m_details) thumb = textOf(m_details->posterUrl());
    if (thumb.isEmpty() && shown) thumb = textOf(shown->artUrl());
    return MediaItem({.id = QStringLiteral("trailer-") + id,
                      .title = l10n().trailerNamed(title()),
                      .playUrl = trailerUrl(),
                      .kind = MediaKind::network,
                      .origin = MediaOrigin::url,
                      .thumbnailUrl = thumb.isEmpty() ? std::nullopt : std::optional<QString>(thumb)});
}

void TitleDetailView::openTrailer() {
    const QString url = trailerUrl();
    if (url.isEmpty()) return;
    // Only web addresses leave the program; anything else goes through the player's own check.
    if (ExternalBrowser::open(url)) return;
    if (RouterPort* r = router())
        r->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(trailerItem()));
}

void TitleDetailView::openCollection() {
    const std::optional<MediaItem> shown = shownItem();
    // collectionTappable() guarantees both the details and the collection id that are dereferenced
    // below.
    if (!shown || !m_library || !collectionTappable()) return;
    start(m_library->details().enrichment().ensureTmdbCollection(*m_details->collectionId(), collectionName(),
                                                                 shown->id()));
}

void TitleDetailView::matchMetadata() {
    const std::optional<MediaItem> current = currentItem();
    // m_matching admits one match at a time; matchFlow() raises it before its first wait.
    if (!current || !m_library || m_matching) return;
    start(matchFlow(*current));
}

QCoro::Task<> TitleDetailView::matchFlow(MediaItem item) {
    const LivenessToken alive = m_alive.token();
    const QPointer<LibraryProvider> lib = m_library;
    m_matching = true;
    Q_EMIT stateChanged();
    // A failure ends the match and goes on to the log, without a message.
    const auto finish = [this, &alive] {
        if (!alive) return;
        m_matching = false;
        Q_EMIT stateChanged();
    };
    QList<MetadataSearchHit> hits;
    try {
        hits = co_await lib->details().enrichment().searchMetadata(item.title());
    } catch (...) {
        finish();
        throw;
    }
    if (!alive || !lib) co_return;
    if (hits.isEmpty()) {
        AppMessenger::instance().showMessage(l10n().noMetadataMatches());
        finish();
        co_return;
    }
    QVariantList rows;
    for (const MetadataSearchHit& hit : hits) {
        QString subtitle = hit.type;
        if (hit.year) subtitle += QStringLiteral(" · ") + QString::number(*hit.year);
        // One row per hit in the same order, so the row number that comes back is an index into
        // hits.
        rows.append(QVariantMap{{QStringLiteral("title"), hit.title},
                                {QStringLiteral("subtitle"), subtitle},
                                {QStringLiteral("posterUrl"), textOf(hit.posterUrl)}});
    }
    if (m_sheet) m_sheet->complete(-1);
    Promise<int> answer;
    m_sheet = answer;
    Q_EMIT matchSheetRequested(rows);
    const int row = co_await answer;
    if (!alive || !lib) co_return;
    // With three hits, rows 0 to 2 are valid; -1 from a dismissed or replaced sheet ends the match
    // without applying anything.
    if (row < 0 || row >= hits.size()) {
        finish();
        co_return;
    }
    const MetadataSearchHit& hit = hits.at(row);
    try {
        co_await lib->details().enrichment().applyMetadataMatch(item, hit.externalId, hit.type);
    } catch (...) {
        finish();
        throw;
    }
    if (!alive || !lib) co_return;
    // Binding a new load also outdates any load still running, so details requested before the
    // match cannot overwrite the matched ones.
    bindDetails(lib->details().cache().loadMediaDetails(item, true));
    // Lowered before rebuild(), whose stateChanged then announces the end of the match as well.
    m_matching = false;
    rebuild();
}

void TitleDetailView::back() {
    if (RouterPort* r = router(); r && r->canPop()) r->pop();
}

} // namespace zelv
