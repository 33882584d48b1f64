/*
 * Drives the client side of pairing: it connects to a host device, lists the sources of both
 * sides, keeps the ticks and copies sources in either direction. start() fetches the host's
 * session and fills the selections. prepareSend() and prepareReceive() only work out what a
 * confirmation shows; send() and receive() start the transfer. m_busy spans a transfer and holds
 * off a second one as well as single ticks. The coroutines test the scope's token and m_closed
 * after each wait, and close() is final.
 */
#include "ui/screens/pairing/device_pair_client_view.h"

#include "foundation/network/curl_http_client.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_provider.h"
#include "library/pairing/pairing_host.h"
#include "library/pairing/source_pairing_server.h"
#include "library/profiles/profile_provider.h"
#include "library/sources/sources_theme.h"
#include "services/pairing/pairing_certificate.h"
#include "ui/screens/pairing/device_pair_entry.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

QString message(const QString& key, const QVariantList& args = {}) {
    return uiLocalization().message(key, args);
}

QVariantMap row(const QString& id, const QString& name, const QString& type, bool selected) {
    return {{u"id"_s, id},
            {u"name"_s, name},
            {u"type"_s, type},
            {u"typeLabel"_s, DevicePairClientView::typeLabel(type)},
            {u"selected"_s, selected}};
}

} // namespace

DevicePairClientView::DevicePairClientView(QObject* parent) : QObject(parent) {}

DevicePairClientView::~DevicePairClientView() {
    close();
}

LibraryProvider* DevicePairClientView::library() const {
    return m_library;
}

void DevicePairClientView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    // Without this the former library's sources would go on triggering changed() here.
    if (m_library) disconnect(&m_library->sources(), nullptr, this, nullptr);
    m_library = library;
    if (m_library)
        connect(&m_library->sources(), &SourcesTheme::sourcesChanged, this, &DevicePairClientView::changed);
    Q_EMIT changed();
}

QObject* DevicePairClientView::host() const {
    return m_host;
}

void DevicePairClientView::setHost(QObject* host) {
    m_host = qobject_cast<PairingHost*>(host);
    Q_EMIT changed();
}

ProfileProvider* DevicePairClientView::profiles() const {
    return m_host ? &m_host->profiles() : nullptr;
}

// Having no host means having no profiles, which counts as not configured.
bool DevicePairClientView::syncConfigured() const {
    ProfileProvider* p = profiles();
    return p && p->syncSettings().isConfigured();
}

QString DevicePairClientView::address() const {
    if (!m_request) return {};
    return m_request->host + u':' + QString::number(m_request->port);
}

QString DevicePairClientView::keyFingerprint() const {
    // Stays empty until the host's session has been fetched, even though the request may carry a
    // fingerprint earlier.
    if (!m_connected || !m_client) return {};
    return PairingCertificate::displayForm(m_client->request().fingerprint.value_or(QString()));
}

QList<QString> DevicePairClientView::localIds() const {
    QList<QString> ids;
    if (!m_library) return ids;
    for (const IptvSource& s : m_library->sources().sources())
        ids << s.id();
    return ids;
}

QVariantList DevicePairClientView::localSourceRows() const {
    QVariantList rows;
    if (!m_library) return rows;
    for (const IptvSource& s : m_library->sources().sources())
        rows << row(s.id(), s.name(), toName(s.type()), m_selectedLocal.contains(s.id()));
    return rows;
}

QVariantList DevicePairClientView::hostSourceRows() const {
    QVariantList rows;
    for (const DevicePairSourceInfo& s : m_hostSources)
        rows << row(s.id, s.name, s.type, m_selectedHost.contains(s.id));
    return rows;
}

QString DevicePairClientView::typeLabel(const QString& typeName) {
    static const QHash<QString, QString> labels = {
        {u"m3u"_s, u"M3U"_s},        {u"xtream"_s, u"Xtream"_s},     {u"stalker"_s, u"Stalker"_s},
        {u"custom"_s, u"Catalog"_s}, {u"jellyfin"_s, u"Jellyfin"_s}, {u"emby"_s, u"Emby"_s},
        {u"plex"_s, u"Plex"_s},      {u"xmltv"_s, u"XMLTV"_s}};
    // A type name missing from the table is shown as it came, since host rows carry whatever text
    // the host sent.
    return labels.value(typeName, typeName);
}

// Kept sources are mentioned for merge only and removed ones for replace only. A merge with two
// added and three kept gives two lines; when no line applies, a single "no changes" line stands
// in. The direction only picks the wording that says which side loses sources.
QStringList DevicePairClientView::previewLines(const SourcesImportPreview& p, bool sending) {
    QStringList lines;
    if (p.added > 0) lines << message(u"devicePairPreviewAdded"_s, {p.added});
    if (p.updated > 0) lines << message(u"devicePairPreviewUpdated"_s, {p.updated});
    if (p.mode == SourcesImportMode::merge && p.kept > 0)
        lines << message(u"devicePairPreviewKept"_s, {p.kept});
    if (p.mode == SourcesImportMode::replace && p.removed > 0)
        lines << message(sending ? u"devicePairPreviewRemovedHost"_s : u"devicePairPreviewRemovedLocal"_s,
                         {p.removed});
    if (lines.isEmpty()) lines << message(u"devicePairPreviewNoChanges"_s);
    return lines;
}

void DevicePairClientView::start() {
    // One attempt per view: m_started is never cleared, so calling this again after a failed
    // connection does nothing.
    if (m_started || m_closed) return;
    m_started = true;
    if (!m_request) m_request = DevicePairEntry::instance().request();
    if (!m_request) {
        m_error = message(u"devicePairInvalidLink"_s);
        Q_EMIT changed();
        return;
    }
    m_scope.start(connectOnce(), [this, alive = m_scope.token()](std::exception_ptr error) {
        if (m_client) m_client->close();
        // With the client gone, the prepare methods as well as send() and receive() return at
        // once.
        m_client.reset();
        if (!alive || m_closed) return;
        m_error = errorText(error);
        m_connected = false;
        Q_EMIT changed();
    });
}

// The count is kept apart from the list because a session may give a number without listing any
// sources; prepareReceive() then falls back on the number.
void DevicePairClientView::takeSession(const DevicePairSession& session) {
    m_hostSourceCount = session.sourceCount;
    m_hostSources = session.sources;
    m_hostSyncConfigured = session.syncConfigured;
}

QCoro::Task<> DevicePairClientView::connectOnce() {
    LivenessToken alive = m_scope.token();
    m_client = std::make_unique<DevicePairingClient>(*m_request, std::make_shared<CurlHttpClient>());
    const DevicePairSession session = co_await m_client->fetchSession();
    if (!alive || m_closed) co_return;
    m_connected = true;
    takeSession(session);
    // Both sides start fully ticked, so going on without touching a tick takes every listed
    // source.
    const QList<QString> ids = localIds();
    m_selectedLocal = QSet<QString>(ids.begin(), ids.end());
    m_selectedHost.clear();
    for (const DevicePairSourceInfo& s : m_hostSources)
        m_selectedHost.insert(s.id);
    m_error.clear();
    Q_EMIT changed();
}

namespace {
// In the set when it was not, out of it when it was.
void toggled(QSet<QString>& set, const QString& id) {
    if (!set.remove(id)) set.insert(id);
}
} // namespace

void DevicePairClientView::chooseDirection(const QString& direction) {
    // Clearing the direction is refused while a transfer runs. An accepted choice also drops the
    // last status text, which belonged to the earlier step.
    if (m_busy && direction.isEmpty()) return;
    m_direction = direction;
    m_status.clear();
    Q_EMIT changed();
}

void DevicePairClientView::toggleLocal(const QString& id) {
    if (m_busy) return;
    toggled(m_selectedLocal, id);
    Q_EMIT changed();
}

void DevicePairClientView::toggleHost(const QString& id) {
    if (m_busy) return;
    toggled(m_selectedHost, id);
    Q_EMIT changed();
}

void DevicePairClientView::setAllLocal(bool on) {
    const QList<QString> ids = localIds();
    m_selectedLocal = on ? QSet<QString>(ids.begin(), ids.end()) : QSet<QString>();
    Q_EMIT changed();
}

// Unlike toggleHost() this has no busy test: runPush() calls it while m_busy is still set, to tick
// the freshly fetched host list.
void DevicePairClientView::setAllHost(bool on) {
    QSet<QString> next;
    if (on)
        for (const DevicePairSourceInfo& s : m_hostSources)
            next.insert(s.id);
    m_selectedHost = next;
    Q_EMIT changed();
}

// "existing" holds the ids on the receiving side and "incoming" those about to arrive, so the two
// swap sides with the direction. Both modes are worked out together, which lets the dialog switch
// between them without asking again.
QVariantMap DevicePairClientView::confirmation(bool sending, int count, bool syncOffered,
                                               const QList<QString>& existing,
                                               const QList<QString>& incoming) const {
    const auto preview = [&](SourcesImportMode mode) {
        const SourcesImportPreview p = previewSourcesImport(existing, incoming, mode);
        return QVariantMap{{u"lines"_s, previewLines(p, sending)}, {u"removed"_s, p.removed}};
    };
    return {{u"direction"_s, sending ? u"send"_s : u"receive"_s},
            {u"count"_s, count},
            {u"syncOffered"_s, syncOffered},
            {u"merge"_s, preview(SourcesImportMode::merge)},
            {u"replace"_s, preview(SourcesImportMode::replace)}};
}

// An invalid result means that there is nothing to confirm; where the selection is the cause, the
// status text says why.
QVariant DevicePairClientView::prepareSend() {
    if (!m_client || m_busy || !m_library) return {};
    QList<QString> selected;
    // Going through the library's ids instead of the set keeps the library's order and drops ticks
    // of sources that no longer exist.
    for (const QString& id : localIds())
        if (m_selectedLocal.contains(id)) selected << id;
    const bool syncOn = syncConfigured();
    // An empty selection passes when sync is configured, because send() can carry the sync
    // settings alone into a new profile. The confirmation then shows a count of 0.
    if (selected.isEmpty() && !syncOn) {
        m_status = m_library->sources().sources().isEmpty() ? message(u"devicePairNoLocalSources"_s)
                                                            : message(u"devicePairNoneSelected"_s);
        Q_EMIT changed();
        return {};
    }
    QList<QString> existing;
    for (const DevicePairSourceInfo& s : m_hostSources)
        existing << s.id;
    return confirmation(true, int(selected.size()), syncOn, existing, selected);
}

QVariant DevicePairClientView::prepareReceive() {
    if (!m_client || m_busy) return {};
    if (m_hostSources.isEmpty() && m_hostSourceCount.value_or(0) < 1) {
        m_status = message(u"devicePairNoHostSources"_s);
        Q_EMIT changed();
        return {};
    }
    if (!m_hostSources.isEmpty() && m_selectedHost.isEmpty()) {
        m_status = message(u"devicePairNoneSelected"_s);
        Q_EMIT changed();
        return {};
    }
    QList<QString> incoming;
    if (!m_hostSources.isEmpty())
        for (const DevicePairSourceInfo& s : m_hostSources)
            if (m_selectedHost.contains(s.id)) incoming << s.id;
    // For a host that reported 4 sources but listed none, the confirmation shows 4 while the
    // incoming list stays empty.
    const int count = m_hostSources.isEmpty() ? m_hostSourceCount.value_or(0) : int(m_selectedHost.size());
    return confirmation(false, count, m_hostSyncConfigured, localIds(), incoming);
}

void DevicePairClientView::send(const QString& mode, bool includeSyncSettings, bool addAsNewProfile) {
    if (!m_client || m_busy || !m_library) return;
    QList<QString> selected;
    for (const QString& id : localIds())
        if (m_selectedLocal.contains(id)) selected << id;
    // With both ticks an empty selection sends only the sync settings into a new profile.
    if (selected.isEmpty() && !(addAsNewProfile && includeSyncSettings)) {
        m_status = message(u"devicePairNoneSelected"_s);
        Q_EMIT changed();
        return;
    }
    m_busy = true;
    m_status.clear();
    m_error.clear();
    m_offerSyncSetup = false;
    Q_EMIT changed();
    // Any other text is read as merge, so replacing has to be asked for by its exact name.
    const SourcesImportMode m = mode == u"replace" ? SourcesImportMode::replace : SourcesImportMode::merge;
    m_scope.start(runPush(selected, m, includeSyncSettings, addAsNewProfile),
                  [this, alive = m_scope.token()](std::exception_ptr error) {
                      if (!alive || m_closed) return;
                      // runPush() clears the flag only at its end, so an error thrown before that
                      // has to clear it here or the view would stay locked.
                      m_busy = false;
                      m_error = errorText(error);
                      Q_EMIT changed();
                  });
}

QCoro::Task<> DevicePairClientView::runPush(QList<QString> ids, SourcesImportMode mode, bool includeSync,
                                            bool newProfile) {
    LivenessToken alive = m_scope.token();
    SourcesExportDocument doc = co_await m_library->sources().buildSourcesExport(
        SourcesSecretsMode::plaintext, std::nullopt, QSet<QString>(ids.begin(), ids.end()));
    if (!alive || m_closed) co_return;
    // Both values stay unset without a host, and the sync settings are filled in only when they
    // were asked for.
    std::optional<QString> profileName;
    std::optional<SyncSettings> sync;
    if (ProfileProvider* p = profiles()) {
        const QString activeId = p->activeProfileId();
        for (const Profile& profile : p->profiles())
            if (profile.id() == activeId) profileName = profile.name();
        if (includeSync) sync = p->syncSettings();
    }
    const DevicePairPushResult result =
        co_await m_client->pushSources(std::move(doc), mode, newProfile, profileName, sync);
    if (!alive || m_closed) co_return;
    const bool offer = !syncConfigured();
    // A profile name in the result selects the message that names the new profile; otherwise the
    // message gives the count.
    const QString base = result.profileName
                             ? message(u"devicePairPushDoneNewProfile"_s, {*result.profileName})
                             : message(u"devicePairPushDone"_s, {result.count});
    const bool applied = result.syncResult && result.syncResult->syncApplied;
    const bool needsFolder = result.syncResult && result.syncResult->syncNeedsFolder;
    const QString status = statusAfter(true, base, applied, needsFolder);
    // The push is already done at this point, so a failed refresh is not reported as a failed
    // transfer. The count from the push result then replaces the old number.
    try {
        const DevicePairSession session = co_await m_client->fetchSession();
        if (!alive || m_closed) co_return;
        takeSession(session);
        setAllHost(true);
    } catch (const std::exception&) {
        if (!alive || m_closed) co_return;
        // The host list stays as it was.
        m_hostSourceCount = result.count;
    }
    m_busy = false;
    m_status = status;
    m_offerSyncSetup = offer;
    Q_EMIT changed();
}

void DevicePairClientView::receive(const QString& mode, bool includeSyncSettings) {
    if (!m_client || m_busy || !m_library) return;
    // No set at all differs from an empty one: it is passed when the host listed no sources, so
    // that there was nothing to tick.
    std::optional<QSet<QString>> ids;
    if (!m_hostSources.isEmpty()) ids = m_selectedHost;
    m_busy = true;
    m_status.clear();
    m_error.clear();
    m_offerSyncSetup = false;
    Q_EMIT changed();
    const SourcesImportMode m = mode == u"replace" ? SourcesImportMode::replace : SourcesImportMode::merge;
    m_scope.start(runPull(ids, m, includeSyncSettings),
                  [this, alive = m_scope.token()](std::exception_ptr error) {
                      if (!alive || m_closed) return;
                      m_busy = false;
                      m_error = errorText(error);
                      Q_EMIT changed();
                  });
}

QCoro::Task<> DevicePairClientView::runPull(std::optional<QSet<QString>> ids, SourcesImportMode mode,
                                            bool includeSync) {
    LivenessToken alive = m_scope.token();
    DevicePairPullResult pulled = co_await m_client->pullSources(includeSync, ids);
    if (!alive || m_closed) co_return;
    // The sources go in before the sync settings are applied. An error in the later step reaches
    // the handler in receive() with the import already done.
    const int count = co_await m_library->sources().importSourcesDocument(std::move(pulled.document), mode);
    if (!alive || m_closed) co_return;
    bool applied = false;
    bool needsFolder = false;
    if (pulled.syncSettings && profiles()) {
        const PairingSyncApplyResult r =
            co_await applyPairingSyncSettings(*pulled.syncSettings, *profiles(), std::nullopt);
        if (!alive || m_closed) co_return;
        applied = r.applied;
        needsFolder = r.needsFolder;
    }
    m_busy = false;
    m_status = statusAfter(false, message(u"devicePairPullDone"_s, {count}), applied, needsFolder);
    // Built again from the library after the import, so that new sources are ticked and ids no
    // longer present drop out.
    setAllLocal(true);
    m_offerSyncSetup = needsFolder || !syncConfigured();
    Q_EMIT changed();
}

QString DevicePairClientView::statusAfter(bool towardsHost, const QString& base, bool applied,
                                          bool needsFolder) const {
    // A missing folder takes precedence: with both flags set only that line is added. With neither
    // set the base text stands alone.
    if (needsFolder) return base + u'\n' + message(u"devicePairSyncNeedsFolder"_s);
    if (applied)
        return base + u'\n' +
               message(towardsHost ? u"devicePairSyncAppliedHost"_s : u"devicePairSyncAppliedLocal"_s);
    return base;
}

void DevicePairClientView::refreshSyncOffer() {
    if (m_closed) return;
    m_offerSyncSetup = !syncConfigured();
    Q_EMIT changed();
}

void DevicePairClientView::close() {
    if (m_closed) return;
    // The flag and the scope come first, so that a coroutine or error handler woken by closing the
    // client finds the view closed and changes nothing. A second call, such as the destructor's,
    // returns above.
    m_closed = true;
    m_scope.dispose();
    if (m_client) m_client->close();
    m_client.reset();
}

} // namespace zelv
