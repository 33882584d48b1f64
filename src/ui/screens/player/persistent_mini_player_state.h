#pragma once

// The state of the application-wide mini player host: it follows the router's path at most once
// per frame (any number of route changes within a frame give one update), and answers whether
// the page under it gets the dock and how much room the dock takes.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class PersistentMiniPlayerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The router's current path, as it changes.
    Q_PROPERTY(QString routePath READ routePath WRITE setRoutePath NOTIFY routePathChanged)
    Q_PROPERTY(bool docked READ docked WRITE setDocked NOTIFY changed)
    // The playback has a current item and is not in picture-in-picture.
    Q_PROPERTY(bool visibleItem READ visibleItem WRITE setVisibleItem NOTIFY changed)
    Q_PROPERTY(bool tvShell READ tvShell WRITE setTvShell NOTIFY changed)
    // The path the host was last rebuilt for.
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(bool hostsDock READ hostsDock NOTIFY changed)
    // The page sits above the dock band (off the television).
    Q_PROPERTY(bool hostsBand READ hostsBand NOTIFY changed)
    Q_PROPERTY(int rebuilds READ rebuilds NOTIFY changed)

public:
    explicit PersistentMiniPlayerState(QObject* parent = nullptr);

    QString routePath() const { return m_routePath; }
    void setRoutePath(const QString& path);
    bool docked() const { return m_docked; }
    void setDocked(bool on);
    bool visibleItem() const { return m_visibleItem; }
    void setVisibleItem(bool on);
    bool tvShell() const { return m_tvShell; }
    void setTvShell(bool on);

    QString path() const { return m_path; }
    bool hostsDock() const;
    bool hostsBand() const;
    int rebuilds() const { return m_rebuilds; }

Q_SIGNALS:
    void routePathChanged();
    void changed();

private:
    void rebuild();

    QString m_routePath;
    QString m_path;
    bool m_docked = false;
    bool m_visibleItem = false;
    bool m_tvShell = false;
    bool m_rebuildScheduled = false;
    bool m_first = true;
    int m_rebuilds = 0;
};

} // namespace zelv
