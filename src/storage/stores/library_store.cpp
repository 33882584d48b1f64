/*
 * Opens the prefixed preference view of a profile and provides the JSON, damage-keeping and file
 * path helpers around it. The state sits in a Frame held by shared_ptr, and the coroutines that
 * wait take that pointer or plain values instead of the store, so they can finish after the store
 * is gone. The first ensurePrefs starts the opening; calls made meanwhile join it, and later ones
 * get a copy of the finished view.
 */
#include "storage/stores/library_store.h"

#include "base/json.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/files/damaged_copy.h"
#include "foundation/files/file_id.h"
#include "foundation/files/json_file_workers.h"
#include "foundation/files/private_files.h"
#include "foundation/host/platform_directories.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/library_store_internal.h"

namespace zelv {

using namespace library_store_detail;

// The reason may be null and is written only on failure. The parser gets a view into utf8, so that
// array has to be a named local that lives through the call.
std::optional<JsonDocument> library_store_detail::parseText(const QString& text, QString* reason) {
    const QByteArray utf8 = text.toUtf8();
    QString error;
    auto doc = JsonDocument::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())), &error);
    if (!doc && reason) *reason = error.isEmpty() ? QStringLiteral("not JSON") : error;
    return doc;
}

LibraryStore::LibraryStore(QString profileId, const Clock& clock) : m_frame(std::make_shared<Frame>()) {
    // Must come before the id check, which does not accept an empty id.
    if (profileId.isEmpty()) profileId = kDefaultProfileId;
    requireSafeFileId(profileId);
    m_frame->profileId = profileId;
    m_frame->prefix = keyPrefixFor(profileId);
    // Kept as a bare pointer: the clock has to outlive the frame, which a running coroutine may
    // hold longer than the store lives.
    m_frame->clock = &clock;
    m_frame->secrets = SecretStore::instance();
}

LibraryStore::~LibraryStore() = default;

const QString& LibraryStore::profileId() const {
    return m_frame->profileId;
}

void LibraryStore::setStrictReads(bool strict) {
    m_frame->strictReads = strict;
}

bool LibraryStore::strictReads() const {
    return m_frame->strictReads;
}

bool LibraryStore::hasUnreadableSourceSecrets() const {
    return !m_frame->unreadableSecretSourceIds.isEmpty();
}

QString LibraryStore::keyPrefix() const {
    return m_frame->prefix;
}

// The closing dot keeps ids that begin alike apart: "profile.a." is no prefix of "profile.ab.x",
// which "profile.a" would be.
QString LibraryStore::keyPrefixFor(const QString& profileId) {
    if (profileId == kDefaultProfileId) return {};
    return QStringLiteral("profile.") + profileId + u'.';
}

QCoro::Task<LibraryStore::ScopedPrefs> LibraryStore::openScoped(std::shared_ptr<Frame> frame) {
    if (!frame->prefs) {
        frame->prefs = co_await PreferenceStore::instance();
    }
    frame->scoped.emplace(frame->prefs, frame->prefix);
    // A copy: QCoro moves from an lvalue given to co_return.
    ScopedPrefs view = *frame->scoped;
    co_return view;
}

QCoro::Task<LibraryStore::ScopedPrefs> LibraryStore::ensurePrefs() {
    // Copies the frame pointer during the call, so the returned task no longer needs this object.
    return ensurePrefsIn(m_frame);
}

QCoro::Task<LibraryStore::ScopedPrefs> LibraryStore::ensurePrefsIn(std::shared_ptr<Frame> frame) {
    if (frame->scoped) {
        ScopedPrefs view = *frame->scoped; // QCoro moves from a co_returned lvalue
        co_return view;
    }
    // The pending task is stored before this coroutine waits, so a second caller finds it valid
    // and does not open again. The wait goes through a local copy of the handle.
    if (!frame->pending.isValid()) frame->pending = SharedTask<ScopedPrefs>(openScoped(frame));
    SharedTask<ScopedPrefs> pending = frame->pending;
    co_return co_await pending.future();
}

QCoro::Task<QString> LibraryStore::encodeJson(std::function<void(JsonWriter&)> write, qsizetype count) {
    // The closure owns the writer function, and can therefore be moved to a worker thread as a
    // whole.
    auto encode = [write = std::move(write)] {
        JsonWriter writer;
        write(writer);
        return fromUtf8(writer.text());
    };
    // The count comes from the caller and is not checked against what is written. With 63 entries
    // the text is made right here, with 64 on a worker.
    if (count < kEncodeOffLoopEntries) co_return encode();
    co_return co_await zelvCompute(std::move(encode), QStringLiteral("store-encode"));
}

QCoro::Task<QList<JsonMap>> LibraryStore::decodeMapList(QString text) {
    if (text.isEmpty()) co_return QList<JsonMap>{};
    co_return co_await decodeJsonListMapsInIsolate(std::move(text));
}

QCoro::Task<> LibraryStore::keepDamaged(std::shared_ptr<Frame> frame, ScopedPrefs prefs, QString name,
                                        QString text, QString reason) {
    // The keys found under this base already carry the profile prefix, so they are read through
    // the store itself; prefs.getString would add the prefix a second time.
    const QString base = name + kDamagedInfix;
    // One copy of the same bytes is enough, however often the section is loaded.
    for (const QString& key : prefs.store().keys(prefs.k(base)))
        if (prefs.store().getString(key) == text) co_return;
    const QString copy = damagedCopyName(name, frame->clock->now());
    // Awaited before the report: if the write throws, no report names a copy that was not stored.
    co_await prefs.setString(copy, text);
    reportDamage(QStringLiteral("section ") + prefs.k(name), prefs.k(copy), reason);
}

// Gets the entry's name and the reason but not its text, so the secret itself can't end up in the
// report.
void LibraryStore::reportDamagedSecret(const Frame& frame, const QString& name, const QString& reason) {
    reportDamage(QStringLiteral("secure entry ") + frame.secureKey(name), QStringLiteral("(left in place)"),
                 reason);
}

// ---- files ----

QCoro::Task<QString> LibraryStore::profileDirectory() const {
    return AppDocuments::profileDirectory(profileId());
}

namespace {
// Takes its strings by value because the path getters return the task without awaiting it;
// references to their temporaries would dangle once this coroutine is suspended.
QCoro::Task<QString> sideFile(QString profileId, QString name) {
    const QString folder = co_await AppDocuments::profileDirectory(profileId);
    co_return folder + u'/' + name;
}
} // namespace

QCoro::Task<QString> LibraryStore::catalogFilePath() const {
    return sideFile(profileId(), QStringLiteral("media_catalog.json"));
}
QCoro::Task<QString> LibraryStore::vodCacheFilePath() const {
    return sideFile(profileId(), QStringLiteral("vod_stream_cache.json"));
}
QCoro::Task<QString> LibraryStore::liveIndexFilePath() const {
    return sideFile(profileId(), QStringLiteral("live_channel_index.json"));
}
QCoro::Task<QString> LibraryStore::homeShelfSnapshotFilePath() const {
    return sideFile(profileId(), QStringLiteral("home_shelf_snapshot.json"));
}

} // namespace zelv
