#pragma once

// The screen fixture: the program's own interface (production composition, QML root window)
// started in this process on a temporary home with memory secrets, in a chosen layout and window
// size, on a real window (the screen tests run under xvfb-run). Input goes through QtTest;
// screenshots land in $ZELV_TEST_ARTIFACTS/screens/.

#include "app/interface_main.h"
#include "foundation/network/network_connectivity.h"
#include "services/app_services/update_provider.h"

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace zelv {
class LibraryProvider;
class ZelvRouter;
} // namespace zelv

namespace zelv::test {

struct ScreenOptions {
    // "desktop" or "tv", given to the program as ZELV_UI.
    QString layout = QStringLiteral("desktop");
    QSize size{1280, 800};
    // Arguments after the program's name (a launch link).
    QStringList args{};
    // The onboarding is marked done before the start, so that the window opens on "/home".
    bool onboarded = true;
    // The once-only offer to set up trackers stays for the tests that ask for it; the others
    // start on a profile that has had it, so no dialog covers their screens.
    bool offersTrackerSetup = false;
    // The platform's connectivity (a metered link); none: the machine's.
    std::shared_ptr<NetworkConnectivity> connectivity{};
    // The updater, for the tests of the update offer (the program's own offers nothing).
    std::function<std::unique_ptr<UpdateProvider>()> createUpdates{};
    // The pairing servers listen on loopback, so that tests reach them on 127.0.0.1 alone.
    bool pairingOnLoopback = true;
};

class InterfaceSession {
public:
    explicit InterfaceSession(ScreenOptions options = {});
    ~InterfaceSession();
    InterfaceSession(const InterfaceSession&) = delete;
    InterfaceSession& operator=(const InterfaceSession&) = delete;

    // Starts the interface and waits until the window is exposed at its size and the library
    // has started; false (with the reason in failure()) otherwise.
    bool start();
    QString failure() const { return m_failure; }
    // Quits through the flushing path (the destructor does it too).
    void quit();
    // Quits, then starts a new interface (a new library) on the same home and profile.
    bool restart();
    // The temporary home the program runs in.
    QString home() const { return m_home.path(); }

    QQuickWindow* window() const;
    ZelvAppState* state() const;
    LibraryProvider* library() const;
    ZelvRouter& router() const;

    // Items of the window by object name (through the item tree, as Loader-made items are). A
    // view may delete an item it made at any frame: click and waitStill on one found earlier and
    // gone since fail the test instead of reaching into freed memory.
    QQuickItem* find(const QString& name) const;
    QList<QQuickItem*> findAll(const QString& name) const;
    // True when an item find or findAll handed out has been deleted since.
    bool wentAway(const QQuickItem* item) const;
    // The "text" of every item of that name, in tree order.
    QStringList texts(const QString& name) const;
    // Waits (event loop, no sleeps) until the condition holds; false after the cap.
    static bool waitFor(const std::function<bool()>& condition, int capMs = 20000);

    // A QML scene made in the window's own engine (imports of Zelv.Ui and Zelv.App work) and
    // placed over the page, under the menus and dialogs; null with the errors in failure(). The caller may
    // delete it; the quit deletes what is left.
    QQuickItem* showScene(const QString& qml, const QVariantMap& properties = {});

    // Waits for the next frame, so that layouts and positions are current.
    void settle();
    // Frames until the item stands still in the window (an opening menu or sheet slides in, a
    // dialog grows with its rows): a click computed from a place that still moves may land on
    // something else. False when it still moves after the frames, or is hidden.
    bool waitStill(QQuickItem* item, int frames = 60);
    // QtTest input on the window; positions in window coordinates. An item is clicked at its
    // centre once it stands still.
    void click(QPoint pos, Qt::MouseButton button = Qt::LeftButton);
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton);
    void press(QPoint pos, Qt::MouseButton button = Qt::LeftButton);
    void release(QPoint pos, Qt::MouseButton button = Qt::LeftButton);
    void move(QPoint pos);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static QPoint centreOf(QQuickItem* item);

    // Grabs the window into screens/<name>.png; the path, empty when it was not saved.
    QString screenshot(const QString& name);

private:
    ScreenOptions m_options;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QByteArray m_oldUi;
    QByteArray m_oldSecrets;
    std::unique_ptr<zelv::InterfaceSession> m_session;
    QList<QPointer<QQuickItem>> m_scenes;
    // The items find and findAll handed out, and those of them deleted since.
    struct HandedItems;
    std::shared_ptr<HandedItems> m_handed;
    QString m_failure;
    bool m_quit = false;
};

} // namespace zelv::test
