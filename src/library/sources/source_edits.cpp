// Editing, enabling, ordering, renaming and removing sources. Every change installs a new list.
// An edit places its record by id in the list current after its probe or login, and fails when
// the source was removed meanwhile. A removal stops the source's work first and deletes its
// secrets and rows only once the list without it has been saved.

#include "library/sources/media_server_artwork.h"
#include "library/sources/sources_theme.h"

#include "base/log_hook.h"
#include "foundation/async/when_all.h"
#include "foundation/network/network_errors.h"
#include "ingest/stalker/stalker_client.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/home/home_shelves.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/live/live_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_theme.h"
#include "models/address_credentials.h"
#include "models/iptv/stalker_mac.h"
#include "models/iptv/sync_reasons.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"

namespace zelv {

namespace {

// Scheme, host and port: what a kept secret is bound to.
bool sameServer(const QString& a, const QString& b) {
    return ZelvImageCache::originOf(QUrl(a.trimmed())) == ZelvImageCache::originOf(QUrl(b.trimmed()));
}

// Turns a form field into a stored one: "  x " becomes "x", while an absent, empty or all-space
// value becomes no value.
std::optional<QString> blankAbsent(const std::optional<QString>& v) {
    if (!v) return std::nullopt;
    QString t = v->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// The last resort for a name, used when both the typed and the stored name are blank. Types
// without a case here fall back to their plain type name.
QString defaultNameFor(IptvSourceType type) {
    switch (type) {
    case IptvSourceType::m3u:
        return QStringLiteral("M3U Source");
    case IptvSourceType::xtream:
        return QStringLiteral("Xtream Source");
    case IptvSourceType::stalker:
        return QStringLiteral("Stalker Source");
    case IptvSourceType::custom:
        return QStringLiteral("Custom catalog");
    case IptvSourceType::xmltv:
        return QStringLiteral("EPG / XMLTV");
    default:
        return toName(type);
    }
}

// Xmltv and custom sources are left out, so a caller that wants them too has to test for them
// itself, as syncEditedSource does.
bool canCarryGuide(IptvSourceType type) {
    return type == IptvSourceType::m3u || type == IptvSourceType::xtream || type == IptvSourceType::stalker ||
           type == IptvSourceType::jellyfin || type == IptvSourceType::emby || type == IptvSourceType::plex;
}

// The form shows an address with its credentials masked: given back unchanged, it means the
// stored address with its credentials.
void keepMaskedAddress(std::optional<QString>& given, const std::optional<QString>& stored) {
    // An absent field is left absent: the later steps read that as "keep what is stored".
    if (!given || !stored) return;
    const QString typed = given->trimmed();
    // The text has to equal the mask of this very stored address. Any other text, even one that
    // differs in a single character, is left as typed.
    if (isMaskedAddress(typed) && typed == maskAddressCredentials(*stored)) given = stored;
}

QString required(const std::optional<QString>& given, const std::optional<QString>& stored,
                 const QString& message) {
    const QString v = (given ? *given : stored.value_or(QString())).trimmed();
    if (v.isEmpty()) throw ZelvError(message);
    return v;
}

} // namespace

// What the steps of an edit share: the record as stored, the edit, and the new record's fields.
struct SourcesTheme::DetailsEdit {
    // The record as it was when the edit began. It may be out of date after a wait, so
    // installEditedSource looks the source up again in the current list.
    IptvSource stored{IptvSource::Fields{}};
    SourceEdit edit{};
    IptvSource::Fields f{};
    // The typed password, or the stored one when the form left it empty. The steps read this and
    // not the edit's own field.
    QString password{};
    // Filled by editMediaServerDetails alone. For the other types it stays empty, and
    // keepEditedSourceSession then just drops what was cached.
    std::optional<MediaServerSession> session{};

    // Each guide field has three cases: absent keeps the stored value, blank clears it, and other
    // text replaces it trimmed. A form that sends epgUrl as " " therefore removes the guide
    // address, while one that doesn't send it leaves it alone.
    void takeGuideFields() {
        f.epgUrl = edit.epgUrl ? blankAbsent(edit.epgUrl) : stored.epgUrl();
        f.epgSourceId = edit.epgSourceId ? blankAbsent(edit.epgSourceId) : stored.epgSourceId();
        f.epgEnabled = edit.epgEnabled.value_or(stored.epgEnabled());
    }
    // The new record starts out empty, so these have to be copied over or the edited source would
    // lose its counts until a sync sets them again.
    void keepCounts() {
        f.lastVodSyncedAt = stored.lastVodSyncedAt();
        f.channelCount = stored.channelCount();
        f.vodCount = stored.vodCount();
    }
};

// The step for the type checks the new details and fills the record, and nothing is installed
// before it returns. An exception from it, such as a missing field or a failed login, leaves the
// source list as it was. The steps share the edit through a shared pointer, so it outlives each
// wait.
QCoro::Task<> SourcesTheme::updateSourceDetails(QString name, QString sourceId, SourceEdit edit) {
    requireReadableSources();
    const std::optional<IptvSource> found = sourceById(sourceId);
    if (!found) throw ZelvError(QStringLiteral("Source not found"));
    std::shared_ptr<DetailsEdit> e = beginDetailsEdit(name, *found, std::move(edit));
    const IptvSourceType type = found->type();
    switch (type) {
    case IptvSourceType::m3u:
        co_await editM3uDetails(e);
        break;
    case IptvSourceType::xtream:
        co_await editXtreamDetails(e);
        break;
    case IptvSourceType::stalker:
        co_await editStalkerDetails(e);
        break;
    case IptvSourceType::custom:
        co_await editCustomCatalogDetails(e);
        break;
    case IptvSourceType::xmltv:
        co_await editXmltvDetails(e);
        break;
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex:
        co_await editMediaServerDetails(e);
        break;
    }
    // The record goes in first, then its session, then the deep sync mark, and the sync comes last
    // so that it works with the new details. If installing throws, the old session and the mark
    // stay with the old record.
    co_await installEditedSource(sourceId, e);
    co_await keepEditedSourceSession(sourceId, e);
    co_await forgetEditedSourceDeepSync(sourceId);
    co_await syncEditedSource(sourceId, type);
}

// Fills what all types share. Addresses, user name, password, guide and counts are left to the
// step for the type.
std::shared_ptr<SourcesTheme::DetailsEdit>
SourcesTheme::beginDetailsEdit(const QString& name, const IptvSource& stored, SourceEdit edit) {
    auto e = std::make_shared<DetailsEdit>();
    e->stored = stored;
    e->edit = std::move(edit);
    // Done before any step reads the addresses, so probes and the saved record get the real
    // credentials and not the mask.
    keepMaskedAddress(e->edit.playlistUrl, stored.playlistUrl());
    keepMaskedAddress(e->edit.epgUrl, stored.epgUrl());
    const IptvSourceType type = stored.type();
    // The installed record is built from these fields alone. A field that neither this method nor
    // the step for the type sets ends up at its default, so a new field of the source needs a line
    // in one of them.
    IptvSource::Fields& f = e->f;
    f.id = stored.id();
    f.type = type;
    f.createdAt = stored.createdAt();
    f.enabled = stored.enabled();
    f.lastSyncedAt = stored.lastSyncedAt();
    f.color = stored.color();
    f.vastUrl = stored.vastUrl();
    // Typed name, then stored name, then the default for the type: "  " over a stored "Den" keeps
    // "Den".
    QString finalName = name.trimmed();
    if (finalName.isEmpty()) finalName = stored.name();
    if (finalName.trimmed().isEmpty()) finalName = defaultNameFor(type);
    f.name = finalName;
    // Empty means "keep the stored one". The test doesn't trim, so a password of spaces counts as
    // typed.
    e->password = e->edit.password.isEmpty() ? stored.password().value_or(QString()) : e->edit.password;
    return e;
}

QCoro::Task<> SourcesTheme::editM3uDetails(std::shared_ptr<DetailsEdit> e) {
    const QString location = required(e->edit.playlistUrl, e->stored.playlistUrl(),
                                      QStringLiteral("Enter a playlist URL or local file"));
    // Checked before the fields are filled: if the probe throws, the edit ends here.
    co_await probeM3uPlaylist(location, e->edit.acceptXtreamPlaylistExport);
    e->f.playlistUrl = location;
    e->keepCounts();
    e->takeGuideFields();
}

QCoro::Task<> SourcesTheme::editXtreamDetails(std::shared_ptr<DetailsEdit> e) {
    // These references point into the shared edit, which this coroutine's own pointer keeps alive
    // across the wait below.
    const SourceEdit& edit = e->edit;
    const IptvSource& stored = e->stored;
    IptvSource::Fields& f = e->f;
    f.serverUrl = required(edit.serverUrl, stored.serverUrl(), QStringLiteral("Enter a server URL"));
    f.username = required(edit.username, stored.username(), QStringLiteral("Enter a username"));
    // Trimmed for the test alone. The password is stored exactly as given, since spaces at its
    // ends may belong to it.
    if (e->password.trimmed().isEmpty()) throw ZelvError(QStringLiteral("Enter a password"));
    f.password = e->password;
    f.alternateServerUrl = blankAbsent(edit.alternateServerUrl);
    f.vodEnabled = edit.vodEnabled.value_or(stored.vodEnabled());
    e->keepCounts();
    e->takeGuideFields();
    // The login runs on a record built from the fields so far, so everything it needs has to be
    // set above. The address it returns replaces the typed one.
    f.serverUrl = co_await xtreamLoginBase(IptvSource(f));
}

QCoro::Task<> SourcesTheme::editStalkerDetails(std::shared_ptr<DetailsEdit> e) {
    IptvSource::Fields& f = e->f;
    f.serverUrl = required(e->edit.serverUrl, e->stored.serverUrl(), QStringLiteral("Enter a portal URL"));
    // A blank address throws before it reaches the normalizing, which therefore gets text to work
    // on.
    f.username =
        normalizeMac(required(e->edit.username, e->stored.username(), QStringLiteral("Enter a MAC address")));
    // The password is optional here: a blank one is stored as none and isn't refused as it is for
    // Xtream.
    f.password = blankAbsent(e->password);
    e->keepCounts();
    e->takeGuideFields();
    // The login serves as the check of the new details. Its result isn't used, but an exception
    // from it ends the edit before anything is installed.
    co_await m_lib.sync().stalkerClient()->authenticate(IptvSource(f));
}

QCoro::Task<> SourcesTheme::editCustomCatalogDetails(std::shared_ptr<DetailsEdit> e) {
    const IptvSource& stored = e->stored;
    IptvSource::Fields& f = e->f;
    const QString& password = e->password;
    const QString location = required(e->edit.playlistUrl, stored.playlistUrl(),
                                      QStringLiteral("Enter a catalog URL or local .json file path"));
    co_await probeCatalogLocation(location, blankAbsent(password));
    f.playlistUrl = location;
    f.password = password.isEmpty() ? std::nullopt : std::optional<QString>(password);
    // Guide fields come from the stored record, whatever the edit holds for them, so
    // takeGuideFields isn't used for this type.
    f.epgUrl = stored.epgUrl();
    f.epgSourceId = stored.epgSourceId();
    f.epgEnabled = stored.epgEnabled();
    e->keepCounts();
    // What is known of the catalog is carried over as it stands. The sync that follows the edit is
    // awaited for this type.
    f.catalogVersion = stored.catalogVersion();
    f.catalogCapabilities = stored.catalogCapabilities();
    f.catalogItemCount = stored.catalogItemCount();
}

QCoro::Task<> SourcesTheme::editXmltvDetails(std::shared_ptr<DetailsEdit> e) {
    // An XMLTV source has its own address in the guide field, not in the playlist field.
    const QString location = required(e->edit.epgUrl, e->stored.epgUrl(),
                                      QStringLiteral("Enter an EPG / XMLTV URL or local file"));
    co_await probeEpgLocation(location);
    e->f.epgUrl = location;
    // Set whatever the edit says, because the guide is all this source holds. Turning the source
    // itself off goes through its enabled flag, which beginDetailsEdit has copied.
    e->f.epgEnabled = true;
}

QCoro::Task<> SourcesTheme::editMediaServerDetails(std::shared_ptr<DetailsEdit> e) {
    const SourceEdit& edit = e->edit;
    const IptvSource& stored = e->stored;
    IptvSource::Fields& f = e->f;
    const IptvSourceType type = stored.type();
    f.serverUrl = required(edit.serverUrl, stored.serverUrl(), QStringLiteral("Enter a server URL"));
    // A kept password stays with its server: a source moved elsewhere signs in with what the
    // form holds now.
    if (edit.password.isEmpty() && !sameServer(*f.serverUrl, stored.serverUrl().value_or(QString())))
        e->password = QString();
    // A Jellyfin or Emby account may have a blank password; a Plex token can't be blank.
    if (type == IptvSourceType::plex && e->password.trimmed().isEmpty())
        throw ZelvError(QStringLiteral("Enter an X-Plex-Token"));
    // Set after the server check above, which may have emptied the password.
    f.password = e->password;
    f.extraServerUrls = edit.extraServerUrls.value_or(stored.extraServerUrls());
    // A given alternate address wins. When the edit brings a list of extra addresses but no
    // alternate, the field is left unset, so an old alternate doesn't linger beside the new list.
    // When it brings neither, the stored alternate stays.
    if (edit.alternateServerUrl)
        f.alternateServerUrl = edit.alternateServerUrl;
    else if (!edit.extraServerUrls)
        f.alternateServerUrl = stored.alternateServerUrl();
    // An absent user name keeps the stored one. A given blank one isn't refused and is stored
    // empty.
    const std::optional<QString> user = edit.username ? edit.username : stored.username();
    if (user) f.username = user->trimmed();
    f.plexAccountToken = edit.plexAccountToken ? edit.plexAccountToken : stored.plexAccountToken();
    e->keepCounts();
    e->takeGuideFields();
    MediaServerClient& client = clientFor(type);
    std::optional<QString> preferred;
    // The identifier is set before the login, because the client has to have it by the time it
    // signs in.
    client.setClientIdentifier(co_await plexClientIdentifier());
    // For Plex, the address that worked last is offered to the login as the preferred one. It is
    // what keepEditedSourceSession saved earlier under the same id.
    if (type == IptvSourceType::plex) preferred = co_await m_lib.store().loadPlexActiveUrl(f.id);
    // Kept in the shared edit and not cached yet: the list may still refuse the record, and the
    // cache must not hold a session for details that were never installed.
    e->session = co_await client.authenticate(IptvSource(f), preferred);
    // A name reported by the server replaces the typed one: with "Den" in the form and "Attic"
    // from the server, the source is called "Attic".
    if (!e->session->serverName.trimmed().isEmpty()) f.name = e->session->serverName.trimmed();
}

// The probe or login waited: the source may have gone meanwhile.
QCoro::Task<> SourcesTheme::installEditedSource(QString sourceId, std::shared_ptr<DetailsEdit> e) {
    // Read after the wait, so changes made to other sources meanwhile are kept. The same list is
    // handed to the save as the one to go back to.
    const QList<IptvSource> previous = m_sources;
    // Found by id, since a reorder during the wait may have moved the source to another position.
    int index = -1;
    for (int i = 0; i < previous.size(); ++i) {
        if (previous[i].id() == sourceId) {
            index = i;
            break;
        }
    }
    if (index < 0) throw ZelvError(QStringLiteral("Source not found"));
    // The fields are moved out here, so no later step may read them. Those steps use the stored
    // record, the session, or the list itself.
    const IptvSource updated(std::move(e->f));
    QList<IptvSource> list = previous;
    list[index] = updated;
    setSources(std::move(list));
    co_await saveSourcesOrRestore(previous);
}

QCoro::Task<> SourcesTheme::keepEditedSourceSession(QString sourceId, std::shared_ptr<DetailsEdit> e) {
    // Dropped for each edited source, whatever its type: the old session and headers were made
    // with the old address and password.
    m_mediaServerSessions.remove(sourceId);
    forgetArtworkHeaders(m_lib, sourceId);
    if (!e->session) co_return;
    const MediaServerSession& session = *e->session;
    const IptvSourceType type = e->stored.type();
    m_mediaServerSessions.insert(sourceId, session);
    // The record is taken from the list again, because the edit's fields have been moved into it
    // and the save has waited since.
    if (const std::optional<IptvSource> now = sourceById(sourceId))
        rememberArtworkHeaders(m_lib, *now, session);
    // The address that answered is remembered twice: in the client for this run, and in the store
    // for the next login. An empty one is not saved, so it can't replace a good one.
    if (type == IptvSourceType::plex && session.baseUrl && !session.baseUrl->isEmpty()) {
        clientFor(type).rememberResolvedBase(sourceId, *session.baseUrl);
        co_await m_lib.store().savePlexActiveUrl(sourceId, *session.baseUrl);
    }
}

QCoro::Task<> SourcesTheme::forgetEditedSourceDeepSync(QString sourceId) {
    // Saved only when the id was in the set. The set has no fixed order, so the ids are sorted to
    // give the same stored list for the same content.
    if (m_deepSyncedSourceIds.remove(sourceId)) {
        QStringList ids(m_deepSyncedSourceIds.begin(), m_deepSyncedSourceIds.end());
        ids.sort();
        co_await m_lib.store().saveDeepSyncedSourceIds(ids);
    }
}

QCoro::Task<> SourcesTheme::syncEditedSource(QString sourceId, IptvSourceType type) {
    m_lib.notifyListeners();
    m_lib.noteSyncableChange(true);
    // For these types the caller waits for the sync, and a failure reaches it as an exception. For
    // the others the edit returns while the sync runs on in the task scope, where a failure is
    // just logged.
    const bool waits = type == IptvSourceType::custom || type == IptvSourceType::jellyfin ||
                       type == IptvSourceType::emby || type == IptvSourceType::plex;
    if (waits)
        co_await m_lib.sync().requestSourceSync(sourceId, false, true, kSyncReasonUnspecified);
    else
        m_lib.taskScope().start(
            m_lib.sync().requestSourceSync(sourceId, false, true, kSyncReasonUnspecified),
            [sourceId](std::exception_ptr e) {
                logW(u"source",
                     QStringLiteral("sync after edit failed id=%1: %2").arg(sourceId, errorText(e)));
            });
    if ((canCarryGuide(type) || type == IptvSourceType::xmltv || type == IptvSourceType::custom))
        m_lib.epg().requestMergedXmltvReload(QStringLiteral("edit"));
}

QCoro::Task<> SourcesTheme::setSourceEnabled(QString sourceId, bool enabled) {
    requireReadableSources();
    QList<IptvSource> list = m_sources;
    int index = -1;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id() == sourceId) index = i;
    // An unknown id or an unchanged state ends here, with no save, no notice and no guide reload.
    if (index < 0 || list[index].enabled() == enabled) co_return;
    const IptvSourceType type = list[index].type();
    IptvSource::Changes c;
    c.enabled = enabled;
    // The change is made on a copy of the list, which is then installed whole. Fields not named in
    // the changes keep their values.
    list[index] = list[index].copyWith(c);
    setSources(std::move(list));
    bumpSourcesRevision();
    co_await m_lib.store().saveSources(m_sources);
    markSourceListLoaded();
    // Bulk work that holds the gate keeps its count; this change is shown past it.
    m_lib.notifyListenersIgnoringGate();
    m_lib.noteSyncableChange(true);
    m_lib.logSourcesFeatureSummary(QStringLiteral("enable"));
    // A custom source doesn't reach this reload, although editing one does ask for it.
    if ((type == IptvSourceType::xmltv || canCarryGuide(type)))
        m_lib.epg().requestMergedXmltvReload(QStringLiteral("enable"));
}

QCoro::Task<> SourcesTheme::reorderSources(int from, int to) {
    requireReadableSources();
    QList<IptvSource> list = m_sources;
    // Positions outside the list, and a move onto itself, are ignored without an error.
    if (from < 0 || to < 0 || from >= list.size() || to >= list.size() || from == to) co_return;
    // The source is taken out before it is put back, so the target is its final position: moving 0
    // to 2 in A, B, C, D gives B, C, A, D.
    const IptvSource moved = list.takeAt(from);
    list.insert(to, moved);
    setSources(std::move(list));
    co_await m_lib.store().saveSources(m_sources);
    m_lib.notifyListeners();
    m_lib.noteSyncableChange(true);
}

QCoro::Task<> SourcesTheme::moveSourceEarlier(QString sourceId) {
    for (int i = 0; i < m_sources.size(); ++i) {
        if (m_sources[i].id() == sourceId) {
            // The first source has nowhere to go, so nothing is saved for it. An unknown id ends
            // the loop with no effect either.
            if (i > 0) co_await reorderSources(i, i - 1);
            co_return;
        }
    }
}

QCoro::Task<> SourcesTheme::moveSourceLater(QString sourceId) {
    for (int i = 0; i < m_sources.size(); ++i) {
        if (m_sources[i].id() == sourceId) {
            // The last source stays where it is, in the same way.
            if (i < m_sources.size() - 1) co_await reorderSources(i, i + 1);
            co_return;
        }
    }
}

QCoro::Task<> SourcesTheme::renameSource(QString sourceId, QString name) {
    requireReadableSources();
    const QString trimmed = name.trimmed();
    // A blank name is ignored, unlike in updateSourceDetails, which falls back to another name.
    if (trimmed.isEmpty()) co_return;
    QList<IptvSource> list = m_sources;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].id() != sourceId) continue;
        if (list[i].name() == trimmed) co_return;
        IptvSource::Changes c;
        c.name = trimmed;
        list[i] = list[i].copyWith(c);
        setSources(std::move(list));
        // The index and the revision go before the notice, so that listeners woken by it don't
        // read the old name. The notice itself comes before the save, and the new name shows
        // without waiting for the disk.
        dropSourceNameIndex();
        bumpSourceLabelsRevision();
        m_lib.notifyListenersIgnoringGate();
        co_await m_lib.store().saveSources(m_sources);
        m_lib.noteSyncableChange(true);
        // The list has been moved away by now, so the loop must not go round again.
        co_return;
    }
}

// Between stopping the work and saving the list there is no wait, so other coroutines on this
// thread don't see a half removed source. Rows, secrets and the remaining saves follow after that
// save, and each wait is followed by a check that the library is still there.
QCoro::Task<> SourcesTheme::removeSource(QString sourceId) {
    requireReadableSources();
    // The library may go (the program quits) while the saves below run: nothing after them
    // touches it then.
    const LivenessToken alive = m_lib.livenessToken();
    // Its work stops before anything of it is touched, so no stage writes it back.
    m_lib.sync().stopSourceWork(sourceId);
    // The source leaves each set of running work, so no busy mark stays behind for an id that is
    // gone.
    m_lib.syncingSourceIds().remove(sourceId);
    m_lib.vodFetchSourceIds().remove(sourceId);
    m_lib.liveCategoryPrefetchIds().remove(sourceId);
    m_lib.epgLoadingSourceIds().remove(sourceId);
    m_lib.deepSyncingSourceIds().remove(sourceId);
    m_lib.forgetFirstCatalogSync(sourceId);
    m_deferredAddSoftSyncIds.removeAll(sourceId);

    auto ofSource = [&](const MediaItem& item) { return item.sourceId() == sourceId; };
    // Gathered before the lists below are filtered, since afterwards nothing would tell which item
    // caches to drop. The set holds an item once even if it is in the catalog, the history and the
    // watchlist.
    QSet<QString> itemIds;
    for (const QList<MediaItem>* list :
         {&std::as_const(m_lib.catalog()), &m_lib.history().history(), &std::as_const(m_lib.watchlist())})
        for (const MediaItem& item : *list)
            if (ofSource(item)) itemIds.insert(item.id());
    for (const MediaItem& item : m_lib.vod().vodStreamCache())
        if (ofSource(item)) itemIds.insert(item.id());

    const QList<IptvSource> previous = m_sources;
    QList<IptvSource> list;
    for (const IptvSource& s : previous) {
        if (s.id() == sourceId) continue;
        // Another source may take its guide from the one being removed. That link is cleared, or
        // it would point to an id no longer in the list.
        if (s.epgSourceId() == sourceId) {
            IptvSource::Changes c;
            c.clearEpgSourceId = true;
            list.append(s.copyWith(c));
        } else {
            list.append(s);
        }
    }
    setSources(list);
    // With an unknown id the list keeps its length, and the revision isn't bumped.
    if (list.size() != previous.size()) bumpSourcesRevision();
    auto without = [&](const QList<MediaItem>& items) {
        QList<MediaItem> out;
        for (const MediaItem& item : items)
            if (!ofSource(item)) out.append(item);
        return out;
    };
    m_lib.setCatalog(without(m_lib.catalog()));
    m_lib.history().setHistory(without(m_lib.history().history()));
    m_lib.setWatchlist(without(m_lib.watchlist()));
    m_lib.setLocalMedia(without(m_lib.localMedia()));
    m_lib.vod().dropVodStreamCacheOfSource(sourceId);
    for (const QString& id : std::as_const(itemIds)) {
        m_lib.dropItemCaches(id);
    }
    // The quality and edition choices made for its channels and titles go with it.
    LibrarySectionState& state = m_lib.startup().sectionState();
    // The separator closes the id: removing "src1" drops keys that start with "src1|" and leaves
    // those of "src10|" alone.
    const QString keyPrefix = sourceId + u'|';
    state.preferredLiveQualities.removeIf([&](auto it) { return it.key().startsWith(keyPrefix); });
    state.preferredVodVariants.removeIf([&](auto it) { return it.key().contains(sourceId); });
    m_lib.live().forgetSessionLiveQualities(sourceId);
    // Looks at the sources that remain. Categories are kept if at least one of them is Xtream or
    // Stalker; otherwise the list is emptied.
    bool anyCategorySource = false;
    for (const IptvSource& s : list)
        anyCategorySource |= s.type() == IptvSourceType::xtream || s.type() == IptvSourceType::stalker;
    QList<IptvCategory> categories;
    if (anyCategorySource) {
        for (const IptvCategory& c : std::as_const(m_lib.live().categories().list()))
            if (c.sourceId() != sourceId) categories.append(c);
    }
    m_lib.live().categories().setList(categories);
    // These caches are dropped as a whole and not by source, as they may mix items of several
    // sources.
    m_lib.vod().clearVodCategoryItems();
    m_lib.epg().clearEpgByChannel();
    m_lib.live().forgetLiveMemos();
    m_lib.live().categories().forgetGroupCaches();
    m_lib.live().store().forgetLiveIndex(false);
    m_lib.epg().forgetLiveMemos();
    m_lib.home().shelves().invalidateHomeShelfCaches();
    markSourceListLoaded();
    m_lib.home().snapshot().pruneHomeShelfSnapshotToVisibleSources();
    dropSourceNameIndex();
    m_mediaServerSessions.remove(sourceId);
    forgetArtworkHeaders(m_lib, sourceId);
    // Shown past the quiet gate: a running sync keeps its own count and its closing notice.
    m_lib.notifyListenersIgnoringGate();

    // The list without the source is saved first: when that fails, its secrets and rows stay, and
    // the next start still has them.
    co_await m_lib.store().saveSources(list);
    if (!alive) co_return;
    // Remembered here and used further down, so the ids are saved again only if this source was
    // among them.
    const bool deepSynced = m_deepSyncedSourceIds.remove(sourceId);

    try {
        // Replacing the source's live data with empty lists removes its rows. The order matters:
        // pins can be seen to lack a channel only once the rows are gone, and the pinned list is
        // reloaded after the pins are dropped.
        co_await m_lib.liveDb().replaceSourceLive({}, {}, {}, sourceId);
        if (!alive) co_return;
        co_await m_lib.live().pins().dropPinsWithoutChannels();
        if (!alive) co_return;
        co_await m_lib.live().reloadPinnedLiveChannels();
        if (!alive) co_return;
        m_lib.live().noteLiveDbSource(sourceId, false);
    } catch (const std::exception& e) {
        // The exception may arrive after the library has gone, so this is checked before the
        // handler touches it.
        if (!alive) co_return;
        logW(u"live", QStringLiteral("remove source live rows failed id=%1: %2").arg(sourceId, errorText(e)));
        // After a failure it isn't known which rows are left, so what was noted about this source
        // is forgotten instead of being set to "no rows". The removal goes on.
        m_lib.live().forgetLiveDbSources({sourceId});
    }

    // The rest runs together: one failing save (a locked keyring, a full disk) leaves the
    // others done, and is reported once all have ended.
    std::vector<QCoro::Task<>> saves;
    saves.push_back(deleteRemovedSourceSecrets(sourceId));
    // The saves from here on write the lists as they are in memory now, already without the
    // source.
    saves.push_back(m_lib.persistence()->saveCatalog(m_lib.catalog()));
    saves.push_back(m_lib.persistence()->saveHistory(m_lib.history().history()));
    saves.push_back(m_lib.store().saveWatchlist(m_lib.watchlist()));
    saves.push_back(m_lib.persistence()->saveLocalMedia(m_lib.localMedia()));
    saves.push_back(m_lib.store().saveCategories(m_lib.live().categories().list()));
    saves.push_back(m_lib.vod().dropRemovedSourceRows(sourceId));
    saves.push_back(m_lib.store().savePreferredLiveQualities(state.preferredLiveQualities));
    saves.push_back(m_lib.store().savePreferredVodVariants(state.preferredVodVariants));
    saves.push_back(m_lib.details().cache().saveNow());
    saves.push_back(m_lib.persistence()->saveSegmentCache(m_lib.segmentCache()));
    if (deepSynced) {
        QStringList ids(m_deepSyncedSourceIds.begin(), m_deepSyncedSourceIds.end());
        ids.sort();
        saves.push_back(m_lib.store().saveDeepSyncedSourceIds(ids));
    }
    // Held back so that the notice and the guide reload below still happen. It is thrown again as
    // the last step, and the caller learns that a save failed although the source is gone from the
    // list.
    std::exception_ptr failure;
    try {
        co_await whenAll(std::move(saves));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    m_lib.noteSyncableChange(true);
    m_lib.logSourcesFeatureSummary(QStringLiteral("remove"));
    m_lib.notifyListenersIgnoringGate();
    m_lib.epg().requestMergedXmltvReload(QStringLiteral("remove"));
    if (failure) std::rethrow_exception(failure);
}

// Reports failure as false instead of throwing, so both callers can go on. The failure text is the
// start of the log line.
QCoro::Task<bool> SourcesTheme::tryDeleteSourceSecrets(QString sourceId, QString failure) {
    try {
        co_await m_lib.store().deleteSourcePassword(sourceId);
        co_return true;
    } catch (const std::exception& e) {
        logW(u"sources", failure + u" id=" + sourceId + u": " + errorText(e));
    }
    co_return false;
}

QCoro::Task<> SourcesTheme::deleteRemovedSourceSecrets(QString sourceId) {
    if (co_await tryDeleteSourceSecrets(sourceId, QStringLiteral("secret delete failed"))) co_return;
    // Kept aside so the next start deletes it; the removal itself goes on.
    try {
        QStringList pending = co_await m_lib.store().loadPendingSecretDeletes();
        // An id already waiting from an earlier failure isn't added a second time.
        if (!pending.contains(sourceId)) pending.append(sourceId);
        co_await m_lib.store().savePendingSecretDeletes(pending);
        logI(u"sources", u"secret delete retried at the next start id=" + sourceId);
    } catch (const std::exception& e) {
        // A failure here is just logged, so it doesn't count as a failed save of the removal.
        logW(u"sources", u"secret delete retry not stored id=" + sourceId + u": " + errorText(e));
    }
}

QCoro::Task<> SourcesTheme::retryPendingSecretDeletes() {
    LivenessToken alive = m_lib.livenessToken();
    const QStringList pending = co_await m_lib.store().loadPendingSecretDeletes();
    if (!alive || pending.isEmpty()) co_return;
    // Ids that go into neither branch below, being in use again, aren't added here and so leave
    // the stored list too.
    QStringList left;
    for (const QString& id : pending) {
        // An id in use again belongs to a live source: its secrets stay.
        if (sourceById(id)) continue;
        const bool deleted =
            co_await tryDeleteSourceSecrets(id, QStringLiteral("secret delete retry failed"));
        // Stopping midway leaves the stored list untouched, so the next start goes through all of
        // it again.
        if (!alive) co_return;
        if (!deleted) left.append(id);
    }
    // Done is what isn't left, including ids skipped as in use: of three pending, with one
    // deleted, one skipped and one failed, it logs done=2 left=1.
    logI(u"sources", u"secret delete retry done=" + QString::number(pending.size() - left.size()) +
                         u" left=" + QString::number(left.size()));
    // Saved even when empty, which is what clears the list once each id is dealt with.
    co_await m_lib.store().savePendingSecretDeletes(left);
}

} // namespace zelv
