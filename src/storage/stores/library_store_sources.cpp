// The source list: one section without secrets, each password and Plex token in secure storage.

#include "foundation/diagnostics/log_redactor.h"
#include "foundation/files/json_file_workers.h"
#include "storage/stores/channel_sources_bridge.h"
#include "storage/stores/library_store_internal.h"

#include <vector>

namespace zelv {

using namespace library_store_detail;

namespace {

const QString kSources = QStringLiteral("iptv_sources");
const QString kSourcesUpdatedAt = QStringLiteral("iptv_sources_updated_at");
const QString kPlexActiveUrl = QStringLiteral("plex_active_url.");

bool hasText(const std::optional<QString>& s) {
    return s && !s->isEmpty();
}

void registerSourceSecrets(const QList<IptvSource>& sources) {
    QList<std::optional<QString>> secrets;
    secrets.reserve(sources.size() * 2);
    for (const IptvSource& s : sources) {
        secrets.append(s.password());
        secrets.append(s.plexAccountToken());
    }
    LogRedactor::instance().registerSecrets(secrets);
}

} // namespace

QString LibraryStore::sourcePasswordKey(const QString& sourceId) {
    return QStringLiteral("iptv_source_password.") + sourceId;
}

QString LibraryStore::sourcePlexAccountKey(const QString& sourceId) {
    return QStringLiteral("iptv_source_plex_account.") + sourceId;
}

std::optional<DateTime> LibraryStore::readSourcesUpdatedAt(const ScopedPrefs& prefs) const {
    const QString text = prefs.getString(kSourcesUpdatedAt).value_or(QString());
    if (text.isEmpty()) return std::nullopt;
    const auto at = DateTime::parse(text);
    if (!at) return std::nullopt;
    return at->toUtc();
}

QCoro::Task<QList<IptvSource>> LibraryStore::loadSources() {
    ScopedPrefs p = co_await ensurePrefs();
    std::shared_ptr<Frame> frame = m_frame;
    const std::optional<QString> text = p.getString(kSources);
    if (!text) {
        std::optional<QList<IptvSource>> adopted = co_await ChannelSourcesBridge::instance().pullSibling();
        co_return adopted.value_or(QList<IptvSource>{});
    }

    QList<JsonMap> maps;
    QString damage;
    try {
        maps = co_await decodeMapList(*text);
    } catch (const JsonFormatError& e) {
        damage = e.message();
    }
    // Unreadable is not empty: a list that decodes to nothing but isn't "[]" (or "") fails.
    if (damage.isEmpty() && maps.isEmpty() && !text->isEmpty()) {
        if (text->size() >= kJsonWorkerMinChars) {
            damage = QStringLiteral("no source objects");
        } else {
            QString reason;
            auto doc = parseText(*text, &reason);
            if (!doc)
                damage = reason;
            else if (!doc->root().isArray())
                damage = QStringLiteral("not a JSON array");
            else if (!doc->root().toArray().isEmpty())
                damage = QStringLiteral("no source objects");
        }
    }
    if (!damage.isEmpty()) {
        co_await keepDamaged(p, kSources, *text, damage);
        throw UnreadableSectionError(QStringLiteral("The source list can't be read (") + damage +
                                     QStringLiteral("); it was kept unchanged."));
    }

    QList<IptvSource> sources;
    sources.reserve(maps.size());
    bool resave = false;
    for (const JsonMap& map : maps) {
        const JsonObject obj = map.object();
        std::optional<IptvSource> source = IptvSource::tryFromJson(obj); // a bad known source throws
        if (!source) {
            resave = true;
            continue;
        }
        sources.append(*source);
    }

    // All password reads together, then all token reads.
    std::vector<QCoro::Task<SecretRead>> passwordReads;
    passwordReads.reserve(size_t(sources.size()));
    for (const IptvSource& s : sources)
        passwordReads.push_back(frame->secrets->readEntry(secureKey(sourcePasswordKey(s.id()))));
    std::vector<SecretRead> passwords;
    for (auto& r : passwordReads)
        passwords.push_back(co_await std::move(r));
    std::vector<std::optional<QCoro::Task<SecretRead>>> tokenReads;
    for (const IptvSource& s : sources) {
        if (s.type() == IptvSourceType::plex)
            tokenReads.emplace_back(frame->secrets->readEntry(secureKey(sourcePlexAccountKey(s.id()))));
        else
            tokenReads.emplace_back(std::nullopt);
    }
    std::vector<SecretRead> tokens;
    for (auto& r : tokenReads) {
        SecretRead read;
        if (r) read = co_await std::move(*r);
        tokens.push_back(std::move(read));
    }

    bool unreadable = false;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const IptvSource element = sources.at(i);
        IptvSource out = element;
        const SecretRead& pw = passwords[size_t(i)];
        const SecretRead& token = tokens[size_t(i)];
        if (pw.unavailable || token.unavailable) {
            frame->unreadableSecretSourceIds.insert(element.id());
            unreadable = true;
        }
        if (hasText(pw.value)) {
            out = out.copyWith({.password = *pw.value});
            if (hasText(element.password())) resave = true;
        } else if (hasText(element.password()) && !pw.unavailable) {
            co_await frame->secrets->write(secureKey(sourcePasswordKey(element.id())), *element.password());
            resave = true;
        }
        if (hasText(token.value)) {
            out = out.copyWith({.plexAccountToken = *token.value});
            if (hasText(element.plexAccountToken())) resave = true;
        } else if (hasText(element.plexAccountToken()) && !token.unavailable) {
            co_await frame->secrets->write(secureKey(sourcePlexAccountKey(element.id())),
                                           *element.plexAccountToken());
            resave = true;
        }
        sources[i] = out;
    }
    // With the keyring away, a rewrite would fail at its first secret: the section stays as
    // it is until a load can move its secrets.
    if (resave && !unreadable) {
        co_await saveSources(sources);
    }

    std::optional<QList<IptvSource>> adopted = co_await ChannelSourcesBridge::instance().pullSibling();
    if (adopted) sources = *adopted;
    registerSourceSecrets(sources);
    co_return sources;
}

QCoro::Task<> LibraryStore::saveSources(QList<IptvSource> sources) {
    ScopedPrefs p = co_await ensurePrefs();
    std::shared_ptr<Frame> frame = m_frame;
    for (const IptvSource& s : sources) {
        const QString pwKey = secureKey(sourcePasswordKey(s.id()));
        const QString tokenKey = secureKey(sourcePlexAccountKey(s.id()));
        // A source whose secrets could not be read comes back without them: keep its entries.
        const bool keepMissing = frame->unreadableSecretSourceIds.contains(s.id());
        if (hasText(s.password())) {
            co_await frame->secrets->write(pwKey, *s.password());
        } else if (!keepMissing) {
            co_await frame->secrets->remove(pwKey);
        }
        if (s.type() == IptvSourceType::plex && hasText(s.plexAccountToken())) {
            co_await frame->secrets->write(tokenKey, *s.plexAccountToken());
        } else if (!keepMissing) {
            co_await frame->secrets->remove(tokenKey);
        }
        if (hasText(s.password())) frame->unreadableSecretSourceIds.remove(s.id());
    }
    JsonWriter w;
    w.beginArray();
    for (const IptvSource& s : sources)
        s.writeJson(w, IptvSource::Secrets::omit);
    w.endArray();
    co_await p.setString(kSources, fromUtf8(w.text()));
    co_await p.setString(kSourcesUpdatedAt, frame->clock->nowUtc().toIsoString());
    registerSourceSecrets(sources);
    // Not awaited: publishing never holds up a save.
    ChannelSourcesBridge::instance().publish(frame->profileId);
}

QCoro::Task<> LibraryStore::deleteSourcePassword(QString sourceId) {
    ScopedPrefs p = co_await ensurePrefs();
    std::shared_ptr<Frame> frame = m_frame;
    co_await frame->secrets->remove(secureKey(sourcePasswordKey(sourceId)));
    co_await frame->secrets->remove(secureKey(sourcePlexAccountKey(sourceId)));
    frame->unreadableSecretSourceIds.remove(sourceId);
    co_await p.remove(kPlexActiveUrl + sourceId);
}

} // namespace zelv
