#pragma once

// How the full player divides the page between the picture and the browse panel: side by side
// in landscape or with the side rail (the panel 30 % of the width within 320..420 with the
// desktop interface or the rail, else 42 %), else stacked (a 16:9 picture across the width and
// the panel under it). A hidden panel keeps its slot's extent but takes no room.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelv {

struct WatchBrowseGeometry {
    bool side = true;
    // The panel's width (side by side) or height (stacked); 0 or less: no panel at all.
    double panelExtent = 0;
    double videoWidth = 0;
    double videoHeight = 0;
};

WatchBrowseGeometry watchBrowseGeometry(double width, double height, bool desktopUi, bool useRail,
                                        bool panelHidden);

class WatchBrowseLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width MEMBER m_width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(double height MEMBER m_height WRITE setHeight NOTIFY changed)
    Q_PROPERTY(bool desktopUi MEMBER m_desktopUi WRITE setDesktopUi NOTIFY changed)
    Q_PROPERTY(bool useRail MEMBER m_useRail WRITE setUseRail NOTIFY changed)
    Q_PROPERTY(bool panelHidden MEMBER m_panelHidden WRITE setPanelHidden NOTIFY changed)
    Q_PROPERTY(bool side READ side NOTIFY changed)
    Q_PROPERTY(double panelExtent READ panelExtent NOTIFY changed)
    Q_PROPERTY(double videoWidth READ videoWidth NOTIFY changed)
    Q_PROPERTY(double videoHeight READ videoHeight NOTIFY changed)

public:
    using QObject::QObject;

    void setWidth(double v) { set(m_width, v); }
    void setHeight(double v) { set(m_height, v); }
    void setDesktopUi(bool v) { set(m_desktopUi, v); }
    void setUseRail(bool v) { set(m_useRail, v); }
    void setPanelHidden(bool v) { set(m_panelHidden, v); }
    bool side() const { return geometry().side; }
    double panelExtent() const { return geometry().panelExtent; }
    double videoWidth() const { return geometry().videoWidth; }
    double videoHeight() const { return geometry().videoHeight; }

Q_SIGNALS:
    void changed();

private:
    template <typename T> void set(T& field, T value) {
        if (field == value) return;
        field = value;
        Q_EMIT changed();
    }
    WatchBrowseGeometry geometry() const {
        return watchBrowseGeometry(m_width, m_height, m_desktopUi, m_useRail, m_panelHidden);
    }

    double m_width = 0;
    double m_height = 0;
    bool m_desktopUi = true;
    bool m_useRail = false;
    bool m_panelHidden = false;
};

} // namespace zelv
