#include "app/links/link_library.h"

#include "base/zelv_error.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "models/iptv/sync_reasons.h"

namespace zelv {

AppLinkLibrary::AppLinkLibrary(std::function<LibraryProvider*()> library, std::function<bool()> loading,
                               QObject* parent)
    : LinkLibrary(parent), m_library(std::move(library)), m_loading(std::move(loading)) {}

void AppLinkLibrary::follow(LibraryProvider* library) {
    disconnect(m_connection);
    if (library)
        m_connection = connect(library, &ChangeNotifier::changed, this, [this] { notifyListeners(); });
    notifyListeners();
}

LibraryProvider& AppLinkLibrary::require() const {
    LibraryProvider* library = m_library();
    if (!library) throw ZelvError(QStringLiteral("The library is not available."));
    return *library;
}

bool AppLinkLibrary::onboardingCompleted() const {
    const LibraryProvider* library = m_library();
    return library && library->onboardingCompleted();
}

QCoro::Task<> AppLinkLibrary::completeOnboarding() {
    co_await require().completeOnboarding();
}

QList<IptvSource> AppLinkLibrary::sources() const {
    const LibraryProvider* library = m_library();
    return library ? library->sources().sources() : QList<IptvSource>{};
}

QCoro::Task<> AppLinkLibrary::addCustomCatalogSource(QString url, QString name) {
    co_await require().sources().addCustomCatalogSource(url, name);
}

QCoro::Task<> AppLinkLibrary::addM3uSource(QString name, QString playlistUrl, std::optional<QString> epgUrl) {
    SourceAddOptions options;
    options.epgUrl = epgUrl;
    co_await require().sources().addM3uSource(name, playlistUrl, options);
}

QCoro::Task<> AppLinkLibrary::addXtreamSource(QString serverUrl, std::optional<QString> alternateServerUrl,
                                              QString name, QString username, QString password) {
    co_await require().sources().addXtreamSource(serverUrl, alternateServerUrl, name, username, password);
}

QCoro::Task<> AppLinkLibrary::addStalkerSource(QString mac, QString name, QString portalUrl,
                                               std::optional<QString> serial) {
    co_await require().sources().addStalkerSource(mac, name, portalUrl, serial);
}

QCoro::Task<> AppLinkLibrary::resyncSource(QString sourceId) {
    co_await require().sync().syncSource(sourceId, false, kSyncReasonDeepLinkResync, true, true);
}

QCoro::Task<MediaItem> AppLinkLibrary::upsertExternalMedia(MediaItem item) {
    LibraryProvider& library = require();
    for (const MediaItem& existing : library.localMedia())
        if (existing.playUrl() == item.playUrl()) co_return MediaItem(existing);
    QList<MediaItem> local = library.localMedia();
    local.prepend(item);
    library.setLocalMedia(std::move(local));
    library.schedulePersist(PersistTarget::localMedia);
    library.notifyListeners();
    co_return item;
}

std::optional<MediaItem> AppLinkLibrary::itemById(const QString& id) const {
    const LibraryProvider* library = m_library();
    if (!library) return std::nullopt;
    for (const QList<MediaItem>* list :
         {&library->catalog(), &library->localMedia(), &library->history().history()})
        for (const MediaItem& item : *list)
            if (item.id() == id) return item;
    return std::nullopt;
}

} // namespace zelv
