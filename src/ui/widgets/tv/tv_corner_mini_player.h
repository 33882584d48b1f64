#pragma once

// The television's corner mini player keeps out of the focused element's way: it watches the
// window's focus and, one frame after any number of focus moves (when the new focus has its
// layout), moves to the corner that overlaps the focused element least. Focus inside the mini
// player itself moves nothing; neither does a mini player or host area not laid out yet.

#include "services/app_services/tv_mini_player_corner.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace zelv {

class TvCornerMiniPlayerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The area the mini player moves in, and the mini player's own subtree.
    Q_PROPERTY(QQuickItem* host READ host WRITE setHost NOTIFY inputsChanged)
    Q_PROPERTY(QQuickItem* player READ player WRITE setPlayer NOTIFY inputsChanged)
    Q_PROPERTY(double margin READ margin WRITE setMargin NOTIFY inputsChanged)
    // TvMiniPlayerCorner, bottom right at first.
    Q_PROPERTY(int corner READ cornerIndex NOTIFY cornerChanged)
    Q_PROPERTY(bool onRight READ onRight NOTIFY cornerChanged)
    Q_PROPERTY(bool onBottom READ onBottom NOTIFY cornerChanged)

public:
    static constexpr double kFocusGrowth = 16;

    explicit TvCornerMiniPlayerState(QObject* parent = nullptr);
    ~TvCornerMiniPlayerState() override;

    QQuickItem* host() const { return m_host; }
    void setHost(QQuickItem* host);
    QQuickItem* player() const { return m_player; }
    void setPlayer(QQuickItem* player);
    double margin() const { return m_margin; }
    void setMargin(double margin);
    TvMiniPlayerCorner corner() const { return m_corner; }
    int cornerIndex() const { return int(m_corner); }
    bool onRight() const;
    bool onBottom() const;
    // How many relocations ran (for tests: several focus moves in a frame make one).
    int relocations() const { return m_relocations; }

    // Moves to the best corner for the current focus now.
    Q_INVOKABLE void relocateIfNeeded();

Q_SIGNALS:
    void inputsChanged();
    void cornerChanged();

private:
    void attachWindow(QQuickWindow* window);
    void onFocusChanged();
    bool shown() const;

    QPointer<QQuickItem> m_host;
    QPointer<QQuickItem> m_player;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusWatch;
    QMetaObject::Connection m_windowWatch;
    double m_margin = 8;
    TvMiniPlayerCorner m_corner = TvMiniPlayerCorner::bottomRight;
    bool m_pending = false;
    int m_relocations = 0;
};

} // namespace zelv
