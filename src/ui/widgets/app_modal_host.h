#pragma once

// How modal content is framed: a centred dialog in the desktop interface off the television
// shell (phones included), a bottom sheet on the television; and the limits of each frame,
// measured on the screen when the modal opens.

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <cstdint>
#include <limits>
#include <vector>

class QQmlComponent;
class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace zelv {

class AppModalHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Frame frame READ frame NOTIFY changed)
    Q_PROPERTY(double heightLimit READ heightLimit NOTIFY changed)
    Q_PROPERTY(double sheetWidth READ sheetWidth NOTIFY changed)
    Q_PROPERTY(bool dragHandleShowsBar READ dragHandleShowsBar NOTIFY changed)

public:
    enum class Frame { Dialog, Sheet };
    Q_ENUM(Frame)

    static constexpr double kHeightShare = 0.9;
    static constexpr double kDialogMinWidth = 280;
    static constexpr double kDialogMaxWidth = 560;
    static constexpr double kDialogMargin = 24;
    static constexpr double kSheetMaxWidth = 640;
    // The toolkit's own cap on a sheet that is not scroll-controlled.
    static constexpr double kFixedSheetShare = 9.0 / 16.0;
    static constexpr double kUnbounded = std::numeric_limits<double>::infinity();

    explicit AppModalHost(QObject* parent = nullptr);

    static Frame frameFor(bool desktopUi, bool tvShell);
    // 0.9 of the screen height.
    static double heightLimitFor(double screenHeight) { return kHeightShare * screenHeight; }
    // The content's maximum height: what the frame offers, clamped to [0, limit]; the limit
    // alone when the frame offers no bound.
    static double contentMaxHeight(double offered, double screenHeight);
    // The content's maximum width: 560 in the dialog, what the frame offers in the sheet.
    static double contentMaxWidth(Frame frame, double offered);
    // The dialog's width for content of the given natural width, on a screen of the given width.
    static double dialogWidth(double contentWidth, double screenWidth);
    static double sheetWidthFor(double screenWidth);
    // The sheet's height limit: 0.9 of the screen, and at most 9/16 of it unless the sheet is
    // scroll-controlled.
    static double sheetHeightLimitFor(double screenHeight, bool scrollControlled);
    // The modal host a modal opened from the item lands in: the nearest one (the first host
    // found among the children of the item's ancestors, innermost first), or with useRoot the
    // window's top-level one (marked rootHost, else the outermost found). Null when none.
    static QQuickItem* hostFor(QQuickItem* from, bool useRoot);
    // Where the drag handle draws its bar (off only in the desktop interface).
    static bool handleShowsBar(bool desktopUi, bool tvShell) {
        return frameFor(desktopUi, tvShell) == Frame::Sheet;
    }

    Frame frame() const;
    double heightLimit() const;
    double sheetWidth() const;
    bool dragHandleShowsBar() const { return frame() == Frame::Sheet; }
    Q_INVOKABLE double dialogWidthFor(double contentWidth) const;
    Q_INVOKABLE double contentHeightFor(double offered) const;
    Q_INVOKABLE double sheetHeightLimit(bool scrollControlled) const;

Q_SIGNALS:
    void changed();
};

// Opens modal content from a view: showAppModal(from, component, options) finds the host by
// options.useRootNavigator (the nearest host when false) and opens the content there. Answers
// the host (its closed(value) signal carries the result), or null when no host is placed.
class AppModals : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static AppModals* create(QQmlEngine*, QJSEngine*) { return new AppModals(); }
    Q_INVOKABLE QQuickItem* showAppModal(QQuickItem* from, QQmlComponent* content,
                                         const QVariantMap& options = {}) const;
};

// Drag to dismiss on a sheet: follows the pointer down (never above the resting place) and on
// release decides on the distance and the speed, read on UiClock: a fling down faster than
// 700 px/s dismisses, one up as fast keeps the sheet; otherwise it goes when dragged past half
// its height.
class SheetDrag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY offsetChanged)

public:
    static constexpr double kFlingVelocity = 700; // px/s
    static constexpr double kCloseShare = 0.5;
    static constexpr int kVelocityWindowMs = 100;

    using QObject::QObject;

    // velocity in px/s, positive downwards.
    static bool dismisses(double offset, double sheetHeight, double velocity);

    double offset() const { return m_offset; }
    bool dragging() const { return m_dragging; }
    Q_INVOKABLE void begin(double y);
    Q_INVOKABLE void move(double y);
    // True when the sheet is to close; the offset goes back to 0 either way.
    Q_INVOKABLE bool end(double sheetHeight);
    Q_INVOKABLE void cancel();
    double velocity() const;

Q_SIGNALS:
    void offsetChanged();

private:
    struct Sample {
        int64_t ms;
        double y;
    };
    void sample(double y);

    bool m_dragging = false;
    double m_startY = 0;
    double m_offset = 0;
    std::vector<Sample> m_samples;
};

} // namespace zelv
