#pragma once

// Fakes of the services the interface uses but does not own: artwork loading, the profiles
// state's avatars, the game-pad service, the router and the mini-player hooks.

#include "ui/widgets/avatar_source.h"
#include "ui/widgets/gamepad_source.h"
#include "ui/widgets/router_port.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QSet>

#include <vector>

namespace zelv::test {

// Opens to let held loads go on.
class ArtworkGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// Pictures by URL; an unknown URL or one marked failing throws, like an undecodable picture.
// A held URL's loads wait until it is let go, as a slow download does.
class FakeArtwork {
public:
    FakeArtwork();
    ~FakeArtwork();
    void setPicture(const QString& url, const QImage& image) { m_pictures.insert(url, image); }
    void setFailing(const QString& url) { m_pictures.remove(url); }
    void hold(const QString& url) { m_held.insert(url); }
    void letGo(const QString& url);
    int requests(const QString& url) const { return m_requests.value(url); }
    int totalRequests() const;
    int lastDecodeWidth() const { return m_lastWidth; }
    void clear();

private:
    QHash<QString, QImage> m_pictures;
    QHash<QString, int> m_requests;
    QSet<QString> m_held;
    ArtworkGate m_gate;
    int m_lastWidth = 0;
};

class FakeAvatarSource : public AvatarSource {
    Q_OBJECT
public:
    using AvatarSource::AvatarSource;
    int revision(const QString& profileId) const override { return m_revisions.value(profileId); }
    QCoro::Task<std::optional<QByteArray>> load(QString profileId) override;
    // Stores a photo (bumping the revision) or removes it, and notifies.
    void storePhoto(const QString& profileId, const QImage& image);
    void removePhoto(const QString& profileId);
    void clear();
    int loads() const { return m_loads; }

private:
    QHash<QString, int> m_revisions;
    QHash<QString, QByteArray> m_files;
    int m_loads = 0;
};

class FakeGamepadSource : public GamepadSource {
    Q_OBJECT
public:
    using GamepadSource::GamepadSource;
    int addHandler(Handler handler) override;
    void removeHandler(int id) override;
    void start() override { ++m_starts; }
    // Offers the action to the handlers in order; true when one used it.
    bool send(int action);
    int handlerCount() const { return int(m_handlers.size()); }

private:
    std::vector<std::pair<int, Handler>> m_handlers;
    int m_nextId = 1;
    int m_starts = 0;
};

// A page stack; each page gets a new id (a replaced page too), the top one is the current route.
class FakeRouter : public RouterPort {
public:
    void push(const QString& location, const QVariant& = {}) override {
        m_stack.append(location);
        m_ids.append(++m_lastId);
    }
    void go(const QString& location) override {
        if (!m_stack.isEmpty()) pop();
        push(location);
    }
    bool canPop() const override { return m_stack.size() > 1; }
    void pop() override {
        m_stack.removeLast();
        m_ids.removeLast();
    }
    QString currentPath() const override { return m_stack.isEmpty() ? QString() : m_stack.last(); }
    bool isCurrentRoute(int routeId) const override { return !m_ids.isEmpty() && m_ids.last() == routeId; }
    int depth() const { return int(m_stack.size()); }
    int currentRouteId() const { return m_ids.isEmpty() ? 0 : m_ids.last(); }
    void reset() {
        m_stack = {QStringLiteral("/home")};
        m_ids = {++m_lastId};
    }

private:
    QStringList m_stack{QStringLiteral("/home")};
    QList<int> m_ids{1};
    int m_lastId = 1;
};

// A solid picture of the size, for artwork and photo fakes.
QImage solidImage(const QColor& colour, int width, int height);

} // namespace zelv::test
