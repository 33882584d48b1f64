// The source list: one section without secrets, each password and Plex token in secure storage.

#include "foundation/diagnostics/log_redactor.h"
#include "storage/stores/channel_sources_bridge.h"
#include "storage/stores/library_store_sections.h"

#include <vector>

namespace zelv {

using library_store_detail::sections;
using library_store_detail::StoredSources;

namespace {

bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

void registerSourceSecrets(const QList<IptvSource>& sources) {
    QList<std::optional<QString>> secrets;
    secrets.reserve(sources.size() * 2);
    for (const IptvSource& source : sources) {
        secrets.append(source.password());
        secrets.append(source.plexAccountToken());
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

    // All password reads together, then all token reads.
    std::vector<QCoro::Task<SecretRead>> passwordReads;
    passwordReads.reserve(size_t(sources.size()));
    for (const IptvSource& source : sources)
        passwordReads.push_back(frame->secrets->readEntry(frame->secureKey(sourcePasswordKey(source.id()))));
    std::vector<SecretRead> passwords;
    for (auto& passwordRead : passwordReads)
        passwords.push_back(co_await std::move(passwordRead));
    std::vector<std::optional<QCoro::Task<SecretRead>>> tokenReads;
    for (const IptvSource& source : sources) {
        if (source.type() == IptvSourceType::plex)
            tokenReads.emplace_back(
                frame->secrets->readEntry(frame->secureKey(sourcePlexAccountKey(source.id()))));
        else
            tokenReads.emplace_back(std::nullopt);
    }
    std::vector<SecretRead> tokens;
    for (auto& tokenRead : tokenReads) {
        SecretRead token;
        if (tokenRead) token = co_await std::move(*tokenRead);
        tokens.push_back(std::move(token));
    }

    bool unreadable = false;
    for (qsizetype index = 0; index < sources.size(); ++index) {
        const IptvSource listed = sources.at(index);
        IptvSource withSecrets = listed;
        const SecretRead& password = passwords[size_t(index)];
        const SecretRead& token = tokens[size_t(index)];
        if (password.unavailable || token.unavailable) {
            frame->unreadableSecretSourceIds.insert(listed.id());
            unreadable = true;
        }
        if (hasText(password.value)) {
            withSecrets = withSecrets.copyWith({.password = *password.value});
            if (hasText(listed.password())) resave = true;
        } else if (hasText(listed.password()) && !password.unavailable) {
            co_await frame->secrets->write(frame->secureKey(sourcePasswordKey(listed.id())),
                                           *listed.password());
            resave = true;
        }
        if (hasText(token.value)) {
            withSecrets = withSecrets.copyWith({.plexAccountToken = *token.value});
            if (hasText(listed.plexAccountToken())) resave = true;
        } else if (hasText(listed.plexAccountToken()) && !token.unavailable) {
            co_await frame->secrets->write(frame->secureKey(sourcePlexAccountKey(listed.id())),
                                           *listed.plexAccountToken());
            resave = true;
        }
        sources[index] = withSecrets;
    }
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
    co_await ensurePrefsIn(frame); // no secret is written for a list that can't be saved
    for (const IptvSource& source : sources) {
        const QString passwordKey = frame->secureKey(sourcePasswordKey(source.id()));
        const QString tokenKey = frame->secureKey(sourcePlexAccountKey(source.id()));
        // A source whose secrets could not be read comes back without them: keep its entries.
        const bool keepMissing = frame->unreadableSecretSourceIds.contains(source.id());
        if (hasText(source.password())) {
            co_await frame->secrets->write(passwordKey, *source.password());
        } else if (!keepMissing) {
            co_await frame->secrets->remove(passwordKey);
        }
        if (source.type() == IptvSourceType::plex && hasText(source.plexAccountToken())) {
            co_await frame->secrets->write(tokenKey, *source.plexAccountToken());
        } else if (!keepMissing) {
            co_await frame->secrets->remove(tokenKey);
        }
        if (hasText(source.password())) frame->unreadableSecretSourceIds.remove(source.id());
    }
    co_await saveSectionIn(frame, sections().sources, StoredSources{sources});
    co_await saveSectionIn(frame, sections().sourcesUpdatedAt,
                           std::optional<DateTime>(frame->clock->nowUtc()));
    registerSourceSecrets(sources);
    // Not awaited: publishing never holds up a save.
    ChannelSourcesBridge::instance().publish(frame->profileId);
}

QCoro::Task<> LibraryStore::deleteSourcePassword(QString sourceId) {
    std::shared_ptr<Frame> frame = m_frame;
    co_await ensurePrefsIn(frame);
    co_await frame->secrets->remove(frame->secureKey(sourcePasswordKey(sourceId)));
    co_await frame->secrets->remove(frame->secureKey(sourcePlexAccountKey(sourceId)));
    frame->unreadableSecretSourceIds.remove(sourceId);
    co_await saveSectionIn(frame, sections().plexActiveUrl.forItem(sourceId), std::optional<QString>());
}

} // namespace zelv
