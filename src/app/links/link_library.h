#pragma once

// What the link flows use of the active profile's library. Notifies when loading or onboarding
// changes (the waits listen).

#include "foundation/async/change_notifier.h"
#include "models/iptv_source.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zelv {

class LibraryProvider;

class LinkLibrary : public ChangeNotifier {
    Q_OBJECT

public:
    using ChangeNotifier::ChangeNotifier;

    virtual bool loading() const = 0;
    virtual bool onboardingCompleted() const = 0;
    virtual QCoro::Task<> completeOnboarding() = 0;
    virtual QList<IptvSource> sources() const = 0;

    virtual QCoro::Task<> addCustomCatalogSource(QString url, QString name) = 0;
    virtual QCoro::Task<> addM3uSource(QString name, QString playlistUrl, std::optional<QString> epgUrl) = 0;
    virtual QCoro::Task<> addXtreamSource(QString serverUrl, std::optional<QString> alternateServerUrl,
                                          QString name, QString username, QString password) = 0;
    virtual QCoro::Task<> addStalkerSource(QString mac, QString name, QString portalUrl,
                                           std::optional<QString> serial) = 0;
    // A sync of an existing source asked for by a link; its failure is rethrown.
    virtual QCoro::Task<> resyncSource(QString sourceId) = 0;

    // Stores a handed-over item in local media; an existing local item with the same play
    // address is answered unchanged instead of adding a second one.
    virtual QCoro::Task<MediaItem> upsertExternalMedia(MediaItem item) = 0;
    virtual std::optional<MediaItem> itemById(const QString& id) const = 0;
    virtual QList<MediaItem> liveChannels() const = 0;
    // The channel to play for a channel item.
    virtual MediaItem resolveLiveChannel(const MediaItem& channel) const = 0;
};

// Over the application's library state: the library may not exist yet (loading) and is
// replaced on a profile switch, so it is read at every call.
class AppLinkLibrary final : public LinkLibrary {
    Q_OBJECT

public:
    AppLinkLibrary(std::function<LibraryProvider*()> library, std::function<bool()> loading,
                   QObject* parent = nullptr);

    // Follows a new library's notifications.
    void follow(LibraryProvider* library);

    bool loading() const override { return m_loading(); }
    bool onboardingCompleted() const override;
    QCoro::Task<> completeOnboarding() override;
    QList<IptvSource> sources() const override;
    QCoro::Task<> addCustomCatalogSource(QString url, QString name) override;
    QCoro::Task<> addM3uSource(QString name, QString playlistUrl, std::optional<QString> epgUrl) override;
    QCoro::Task<> addXtreamSource(QString serverUrl, std::optional<QString> alternateServerUrl, QString name,
                                  QString username, QString password) override;
    QCoro::Task<> addStalkerSource(QString mac, QString name, QString portalUrl,
                                   std::optional<QString> serial) override;
    QCoro::Task<> resyncSource(QString sourceId) override;
    QCoro::Task<MediaItem> upsertExternalMedia(MediaItem item) override;
    std::optional<MediaItem> itemById(const QString& id) const override;
    QList<MediaItem> liveChannels() const override { return {}; }
    MediaItem resolveLiveChannel(const MediaItem& channel) const override { return channel; }

private:
    LibraryProvider& require() const;

    std::function<LibraryProvider*()> m_library;
    std::function<bool()> m_loading;
    QMetaObject::Connection m_connection;
};

} // namespace zelv
