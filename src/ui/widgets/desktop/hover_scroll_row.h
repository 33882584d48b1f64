#pragma once

// The rules of a desktop shelf: which end chevrons show (mask 1 back, 2 forward, within 4 px of
// an end the chevron goes), where a chevron click pages to (0.8 of the visible width, clamped),
// and what the mouse wheel does (a horizontal delta, or a vertical one with Shift, scrolls the
// shelf; anything else, or a shelf already at that end, falls through to the page).

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QQuickItem;
class QJSEngine;

namespace zelv {

// Seen from QML as HoverScrollRules: HoverScrollRow is the element that wraps a shelf.
class HoverScrollRow : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HoverScrollRules)
    QML_SINGLETON

public:
    static constexpr double kEndSlop = 4;
    static constexpr double kWheelDeadZone = 0.01;
    static constexpr double kPageFraction = 0.8;

    static HoverScrollRow* create(QQmlEngine*, QJSEngine*) { return new HoverScrollRow(); }

    static int chevronMaskFor(bool hovered, double offset, double maxExtent);
    static double pageTargetFor(double offset, double viewport, double maxExtent, int direction,
                                double fraction = kPageFraction);
    // The offset the wheel moves the shelf to; none: the event is the page's.
    static std::optional<double> wheelTargetFor(double dx, double dy, bool shift, double offset,
                                                double maxExtent);

    Q_INVOKABLE int chevronMask(bool hovered, double offset, double maxExtent) const {
        return chevronMaskFor(hovered, offset, maxExtent);
    }
    Q_INVOKABLE double pageTarget(double offset, double viewport, double maxExtent, int direction) const {
        return pageTargetFor(offset, viewport, maxExtent, direction);
    }
    // The chevron's tooltip, "Previous page" (direction -1) or "Next page", in the interface
    // language (a language code; English for one it does not know).
    static QString pageTooltipFor(int direction, const QString& languageCode);
    Q_INVOKABLE QString pageTooltip(int direction, const QString& languageCode) const {
        return pageTooltipFor(direction, languageCode);
    }
    // Hands a wheel the shelf leaves to the nearest scrolling view the row sits in (the page):
    // the shelf's own list would otherwise take a vertical wheel for itself. False when there
    // is none.
    Q_INVOKABLE bool passWheelOn(QQuickItem* row, QPointF position, QPoint angleDelta, int modifiers) const;
    // -1 when the event falls through.
    Q_INVOKABLE double wheelTarget(double dx, double dy, bool shift, double offset, double maxExtent) const {
        return wheelTargetFor(dx, dy, shift, offset, maxExtent).value_or(-1);
    }
};

} // namespace zelv
