#pragma once

// The QML face of the test helpers (singleton UiTest of module Zelv.UiTest): the fake clock,
// the host environment, pixel probes and saved images.

#include "ui/support/fake_ui_services.h"
#include "ui/support/ui_test_env.h"

#include <QColor>
#include <QObject>
#include <QString>

class QQuickItem;

namespace zelv::test {

class UiTestHarness : public QObject {
    Q_OBJECT

public:
    explicit UiTestHarness(QObject* parent = nullptr);

    // Moves the fake UiClock forward, firing what falls due.
    Q_INVOKABLE void advance(int ms);
    Q_INVOKABLE double nowMs() const;
    // "desktop", "phone" or "tv".
    Q_INVOKABLE void setLayout(const QString& layout);
    Q_INVOKABLE void setScreen(double width, double height);
    Q_INVOKABLE void setReduceMotion(bool on);
    // Desktop, 1280×800, motion on, time kept.
    Q_INVOKABLE void reset();

    // The colour at (x, y) in the item's coordinates, from a fresh grab of its window.
    Q_INVOKABLE QColor probe(QQuickItem* item, double x, double y) const;
    Q_INVOKABLE bool near(const QColor& actual, const QColor& expected, int tolerance = 8) const;
    // Grabs the item, saves it as an artifact and compares it with its reference: "skipped",
    // "matched", "differs" or "written".
    Q_INVOKABLE QString snapshot(QQuickItem* item, const QString& name) const;
    // Saves the item's image as an artifact only.
    Q_INVOKABLE QString save(QQuickItem* item, const QString& name) const;
    // Whether every character of the text has a glyph in the font the item would draw it with,
    // fallbacks included.
    Q_INVOKABLE bool hasAllGlyphs(const QFont& font, const QString& text) const;

    // Artwork: a solid picture for a URL, or a failing one; requests made for it.
    Q_INVOKABLE void setArtwork(const QString& url, const QColor& colour, int width = 40, int height = 40);
    Q_INVOKABLE void failArtwork(const QString& url);
    // Loads of the URL wait until letGoArtwork.
    Q_INVOKABLE void holdArtwork(const QString& url) { m_artwork.hold(url); }
    Q_INVOKABLE void letGoArtwork(const QString& url) { m_artwork.letGo(url); }
    Q_INVOKABLE int artworkRequests(const QString& url) const { return m_artwork.requests(url); }
    Q_INVOKABLE int totalArtworkRequests() const { return m_artwork.totalRequests(); }
    Q_INVOKABLE int lastDecodeWidth() const { return m_artwork.lastDecodeWidth(); }
    // Profiles: store or remove a solid photo (the revision grows).
    Q_INVOKABLE void storeAvatar(const QString& profileId, const QColor& colour);
    Q_INVOKABLE void removeAvatar(const QString& profileId);
    // The pointer moves to (x, y) in the item's coordinates as the window system moves it: the
    // program's last known pointer position follows (the test case's mouseMove leaves it).
    Q_INVOKABLE void pointerTo(QQuickItem* item, double x, double y) const;
    // The shape of the pointer over the item's window (a Qt::CursorShape).
    Q_INVOKABLE int windowCursor(QQuickItem* item) const;
    // The pointer leaves the item's window without the program seeing it move (to another
    // window, or off the screen): the window hears only the leave, the last known pointer
    // position stays where it was.
    Q_INVOKABLE void pointerLeaves(QQuickItem* item) const;
    // It comes back at (x, y) in the item's coordinates without a move (the window shown again
    // under it): the window hears the enter there, the last known position is still the old one.
    Q_INVOKABLE void pointerEnters(QQuickItem* item, double x, double y) const;
    // Game pad and router.
    Q_INVOKABLE bool gamepad(int action) { return m_gamepad.send(action); }
    Q_INVOKABLE int gamepadHandlers() const { return m_gamepad.handlerCount(); }
    // Pushes a page and answers its route id (for RouteScope.routeId).
    Q_INVOKABLE int pushRoute(const QString& path) {
        m_router.push(path);
        return m_router.currentRouteId();
    }
    Q_INVOKABLE void popRoute() { m_router.pop(); }
    Q_INVOKABLE int routeDepth() const { return m_router.depth(); }
    // The interface language ("de", "ja" …); empty follows the system.
    Q_INVOKABLE void setLanguage(const QString& code);

private:
    FakeUiClock m_clock;
    FakeArtwork m_artwork;
    FakeAvatarSource m_avatars;
    FakeGamepadSource m_gamepad;
    FakeRouter m_router;
};

} // namespace zelv::test
