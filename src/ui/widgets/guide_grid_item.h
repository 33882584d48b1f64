#pragma once

// The timeline of the programme guide grid, drawn by one item: the time header (pinned at the
// top, scrolling sideways), the rows in view with their programme boxes, the now line and, on
// the television, the ring of the focused box. The scroll offsets come from the Flickable the
// item sits in.
//
// Rows and the header are drawn in tiles of the timeline, each into its own texture, once: a
// scroll only moves the tiles, and a row's tiles are drawn again only when its programmes
// change (rowsChanged) or the grid is built again (a new instant moves the now line and the
// boxes' states). The now line and the focus ring are nodes of their own.

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace zelv {

class GuideGridController;

class GuideGridItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/widgets/guide_grid_controller.h")
    Q_PROPERTY(
        zelv::GuideGridController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(double contentX READ contentX WRITE setContentX NOTIFY contentChanged)
    Q_PROPERTY(double contentY READ contentY WRITE setContentY NOTIFY contentChanged)
    Q_PROPERTY(bool showFocus READ showFocus WRITE setShowFocus NOTIFY showFocusChanged)
    // Read by FocusNavigator: on the television the timeline is one focus stop.
    Q_PROPERTY(bool tvFocusStop READ tvFocusStop NOTIFY controllerChanged)

public:
    // The width of a tile along the timeline.
    static constexpr double kTileWidth = 256;

    explicit GuideGridItem(QQuickItem* parent = nullptr);
    ~GuideGridItem() override;

    GuideGridController* controller() const;
    void setController(GuideGridController* controller);
    double contentX() const { return m_contentX; }
    void setContentX(double x);
    double contentY() const { return m_contentY; }
    void setContentY(double y);
    bool showFocus() const { return m_showFocus; }
    void setShowFocus(bool on);
    bool tvFocusStop() const;

    // The view at the current offsets drawn straight into the painter, nothing kept: what one
    // frame would cost without the tiles.
    void paint(QPainter* painter);

    // A tap at the item's point: the box under it opens its sheet. False when nothing is there.
    Q_INVOKABLE bool tapAt(double x, double y);
    // The box's rectangle in the item, as drawn now (empty when out of view).
    Q_INVOKABLE QRectF cellRect(int row, int index) const;
    // The titles of the boxes shown in the last frame, in drawing order.
    Q_INVOKABLE QStringList drawnTitles() const { return m_drawnTitles; }
    // Frames built, and row tiles drawn into textures (header tiles apart), since the start.
    int frames() const { return m_frames; }
    int rowTilesDrawn() const { return m_rowTilesDrawn; }
    int headerTilesDrawn() const { return m_headerTilesDrawn; }
    // Row tiles a frame holds: the tiles in view.
    int rowTilesShown() const { return m_rowTilesShown; }

Q_SIGNALS:
    void controllerChanged();
    void contentChanged();
    void showFocusChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // One row's boxes and divider over [x, x + width) of the timeline, the row's top at 0.
    void drawRowSpan(QPainter* p, int row, double x, double width);
    // The header's background and ticks over [x, x + width) of the timeline.
    void drawHeaderSpan(QPainter* p, double x, double width) const;
    void drawRing(QPainter* p, const QRectF& ring) const;
    // The focused box in the item's coordinates, or empty when no ring shows.
    QRectF ringRect() const;
    void collectDrawnTitles(int first, int last);

    QPointer<GuideGridController> m_controller;
    QMetaObject::Connection m_rebuilt;
    QMetaObject::Connection m_window;
    QMetaObject::Connection m_focus;
    QMetaObject::Connection m_rowsChanged;
    double m_contentX = 0;
    double m_contentY = 0;
    bool m_showFocus = false;
    QStringList m_drawnTitles;
    // What the next frame draws again: everything (a new build), or these rows.
    bool m_dirtyAll = true;
    QSet<int> m_dirtyRows;
    int m_seenRevision = -1;
    // The shown (elided) texts of the boxes by row, then index and width, until the next build
    // or new programmes for the row.
    QHash<int, QHash<QString, QString>> m_elided;
    int m_frames = 0;
    int m_rowTilesDrawn = 0;
    int m_headerTilesDrawn = 0;
    int m_rowTilesShown = 0;
};

} // namespace zelv
