#pragma once

// The timeline of the programme guide grid, drawn by one item: the time header (pinned at the
// top, scrolling sideways), the rows in view with their programme boxes, the now line and, on
// the television, the ring of the focused box. Only what lies in the viewport is drawn; the
// scroll offsets come from the Flickable the item sits in.

#include <QHash>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class GuideGridController;

class GuideGridItem : public QQuickPaintedItem {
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

    void paint(QPainter* painter) override;

    // A tap at the item's point: the box under it opens its sheet. False when nothing is there.
    Q_INVOKABLE bool tapAt(double x, double y);
    // The box's rectangle in the item, as drawn now (empty when out of view).
    Q_INVOKABLE QRectF cellRect(int row, int index) const;
    // The titles of the boxes drawn in the last frame, in drawing order.
    Q_INVOKABLE QStringList drawnTitles() const { return m_drawnTitles; }
    int paints() const { return m_paints; }

Q_SIGNALS:
    void controllerChanged();
    void contentChanged();
    void showFocusChanged();

private:
    QPointer<GuideGridController> m_controller;
    QMetaObject::Connection m_rebuilt;
    QMetaObject::Connection m_focus;
    QMetaObject::Connection m_rowsChanged;
    double m_contentX = 0;
    double m_contentY = 0;
    bool m_showFocus = false;
    QStringList m_drawnTitles;
    // The shown (elided) texts of the boxes by row, then index and width, until the next build
    // or new programmes for the row.
    QHash<int, QHash<QString, QString>> m_elided;
    int m_paints = 0;
};

} // namespace zelv
