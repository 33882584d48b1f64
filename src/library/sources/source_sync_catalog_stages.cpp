// The custom catalogue and media-server stages of the source sync.
//
// A media-server library whose first page fails to load fails the sync: a failed page is never
// taken for an empty library, so the source keeps the titles it has. The live outcome travels
// in the stage result, so two syncs running at once never read each other's.

#include "library/sources/source_sync_theme.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "ingest/m3u/local_source_path.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "services/catalogs/catalog_client_gate.h"

#include <QUrl>

namespace zelv {

namespace {

// The source with this id gives up its stored name to the catalogue's title, whatever that stored
// name is; see preferredCustomCatalogName.
const QString kDemoSourceId = QStringLiteral("demo-open-movies");
// Compared as plain text with a source's trimmed name, so a source called this counts as one that
// nobody has named yet.
const QString kDefaultCatalogName = QStringLiteral("Custom catalog");

// Status texts take their numbers as strings. QString::number ignores the locale, so 12000 becomes
// "12000" with no group separator.
QString n(int64_t v) {
    return QString::number(v);
}

// Series count along with films; a live channel does not, so it gets no fallback group in
// takeCustomCatalogVodToSqlite.
bool isOnDemand(const MediaItem& item) {
    return item.kind() == MediaKind::vod || item.kind() == MediaKind::series;
}

// The outcome of one library's request. Test page to tell success from failure, not error: an
// exception may carry an empty message.
struct FirstPage {
    std::optional<MediaServerPage> page{};
    QString error{};
};

// Never throws: each library's outcome is looked at once all pages are in.
QCoro::Task<FirstPage> firstPageOf(MediaServerClient* client, IptvSource source, MediaServerSession session,
                                   QString libraryId) {
    FirstPage out;
    try {
        // The arguments were taken by value and live in the coroutine's frame, so they can be
        // moved on and do not depend on the caller's loop variables.
        out.page = co_await client->browse(std::move(source), std::move(session), std::move(libraryId),
                                           SourceSyncTheme::kMediaServerFirstPage, 0);
    } catch (const ZelvError& e) {
        out.error = e.message();
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    } catch (...) {
        out.error = QStringLiteral("unknown error");
    }
    co_return out;
}

// The access token as an add stores it: trimmed, none when blank.
std::optional<QString> blankAbsentToken(const IptvSource& source) {
    // A token of " abc " gives "abc", and one of blanks alone gives none, so a source with a blank
    // token equals a source without any in the comparison of readCustomCatalog.
    const std::optional<QString>& token = source.password();
    if (!token || token->trimmed().isEmpty()) return std::nullopt;
    return token->trimmed();
}

} // namespace

// ---- helpers of the catalogue stage ----

MediaItem SourceSyncTheme::withMediaServerLibraryGroup(const MediaItem& item, const QString& libraryTitle) {
    // A library with a blank title has no name to give, so the item goes back unchanged.
    const QString title = libraryTitle.trimmed();
    if (title.isEmpty()) return item;
    // A season number, an episode number or a non-blank series id makes an item an episode. The
    // series entry itself is left out first, as it may carry such fields too.
    const bool episode =
        item.kind() != MediaKind::series && (item.seasonNumber() || item.episodeNumber() ||
                                             (item.seriesId() && !item.seriesId()->trimmed().isEmpty()));
    // An episode keeps the group it came with; films, series and episodes without a group take the
    // library's title, which replaces a film's or series' own group.
    if (episode && item.group() && !item.group()->isEmpty()) return item;
    return item.copyWith({.group = title});
}

CatalogClientProfile SourceSyncTheme::catalogClientProfile() {
    return m_lib.customCatalogClient().profileForDevice(m_lib.currentAppVersion());
}

// None for a source that is not custom, and whatever authHeaders makes of the token otherwise.
// Both callers here turn none into empty headers, so the request still goes out.
std::optional<HttpHeaders> SourceSyncTheme::customCatalogHeaders(const IptvSource& source) const {
    if (source.type() != IptvSourceType::custom) return std::nullopt;
    return CustomCatalogClient::authHeaders(source.password());
}

std::optional<QString> SourceSyncTheme::catalogLocaleParam() const {
    return m_lib.vod().locale().catalogLocaleParam();
}

// The name the source should take from the catalogue, or none to keep the present one. The choices
// in order are the catalogue's title, a fixed name for a packaged catalogue, then the host of the
// location.
std::optional<QString> SourceSyncTheme::preferredCustomCatalogName(const std::optional<QString>& title,
                                                                   const IptvSource& source) {
    const QString current = source.name().trimmed();
    // A name the user chose is kept. Only a blank name, the default name or the demo source lets
    // the catalogue rename it.
    if (current != kDefaultCatalogName && !current.isEmpty() && source.id() != kDemoSourceId)
        return std::nullopt;
    if (title && !title->trimmed().isEmpty()) return title->trimmed();
    const QString location = source.playlistUrl().value_or(QString()).trimmed();
    if (isAssetCatalogUrl(location)) return QStringLiteral("Demo — open media");
    const QString host = QUrl(location).host().trimmed();
    // A local path has no host, so without a title such a source keeps its name, even a blank one.
    if (host.isEmpty()) return std::nullopt;
    return host;
}

// ---- custom catalogue stage ----

// What the custom catalogue stage's steps share.
struct SourceSyncTheme::CatalogStage {
    QString id{};
    QString location{};
    // At most one of local and packaged is true, as packaged is set only when local is not. Both
    // false means the document is fetched from a server.
    bool local = false;
    bool packaged = false;
    // The texts of the language the stage started in.
    const AppLocalizations* l10n = nullptr;
    // Taken apart as the stage goes on: saving moves the plan out and the offloaded merge moves
    // the details out, so a later step must not expect either to be there still.
    CustomCatalogParseResult parsed{};
    std::optional<QString> epgUrl{};
    // The group for on-demand titles that have none: the catalogue's title, or else the source's
    // name.
    QString fallbackGroup{};
    QString version{};
    QString announced{};
    // Negative means that no plan has been saved. The stage reads it near its end to decide
    // whether the titles in items still have to go to the store.
    int64_t vodCount = -1;
    QList<MediaItem> items{};
};

// Runs the steps in order: read, check for an empty document, take the facts, save the plan, then
// seed or take the entries. None as the result means the stage was stopped, by disposal or by a
// refused yield; a failed read or an empty document is thrown instead.
QCoro::Task<std::optional<SourceSyncStageResult>>
SourceSyncTheme::syncCustomCatalogStage(std::shared_ptr<SourceSyncRun> run) {
    // Checked again after a suspension, since the library may be gone by then. The token is tested
    // before m_lib is touched, because the short-circuit keeps isDisposed from being called on a
    // dead object.
    LivenessToken alive = m_lib.livenessToken();
    // Shared, so that each step's coroutine holds the stage for as long as it runs.
    auto stage = std::make_shared<CatalogStage>();
    stage->id = run->working.id();
    stage->location = run->working.playlistUrl().value_or(QString()).trimmed();
    if (stage->location.isEmpty()) throw ZelvError(QStringLiteral("Custom catalog URL is missing"));
    stage->local = LocalSourcePath::tryLocalFilePath(stage->location).has_value();
    stage->packaged = !stage->local && isAssetCatalogUrl(stage->location);
    stage->l10n = &m_lib.uiL10n();

    if (!co_await readCustomCatalog(run, stage)) co_return std::nullopt;
    // A document without entries is no reason to wipe what the source shows (a server answering
    // a stub): the sync fails and the rows stay.
    const auto hasRows = [&](const IptvSource& source) {
        // Titles may be known by the source's own counts, by the store or only by the catalogue in
        // memory, so the three are asked in turn. The scan of the catalogue comes last because it
        // walks every item.
        if (source.vodCount() > 0 || source.channelCount() > 0 ||
            m_lib.vod().vodDbSourceIds().contains(source.id()))
            return true;
        for (const MediaItem& m : m_lib.catalog())
            if (m.sourceId() == source.id()) return true;
        return false;
    };
    // A query API may rightly answer without entries, as its titles come from browsing, so it is
    // let through. So is a document whose rows are all in the plan, and a source that has nothing
    // to lose.
    if (const CustomCatalogParseResult& p = stage->parsed;
        !p.isQueryApi() && p.entries.isEmpty() && !p.hasPlanRows() && hasRows(run->working))
        throw ZelvError(QStringLiteral("Custom catalog has no entries"));
    run->phase = QStringLiteral("custom-apply");
    // Gives the interface a turn before the rows are applied. A refusal ends the stage before the
    // working copy or the store has been changed.
    if (!co_await m_lib.yieldSoftSyncToShell(run->blockUi, run->idleGeneration, run->reason))
        co_return std::nullopt;
    if (!alive || m_lib.isDisposed()) co_return std::nullopt;

    // Has to come before the plan is saved: it sets the fallback group stamped on the plan's rows,
    // and the version and count that the seeding status shows.
    takeCustomCatalogFacts(*run, *stage);
    // Decided before the plan's rows go to the store, which takes them.
    const CustomCatalogParseResult& parsed = stage->parsed;
    // Browsing for a first page makes sense only for a remote query API that sent neither entries
    // nor plan rows.
    const bool seedFromBrowse = parsed.isQueryApi() && parsed.entries.isEmpty() && !parsed.hasPlanRows() &&
                                !stage->packaged && !stage->local;
    if (!co_await saveCustomCatalogVodPlan(run, stage)) co_return std::nullopt;
    if (seedFromBrowse) {
        if (!co_await seedCustomCatalogFromBrowse(run, stage)) co_return std::nullopt;
    } else {
        // A large catalogue's details are merged into the cache on a worker.
        if (!stage->parsed.details.isEmpty()) {
            // The exchange leaves the details empty, so takeCustomCatalogEntries finds nothing to
            // merge and does not repeat the work on the loop.
            co_await m_lib.details().cache().mergeCatalogDetailsOffLoop(
                std::exchange(stage->parsed.details, {}));
            if (!alive || m_lib.isDisposed()) co_return std::nullopt;
            m_lib.schedulePersist(PersistTarget::detailsCache);
        }
        takeCustomCatalogEntries(*stage);
    }
    // With a saved plan the count is zero or more and the items stay in the result as they are.
    // Otherwise the on-demand titles among them are offered to the store now.
    if (stage->vodCount < 0) {
        if (!co_await takeCustomCatalogVodToSqlite(stage)) co_return std::nullopt;
    }

    SourceSyncStageResult result;
    result.items = std::move(stage->items);
    result.vodCount = stage->vodCount;
    result.epgUrl = stage->epgUrl;
    co_return result;
}

// Fills stage->parsed from one of four places: the document read before the add, the package, a
// local file or the server. False means the library went away meanwhile; a read that fails throws
// through to the stage.
QCoro::Task<bool> SourceSyncTheme::readCustomCatalog(std::shared_ptr<SourceSyncRun> run,
                                                     std::shared_ptr<CatalogStage> stage) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = stage->id;
    const QString location = stage->location;
    const AppLocalizations& l10n = *stage->l10n;
    m_lib.setSourceSyncStatus(id, stage->local      ? l10n.sourceSyncReadingCustomCatalog()
                                  : stage->packaged ? l10n.sourceSyncLoadingDemoCatalog()
                                                    : l10n.sourceSyncFetchingCustomCatalog());
    // A blocking sync shows the status by notifying the listeners at once; a background one only
    // lets the event loop turn, which is a suspension and so needs the check after it.
    if (run->blockUi) {
        m_lib.notifyListeners();
    } else {
        co_await pumpUi();
        if (!alive || m_lib.isDisposed()) co_return false;
    }

    run->phase = QStringLiteral("custom-profile");
    const CatalogClientProfile profile = catalogClientProfile();
    // Set on the client as well as passed to the read below, because the later browse for a seed
    // page passes no profile of its own.
    m_lib.customCatalogClient().profile = profile;
    const std::optional<QString> appVersion = profile.appVersion;

    // The slot is emptied whether or not the document fits, so one read serves at most one sync
    // and the next sync reads afresh.
    std::optional<CatalogReadBeforeAdd> readOnAdd = std::exchange(m_readBeforeAdd, std::nullopt);
    // The document is used only if id, location and token all agree. A source edited between the
    // read and the sync, for instance with another token, might get a different answer from the
    // server.
    if (readOnAdd && (readOnAdd->sourceId != id || readOnAdd->location != location ||
                      readOnAdd->token != blankAbsentToken(run->working)))
        readOnAdd.reset();
    if (readOnAdd) {
        // The phase is named as if the read had happened here, so a reused document goes through
        // the same phases as a fresh one.
        run->phase = stage->local ? QStringLiteral("custom-local") : QStringLiteral("custom-fetch");
        stage->parsed = std::move(readOnAdd->parsed);
    } else if (stage->packaged) {
        run->phase = QStringLiteral("custom-asset");
        stage->parsed = co_await parseAssetCatalog(location, appVersion, profile, id);
    } else if (stage->local) {
        run->phase = QStringLiteral("custom-local");
        stage->parsed = co_await parseLocalCatalog(location, appVersion, profile, id);
    } else {
        run->phase = QStringLiteral("custom-fetch");
        stage->parsed = co_await m_lib.customCatalogClient().fetchRoot(
            location, appVersion, customCatalogHeaders(run->working).value_or(HttpHeaders{}), profile, id);
    }
    if (!alive || m_lib.isDisposed()) co_return false;
    co_return true;
}

// Reads a catalogue ahead of its source being added and leaves it in m_readBeforeAdd, where
// readCustomCatalog picks it up instead of reading again. The parameters are taken by value
// because they must outlive the suspensions.
QCoro::Task<> SourceSyncTheme::readCustomCatalogBeforeAdd(QString sourceId, QString location,
                                                          std::optional<QString> token) {
    // Cleared before anything can return or throw, so a document from an earlier attempt is not
    // left behind for this one.
    m_readBeforeAdd.reset();
    location = location.trimmed();
    // A packaged catalogue is not read ahead; the sync loads it itself.
    if (location.isEmpty() || isAssetCatalogUrl(location)) co_return;
    LivenessToken alive = m_lib.livenessToken();
    const CatalogClientProfile profile = catalogClientProfile();
    m_lib.customCatalogClient().profile = profile;
    const bool local = LocalSourcePath::tryLocalFilePath(location).has_value();
    CustomCatalogParseResult parsed;
    try {
        if (local) {
            parsed = co_await parseLocalCatalog(location, profile.appVersion, profile, sourceId);
        } else {
            // Built from the token directly, as customCatalogHeaders would need a source to take
            // it from.
            HttpHeaders headers;
            if (std::optional<HttpHeaders> auth = CustomCatalogClient::authHeaders(token)) headers = *auth;
            parsed = co_await m_lib.customCatalogClient().fetchRoot(location, profile.appVersion, headers,
                                                                    profile, sourceId);
        }
    } catch (const CatalogMinVersionException&) {
        // This exception and the unsupported one below reach the caller, so that the add can react
        // to them. Their handlers must stay ahead of the general one, which would swallow them.
        throw;
    } catch (const CatalogUnsupportedException&) {
        throw;
    } catch (const std::exception& e) {
        logW(u"source",
             u"catalog read before add failed source=" + sourceId + u" err=" + QString::fromUtf8(e.what()));
        // Other failures only leave the slot empty, so the sync makes its own attempt and reports
        // its own error.
        co_return;
    }
    if (!alive || m_lib.isDisposed()) co_return;
    m_readBeforeAdd =
        CatalogReadBeforeAdd{std::move(sourceId), std::move(location), token, std::move(parsed)};
}

// The working copy takes the catalogue's facts.
void SourceSyncTheme::takeCustomCatalogFacts(SourceSyncRun& run, CatalogStage& stage) {
    const CustomCatalogParseResult& parsed = stage.parsed;
    // The source is changed by editing a copy of its fields and building a new one from them, so
    // the working copy is replaced in one step.
    IptvSource::Fields f = run.working.fields();
    bool renamed = false;
    // An equal name is no rename, which keeps noteSyncableChange from being called on every sync.
    if (const std::optional<QString> name = preferredCustomCatalogName(parsed.name, run.working);
        name && *name != f.name) {
        f.name = *name;
        renamed = true;
    }
    // Version, capabilities and item count are overwritten even when the catalogue gives none, so
    // old values do not linger. The vastUrl below differs: a missing or blank one leaves the
    // stored one in place.
    f.catalogVersion = parsed.version;
    f.catalogCapabilities = parsed.capabilities;
    f.catalogItemCount = parsed.itemCount;
    if (parsed.vastUrl && !parsed.vastUrl->trimmed().isEmpty()) f.vastUrl = parsed.vastUrl->trimmed();
    run.working = IptvSource(f);

    // The source's own guide address is the starting value. The catalogue's replaces it only if
    // the source is not tied to a guide source and the address can be resolved against the
    // location.
    stage.epgUrl = run.working.epgUrl();
    if (!run.working.epgSourceId()) {
        if (std::optional<QString> resolved = resolveCatalogEpgUrl(parsed.epgUrl, stage.location))
            stage.epgUrl = resolved;
    }
    if (renamed) m_lib.noteSyncableChange();

    // Read after the working copy was rebuilt, so the name used here is already the new one if the
    // source was renamed.
    stage.fallbackGroup = parsed.name && !parsed.name->trimmed().isEmpty() ? parsed.name->trimmed()
                                                                           : run.working.name().trimmed();
    stage.version = n(parsed.version);
    // The announced count as digits, or a word for a remote catalogue when the document states no
    // count.
    stage.announced = parsed.itemCount ? n(*parsed.itemCount) : stage.l10n->sourceSyncRemote();
}

// Saves the parsed plan and sets stage->vodCount; without a plan to save, the count stays at -1
// and the stage turns to the entries. False means the library went away.
QCoro::Task<bool> SourceSyncTheme::saveCustomCatalogVodPlan(std::shared_ptr<SourceSyncRun> run,
                                                            std::shared_ptr<CatalogStage> stage) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = stage->id;
    CustomCatalogParseResult& parsed = stage->parsed;
    // A full document's plan is applied even with no rows, while a query API's empty plan is
    // skipped, because it says nothing about which titles the server has.
    if (parsed.vodPlan && (parsed.hasPlanRows() || !parsed.isQueryApi())) {
        // The stage owns the parse's plan alone: tens of thousands of rows are taken, not
        // copied on the loop.
        auto plan = parsed.vodPlan.use_count() == 1 ? std::move(parsed.vodPlan)
                                                    : std::make_shared<VodIngestPlan>(*parsed.vodPlan);
        // Must happen before the rows are stored, so that those without a group name are saved
        // under the catalogue's.
        stampEmptyVodGroupNames(plan->rows, stage->fallbackGroup);
        m_lib.setSourceSyncStatus(id, stage->l10n->sourceSyncSavingVod(n(plan->rows.size())));
        if (run->blockUi) m_lib.notifyListeners();
        co_await m_lib.vod().applyVodPlan(plan, true, id);
        if (!alive || m_lib.isDisposed()) co_return false;
        stage->vodCount = plan->rows.size();
        // Its last reference goes on a worker: freeing that many rows would hold the loop.
        co_await runOnWorkerThread<void>([p = std::move(plan)]() mutable { p.reset(); });
        if (!alive || m_lib.isDisposed()) co_return false;
    }
    co_return true;
}

// Fills the items from the first browse page. A failed browse is logged and still returns true, so
// the sync goes on with the titles already shown; only disposal returns false.
QCoro::Task<bool> SourceSyncTheme::seedCustomCatalogFromBrowse(std::shared_ptr<SourceSyncRun> run,
                                                               std::shared_ptr<CatalogStage> stage) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = stage->id;
    const AppLocalizations& l10n = *stage->l10n;
    // Stays empty when the browse throws, which is how the code below tells a failure from a page
    // that came back with no items.
    std::optional<CustomCatalogPage> page;
    try {
        page = co_await m_lib.customCatalogClient().browse(
            stage->location, customCatalogHeaders(run->working).value_or(HttpHeaders{}), kCatalogSeedPage,
            catalogLocaleParam(), id, 1);
    } catch (const std::exception& e) {
        logW(u"source", u"catalog seed browse failed source=" + id + u" err=" + QString::fromUtf8(e.what()));
    }
    if (!alive || m_lib.isDisposed()) co_return false;
    QList<MediaItem>& items = stage->items;
    if (page) {
        items = page->items;
        if (!page->details.isEmpty()) {
            DetailsCache& details = m_lib.details().cache();
            // Merged on the loop, unlike a whole catalogue's details, as this is one page's worth.
            details.setDetailsCache(DetailsCache::mergeCatalogDetails(details.snapshot(), page->details));
            m_lib.schedulePersist(PersistTarget::detailsCache);
        }
        m_lib.setSourceSyncStatus(
            id, items.isEmpty() ? l10n.sourceSyncQueryCatalogSearchToLoad(stage->version, stage->announced)
                                : l10n.sourceSyncSeededFromBrowse(n(items.size())));
    } else {
        // The titles the source already shows stay as they are.
        for (const MediaItem& m : m_lib.catalog())
            if (m.sourceId() == id) items.append(m);
        // Tells the catalogue's version and announced count, since nothing was loaded that could
        // be counted.
        m_lib.setSourceSyncStatus(id, l10n.sourceSyncQueryCatalog(stage->version, stage->announced));
    }
    co_return true;
}

void SourceSyncTheme::takeCustomCatalogEntries(CatalogStage& stage) {
    const CustomCatalogParseResult& parsed = stage.parsed;
    QList<MediaItem>& items = stage.items;
    items = parsed.entries;
    // Holds only for a caller that has not already merged the details; the stage empties them
    // first.
    if (!parsed.details.isEmpty()) {
        DetailsCache& details = m_lib.details().cache();
        details.setDetailsCache(DetailsCache::mergeCatalogDetails(details.snapshot(), parsed.details));
        m_lib.schedulePersist(PersistTarget::detailsCache);
    }
    // Works on a copy of the cache, which is put back below only if an item brought segments, so a
    // catalogue without them causes no write.
    QMap<QString, MediaSegmentBundle> segments = m_lib.segmentCache();
    bool anySegments = false;
    for (const MediaItem& m : items) {
        if (!m.hasCatalogSegments()) continue;
        // The prefix keeps these entries apart from others in the cache: item "m1" is filed as
        // "catalog:m1". Inserting replaces the bundle of an earlier sync under the same key.
        const QString key = QStringLiteral("catalog:") + m.id();
        segments.insert(key, MediaSegmentBundle(key, m_lib.clock().now(), m.segments()));
        anySegments = true;
    }
    if (anySegments) {
        m_lib.setSegmentCache(std::move(segments));
        m_lib.schedulePersist(PersistTarget::segmentCache);
    }
    m_lib.setSourceSyncStatus(stage.id, stage.packaged ? stage.l10n->sourceSyncDemoItems(n(items.size()))
                                                       : stage.l10n->nItems(items.size()));
}

// Hands the items to the store and keeps what comes back. False means the library went away.
QCoro::Task<bool> SourceSyncTheme::takeCustomCatalogVodToSqlite(std::shared_ptr<CatalogStage> stage) {
    LivenessToken alive = m_lib.livenessToken();
    const QString& fallbackGroup = stage->fallbackGroup;
    // Groups are filled in before the store sees the titles. A blank group counts as missing, and
    // live channels are left alone.
    if (!fallbackGroup.isEmpty()) {
        for (MediaItem& m : stage->items) {
            if (isOnDemand(m) && (!m.group() || m.group()->trimmed().isEmpty()))
                m = m.copyWith({.group = fallbackGroup});
        }
    }
    // The flag is true for a document that lists its whole catalogue and false for a query API,
    // whose items are only a sample. The list is moved, so stage->items must be set again from the
    // rest below.
    VodTheme::ImportedVodTake take = co_await m_lib.vod().takeImportedVodToSqlite(
        std::move(stage->items), !stage->parsed.isQueryApi(), stage->id);
    if (!alive || m_lib.isDisposed()) co_return false;
    stage->items = std::move(take.rest);
    // A negative count leaves vodCount at -1, so the result still says that no count is known.
    if (take.count >= 0) stage->vodCount = take.count;
    co_return true;
}

// ---- media-server stage ----

QCoro::Task<SourceSyncTheme::MediaServerFetch> SourceSyncTheme::syncMediaServerLibraries(IptvSource source) {
    // An early return gives an empty fetch that looks like a server without titles, so the caller
    // must test liveness before it uses the result, as syncMediaServerStage does.
    LivenessToken alive = m_lib.livenessToken();
    const QString id = source.id();
    MediaServerClient& client = m_lib.sources().clientFor(source.type());
    // Opened once and used for the library list, the pages, the channels and the recordings.
    const MediaServerSession session = co_await m_lib.sources().sessionFor(source);
    if (!alive || m_lib.isDisposed()) co_return MediaServerFetch{};
    const QList<MediaServerLibrary> listed = co_await client.libraries(source, session);
    QList<MediaServerLibrary> libraries;
    // Libraries that hold no video are dropped here, so they neither cost a request nor count in
    // the status texts.
    for (const MediaServerLibrary& l : listed)
        if (m_lib.sources().isVideoMediaServerLibrary(l.collectionType)) libraries.append(l);
    if (!alive || m_lib.isDisposed()) co_return MediaServerFetch{};
    const AppLocalizations& l10n = m_lib.uiL10n();
    // A server that lists no library (or whose listing failed) is no empty library: a source
    // that has titles keeps them.
    if (libraries.isEmpty() && source.vodCount() > 0) throw ZelvError(l10n.sourceSyncNoVideoLibraries());
    // Without libraries the fetch goes on if the source has no stored titles: no page is asked
    // for, and live channels and recordings can still be found.
    m_lib.setSourceSyncStatus(id, libraries.isEmpty()
                                      ? l10n.sourceSyncNoVideoLibraries()
                                      : l10n.sourceSyncFetchingLibraries(n(libraries.size())));

    // Every first page is asked for at once; each is awaited, so none outlives the stage.
    std::vector<QCoro::Task<FirstPage>> requests;
    // A QCoro task starts running when it is called, so the requests overlap although they are
    // awaited one after another below.
    requests.reserve(size_t(libraries.size()));
    for (const MediaServerLibrary& l : libraries)
        requests.push_back(firstPageOf(&client, source, session, l.id));
    // Awaited in the order of the libraries, whichever answers first, so that pages[i] belongs to
    // libraries[i].
    QList<FirstPage> pages;
    for (QCoro::Task<FirstPage>& r : requests)
        pages.append(co_await std::move(r));
    if (!alive || m_lib.isDisposed()) co_return MediaServerFetch{};

    MediaServerFetch out;
    for (qsizetype i = 0; i < libraries.size(); ++i) {
        // The first failed library in listing order is named. The throw drops the pages that did
        // load, so a partial set never reaches the store.
        if (!pages[i].page)
            throw ZelvError(QStringLiteral("Could not load the library ") + libraries[i].title.trimmed() +
                            QStringLiteral(" (") + pages[i].error + QStringLiteral(")"));
        for (const MediaItem& m : pages[i].page->items)
            out.items.append(withMediaServerLibraryGroup(m, libraries[i].title));
    }
    m_lib.setSourceSyncStatus(id, libraries.isEmpty() ? l10n.sourceSyncLoadedTitles(n(out.items.size()))
                                                      : l10n.sourceSyncLoadedTitlesLibraries(
                                                            n(out.items.size()), n(libraries.size())));

    m_lib.setSourceSyncStatus(id, l10n.sourceSyncFetchingLiveTv());
    // Starts as true and is cleared by either of the two fetches below; a success of the second
    // does not undo a failure of the first.
    out.liveFetchOk = true;
    const auto failed = [&](const std::exception& e) {
        // What came before the failure stays; the stored channels are kept.
        logW(u"source",
             u"media server live fetch failed source=" + id + u" err=" + QString::fromUtf8(e.what()));
        out.liveFetchOk = false;
    };
    try {
        // The identifier is set before the channels are asked for. Inside the try, a failure to
        // get it counts as a live failure and does not cost the titles already fetched.
        if (source.type() == IptvSourceType::plex)
            client.setClientIdentifier(co_await m_lib.sources().plexClientIdentifier());
        out.items.append(co_await client.liveChannels(source, session));
    } catch (const std::exception& e) {
        failed(e);
    }
    // Asked for also when the channel list failed: a refused list would otherwise take the
    // recordings off the catalogue until the next sync.
    try {
        out.items.append(co_await client.dvrRecordings(source, session));
    } catch (const std::exception& e) {
        failed(e);
    }
    co_return out;
}

// Fetches everything first and writes to the store only afterwards, so an exception from a library
// leaves the stored titles untouched. None as the result means the library went away during the
// stage.
QCoro::Task<std::optional<SourceSyncStageResult>>
SourceSyncTheme::syncMediaServerStage(std::shared_ptr<SourceSyncRun> run) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = run->working.id();
    const AppLocalizations& l10n = m_lib.uiL10n();
    m_lib.setSourceSyncStatus(id, l10n.sourceSyncConnectingTo(toName(run->working.type())));
    m_lib.notifyListeners();

    MediaServerFetch fetch = co_await syncMediaServerLibraries(run->working);
    if (!alive || m_lib.isDisposed()) co_return std::nullopt;
    // On-demand titles go to the store; take.rest holds what it did not take, such as live
    // channels, and becomes the result's items.
    VodTheme::ImportedVodTake take =
        co_await m_lib.vod().takeImportedVodToSqlite(std::move(fetch.items), true, id);
    if (!alive || m_lib.isDisposed()) co_return std::nullopt;
    // Any negative count becomes exactly -1, the value for no count.
    const int64_t vodCount = take.count >= 0 ? take.count : -1;

    // With a count of 120 and a rest of 30 channels and 2 other items, the status tells 120 titles
    // and 30 channels; without a count it would tell 2 titles.
    int64_t live = 0;
    int64_t others = 0;
    for (const MediaItem& m : take.rest) {
        if (m.kind() == MediaKind::live)
            ++live;
        else
            ++others;
    }
    const QString titles = n(vodCount >= 0 ? vodCount : others);
    // A failed live fetch is told first, even if some channels or recordings did arrive, because
    // the number of channels would then be incomplete.
    m_lib.setSourceSyncStatus(id, !fetch.liveFetchOk ? l10n.sourceSyncTitlesLiveFailed(titles)
                                  : live == 0        ? l10n.sourceSyncTitlesPagedLibraries(titles)
                                                     : l10n.sourceSyncTitlesAndLive(titles, n(live)));

    SourceSyncStageResult result;
    result.items = std::move(take.rest);
    result.vodCount = vodCount;
    result.mediaServerLiveFetchOk = fetch.liveFetchOk;
    co_return result;
}

} // namespace zelv
