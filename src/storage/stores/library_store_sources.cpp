// The source list: one section without secrets, each password, Plex token and credential-bearing
// address in secure storage. Secure storage is asked only about sources that carry a secret.

#include "base/json.h"
#include "foundation/async/async_semaphore.h"
#include "foundation/diagnostics/log_redactor.h"
#include "models/address_credentials.h"
#include "storage/stores/channel_sources_bridge.h"
#include "storage/stores/library_store_sections.h"

#include <map>
#include <memory>
#include <vector>

namespace zelv {

using library_store_detail::sections;
using library_store_detail::StoredSources;

namespace {

bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// Playlists and guides carry no password of their own.
bool carriesPassword(IptvSourceType type) {
    return type != IptvSourceType::m3u && type != IptvSourceType::xmltv;
}

bool hasCredentials(const std::optional<QString>& address) {
    return address && addressHasCredentials(*address);
}

bool isMasked(const std::optional<QString>& address) {
    return address && isMaskedAddress(*address);
}

// The secure entry of a source's addresses: the full ones that carry credentials, or none.
std::optional<QString> addressEntry(const IptvSource& source) {
    const bool playlist = hasCredentials(source.playlistUrl());
    const bool guide = hasCredentials(source.epgUrl());
    if (!playlist && !guide) return std::nullopt;
    JsonWriter w;
    w.beginObject();
    if (playlist) w.field("playlistUrl", *source.playlistUrl());
    if (guide) w.field("epgUrl", *source.epgUrl());
    w.endObject();
    return QString::fromStdString(w.take());
}

// The stored (masked) address with its credentials put back from the entry, when the entry's
// address masks to exactly it; else the stored one.
std::optional<QString> restoredAddress(const std::optional<QString>& stored,
                                       const std::optional<JsonObject>& entry, std::string_view name) {
    if (!stored || !entry || !isMaskedAddress(*stored)) return stored;
    const std::optional<QString> full = entry->optString(name);
    if (full && maskAddressCredentials(*full) == *stored) return full;
    return stored;
}

void registerSourceSecrets(const QList<IptvSource>& sources) {
    QList<std::optional<QString>> secrets;
    secrets.reserve(sources.size() * 2);
    for (const IptvSource& source : sources) {
        secrets.append(source.password());
        secrets.append(source.plexAccountToken());
        for (const std::optional<QString>& address : {source.playlistUrl(), source.epgUrl()})
            if (address)
                for (const QString& value : addressCredentialValues(*address))
                    secrets.append(value);
    }
    LogRedactor::instance().registerSecrets(secrets);
}

// Reads a secure entry and notes whether it may exist.
QCoro::Task<SecretRead> readKnown(std::shared_ptr<LibraryStore::Frame> frame, QString key) {
    SecretRead read = co_await frame->secrets->readEntry(key);
    if (read.unavailable || read.value) frame->sourceSecretKeys.insert(key);
    co_return read;
}

// The saves of one profile's source list, one at a time across store objects: a row update
// reads the stored list and writes it back, and a whole-list save between the two would be lost.
class SourcesSaveSlot {
public:
    static QCoro::Task<std::unique_ptr<SourcesSaveSlot>> take(QString profileId) {
        static std::map<QString, std::shared_ptr<AsyncSemaphore>> byProfile;
        std::shared_ptr<AsyncSemaphore>& slot = byProfile[profileId];
        if (!slot) slot = std::make_shared<AsyncSemaphore>(1);
        const std::shared_ptr<AsyncSemaphore> held = slot;
        co_await held->acquire();
        co_return std::unique_ptr<SourcesSaveSlot>(new SourcesSaveSlot(held));
    }
    ~SourcesSaveSlot() { m_slot->release(); }
    SourcesSaveSlot(const SourcesSaveSlot&) = delete;
    SourcesSaveSlot& operator=(const SourcesSaveSlot&) = delete;

private:
    explicit SourcesSaveSlot(std::shared_ptr<AsyncSemaphore> slot) : m_slot(std::move(slot)) {}
    std::shared_ptr<AsyncSemaphore> m_slot;
};

bool holdsSecret(const IptvSource& source) {
    return hasText(source.password()) ||
           (source.type() == IptvSourceType::plex && hasText(source.plexAccountToken()));
}

// One source's entries in secure storage as its record has them. True when the source may
// carry the mark of holding nothing there.
QCoro::Task<bool> storeSourceSecrets(std::shared_ptr<LibraryStore::Frame> frame, IptvSource source) {
    // For a source not accounted for, an entry of a kind it can carry may exist.
    const auto mayExist = [&frame](const QString& id, const QString& key, bool kindCarriesIt) {
        return frame->accountedSourceIds.contains(id) ? frame->sourceSecretKeys.contains(key) : kindCarriesIt;
    };
    const auto put = [&frame](const QString& key, const QString& value) -> QCoro::Task<> {
        co_await frame->secrets->write(key, value);
        frame->sourceSecretKeys.insert(key);
    };
    const auto drop = [&frame](const QString& key) -> QCoro::Task<> {
        co_await frame->secrets->remove(key);
        frame->sourceSecretKeys.remove(key);
    };
    const QString passwordKey = frame->secureKey(LibraryStore::sourcePasswordKey(source.id()));
    const QString tokenKey = frame->secureKey(LibraryStore::sourcePlexAccountKey(source.id()));
    const QString addressKey = frame->secureKey(LibraryStore::sourceAddressKey(source.id()));
    // A source whose secrets could not be read comes back without them: keep its entries.
    const bool keepMissing = frame->unreadableSecretSourceIds.contains(source.id());
    if (hasText(source.password())) {
        co_await put(passwordKey, *source.password());
    } else if (!keepMissing && mayExist(source.id(), passwordKey, carriesPassword(source.type()))) {
        co_await drop(passwordKey);
    }
    if (source.type() == IptvSourceType::plex && hasText(source.plexAccountToken())) {
        co_await put(tokenKey, *source.plexAccountToken());
    } else if (!keepMissing && mayExist(source.id(), tokenKey, carriesPassword(source.type()))) {
        co_await drop(tokenKey);
    }
    if (const std::optional<QString> entry = addressEntry(source)) {
        co_await put(addressKey, *entry);
    } else if (!keepMissing && mayExist(source.id(), addressKey, false)) {
        co_await drop(addressKey);
    }
    if (hasText(source.password()) || addressEntry(source))
        frame->unreadableSecretSourceIds.remove(source.id());
    frame->accountedSourceIds.insert(source.id());
    co_return carriesPassword(source.type()) && !holdsSecret(source) &&
        !frame->unreadableSecretSourceIds.contains(source.id()) &&
        !frame->sourceSecretKeys.contains(passwordKey) && !frame->sourceSecretKeys.contains(tokenKey);
}

} // namespace

QString LibraryStore::sourcePasswordKey(const QString& sourceId) {
    return QStringLiteral("iptv_source_password.") + sourceId;
}

QString LibraryStore::sourcePlexAccountKey(const QString& sourceId) {
    return QStringLiteral("iptv_source_plex_account.") + sourceId;
}

QString LibraryStore::sourceAddressKey(const QString& sourceId) {
    return QStringLiteral("iptv_source_address.") + sourceId;
}

std::optional<DateTime> LibraryStore::readSourcesUpdatedAt(const ScopedPrefs& prefs) const {
    const QString text = prefs.getString(sections().sourcesUpdatedAt.key).value_or(QString());
    if (text.isEmpty()) return std::nullopt;
    const auto at = DateTime::parse(text);
    if (!at) return std::nullopt;
    return at->toUtc();
}

// These hold the frame and never touch the store after a wait: the store may be gone by then.
QCoro::Task<QList<IptvSource>> LibraryStore::loadSources() {
    std::shared_ptr<Frame> frame = m_frame;
    ScopedPrefs prefs = co_await ensurePrefsIn(frame);
    if (!prefs.getString(sections().sources.key)) {
        std::optional<QList<IptvSource>> adopted = co_await ChannelSourcesBridge::instance().pullSibling();
        co_return adopted.value_or(QList<IptvSource>{});
    }
    // An unreadable list fails here (its text kept): it is never taken for empty.
    StoredSources stored = co_await loadSectionIn(frame, sections().sources);
    QList<IptvSource> sources = std::move(stored.sources);
    bool resave = stored.droppedUnknown;
    frame->markedWithoutSecrets = stored.withoutSecureSecrets;

    // Each kind of read started for all sources together, then awaited in turn; a source
    // without a secret of that kind is not asked about.
    using Read = std::optional<QCoro::Task<SecretRead>>;
    std::vector<Read> passwordReads;
    std::vector<Read> tokenReads;
    std::vector<Read> addressReads;
    for (const IptvSource& source : sources) {
        const bool mayHold =
            carriesPassword(source.type()) && !stored.withoutSecureSecrets.contains(source.id());
        passwordReads.push_back(mayHold
                                    ? Read(readKnown(frame, frame->secureKey(sourcePasswordKey(source.id()))))
                                    : std::nullopt);
        tokenReads.push_back(mayHold && source.type() == IptvSourceType::plex
                                 ? Read(readKnown(frame, frame->secureKey(sourcePlexAccountKey(source.id()))))
                                 : std::nullopt);
        const bool address = hasCredentials(source.playlistUrl()) || hasCredentials(source.epgUrl()) ||
                             isMasked(source.playlistUrl()) || isMasked(source.epgUrl());
        addressReads.push_back(
            address ? Read(readKnown(frame, frame->secureKey(sourceAddressKey(source.id())))) : std::nullopt);
    }
    const auto awaitAll = [](std::vector<Read>& reads) -> QCoro::Task<std::vector<SecretRead>> {
        std::vector<SecretRead> out;
        out.reserve(reads.size());
        for (Read& read : reads) {
            SecretRead r;
            if (read) r = co_await std::move(*read);
            out.push_back(std::move(r));
        }
        co_return out;
    };
    const std::vector<SecretRead> passwords = co_await awaitAll(passwordReads);
    const std::vector<SecretRead> tokens = co_await awaitAll(tokenReads);
    const std::vector<SecretRead> addresses = co_await awaitAll(addressReads);

    bool unreadable = false;
    for (qsizetype index = 0; index < sources.size(); ++index) {
        const IptvSource listed = sources.at(index);
        IptvSource withSecrets = listed;
        const SecretRead& password = passwords[size_t(index)];
        const SecretRead& token = tokens[size_t(index)];
        const SecretRead& address = addresses[size_t(index)];
        if (password.unavailable || token.unavailable || address.unavailable) {
            frame->unreadableSecretSourceIds.insert(listed.id());
            unreadable = true;
        }
        if (hasText(password.value)) {
            withSecrets = withSecrets.copyWith({.password = *password.value});
            if (hasText(listed.password())) resave = true;
        } else if (hasText(listed.password()) && !password.unavailable) {
            const QString key = frame->secureKey(sourcePasswordKey(listed.id()));
            co_await frame->secrets->write(key, *listed.password());
            frame->sourceSecretKeys.insert(key);
            resave = true;
        }
        if (hasText(token.value)) {
            withSecrets = withSecrets.copyWith({.plexAccountToken = *token.value});
            if (hasText(listed.plexAccountToken())) resave = true;
        } else if (hasText(listed.plexAccountToken()) && !token.unavailable) {
            const QString key = frame->secureKey(sourcePlexAccountKey(listed.id()));
            co_await frame->secrets->write(key, *listed.plexAccountToken());
            frame->sourceSecretKeys.insert(key);
            resave = true;
        }
        // Clear addresses of an older section are moved by the rewrite below; masked ones get
        // their credentials back.
        if (hasCredentials(listed.playlistUrl()) || hasCredentials(listed.epgUrl())) resave = true;
        if (address.value) {
            std::optional<JsonObject> entry;
            if (std::optional<JsonDocument> doc = JsonDocument::tryParse(address.value->toStdString());
                doc && doc->root().isObject())
                entry = doc->root().toObject();
            if (!entry) logW(u"storage", QStringLiteral("A source's secure address entry is unreadable"));
            IptvSource::Fields f = withSecrets.fields();
            f.playlistUrl = restoredAddress(f.playlistUrl, entry, "playlistUrl");
            f.epgUrl = restoredAddress(f.epgUrl, entry, "epgUrl");
            withSecrets = IptvSource(std::move(f));
        }
        sources[index] = withSecrets;
    }
    for (const IptvSource& source : std::as_const(sources))
        frame->accountedSourceIds.insert(source.id());
    // With the keyring away, a rewrite would fail at its first secret: the section stays as
    // it is until a load can move its secrets.
    if (resave && !unreadable) {
        co_await saveSourcesIn(frame, sources);
    }

    std::optional<QList<IptvSource>> adopted = co_await ChannelSourcesBridge::instance().pullSibling();
    if (adopted) sources = *adopted;
    registerSourceSecrets(sources);
    co_return sources;
}

QCoro::Task<> LibraryStore::saveSources(QList<IptvSource> sources) {
    return saveSourcesIn(m_frame, std::move(sources));
}

QCoro::Task<> LibraryStore::saveSourcesIn(std::shared_ptr<Frame> frame, QList<IptvSource> sources) {
    const std::unique_ptr<SourcesSaveSlot> slot = co_await SourcesSaveSlot::take(frame->profileId);
    co_await ensurePrefsIn(frame); // no secret is written for a list that can't be saved
    // A source marked as holding nothing that now gets a secret loses its mark before the
    // secret is written: a stop between the two writes must not leave the secret unread.
    QSet<QString> stillMarked;
    bool unmarks = false;
    for (const IptvSource& source : sources) {
        if (!frame->markedWithoutSecrets.contains(source.id())) continue;
        if (holdsSecret(source))
            unmarks = true;
        else
            stillMarked.insert(source.id());
    }
    if (unmarks) {
        co_await saveSectionIn(frame, sections().sources,
                               StoredSources{.sources = sources, .withoutSecureSecrets = stillMarked});
        frame->markedWithoutSecrets = stillMarked;
    }
    QSet<QString> marked;
    for (const IptvSource& source : sources)
        if (co_await storeSourceSecrets(frame, source)) marked.insert(source.id());
    co_await saveSectionIn(frame, sections().sources,
                           StoredSources{.sources = sources, .withoutSecureSecrets = marked});
    frame->markedWithoutSecrets = marked;
    co_await saveSectionIn(frame, sections().sourcesUpdatedAt,
                           std::optional<DateTime>(frame->clock->nowUtc()));
    registerSourceSecrets(sources);
    // Not awaited: publishing never holds up a save.
    ChannelSourcesBridge::instance().publish(frame->profileId);
}

QCoro::Task<bool> LibraryStore::saveSourceRow(IptvSource row) {
    std::shared_ptr<Frame> frame = m_frame;
    const std::unique_ptr<SourcesSaveSlot> slot = co_await SourcesSaveSlot::take(frame->profileId);
    ScopedPrefs prefs = co_await ensurePrefsIn(frame);
    if (!prefs.getString(sections().sources.key)) co_return false;
    // The list as it is stored now, not as this object last read it.
    StoredSources stored = co_await loadSectionIn(frame, sections().sources);
    const auto at = std::find_if(stored.sources.begin(), stored.sources.end(),
                                 [&row](const IptvSource& s) { return s.id() == row.id(); });
    if (at == stored.sources.end()) co_return false;
    *at = row;
    // Its mark goes before its secret is written, as for a whole list.
    if (stored.withoutSecureSecrets.remove(row.id()) && holdsSecret(row))
        co_await saveSectionIn(frame, sections().sources, stored);
    if (co_await storeSourceSecrets(frame, row)) stored.withoutSecureSecrets.insert(row.id());
    co_await saveSectionIn(frame, sections().sources, stored);
    frame->markedWithoutSecrets = stored.withoutSecureSecrets;
    co_await saveSectionIn(frame, sections().sourcesUpdatedAt,
                           std::optional<DateTime>(frame->clock->nowUtc()));
    registerSourceSecrets({row});
    ChannelSourcesBridge::instance().publish(frame->profileId);
    co_return true;
}

void LibraryStore::noteNewSource(const QString& sourceId) {
    m_frame->accountedSourceIds.insert(sourceId);
}

QCoro::Task<> LibraryStore::deleteSourcePassword(QString sourceId) {
    std::shared_ptr<Frame> frame = m_frame;
    co_await ensurePrefsIn(frame);
    for (const QString& name :
         {sourcePasswordKey(sourceId), sourcePlexAccountKey(sourceId), sourceAddressKey(sourceId)}) {
        const QString key = frame->secureKey(name);
        if (frame->accountedSourceIds.contains(sourceId) && !frame->sourceSecretKeys.contains(key)) continue;
        co_await frame->secrets->remove(key);
        frame->sourceSecretKeys.remove(key);
    }
    frame->unreadableSecretSourceIds.remove(sourceId);
    co_await saveSectionIn(frame, sections().plexActiveUrl.forItem(sourceId), std::optional<QString>());
}

} // namespace zelv
