#pragma once

// The television shell's border between its rail and its page: which page element takes the
// focus when Right leaves the rail, whether Left moves within the page or back to the rail, and
// the pin that keeps the focus on the rail while a newly chosen tab builds its page (three
// frames, then 64 ms). The rules work on rectangles; TvShellRail applies them to the items.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class LoopTimer;

// One focusable element of the page as the rules see it.
struct TvContentNode {
    QRectF rect;
    bool canFocus = true;
    bool skipTraversal = false;
    bool isScope = false;
    bool onVisibleBranch = true;
    bool inMiniPlayer = false;
};

struct TvShellRules {
    // A page-sized block (85 % of the width and half the height or more) never takes the entry.
    static constexpr double kBlockWidth = 0.85;
    static constexpr double kBlockHeight = 0.5;
    static constexpr double kMinVisible = 24;
    static constexpr double kLeftSlack = 4;
    static constexpr double kLeftBand = 72;
    static constexpr double kLeftOffsetCap = 400;

    static bool usable(const TvContentNode& node, const QRectF& content);
    // The index of the entry point: lowest 3 × min(left offset, 400) + vertical distance to the
    // rail entry's centre (to the content's top without one); the first of equal scores; -1.
    static int bestEntryPoint(const QList<TvContentNode>& nodes, const QRectF& content,
                              std::optional<double> railCentreY);
    // Without a usable entry point: the first node in reading order (top, then left) that the
    // traversal reaches on the visible branch, even a page block or one mostly out of view; -1
    // when there is none.
    static int fallbackEntryPoint(const QList<TvContentNode>& nodes);
    // Some other usable node ends at most 4 px right of the focus's left edge with its centre
    // within 72 px of the focus's.
    static bool canMoveLeftWithin(const QRectF& focused, const QList<TvContentNode>& others,
                                  const QRectF& content);
};

// The rail pin's timing: reasserts after each of the next three frames, then once 64 ms later,
// and drops; between those, any focus change that leaves the rail reasserts at once.
class TvRailPin {
public:
    static constexpr std::chrono::milliseconds kFinalDelay{64};
    static constexpr int kFrames = 3;

    // reassert: puts the focus back on the rail when it left it.
    explicit TvRailPin(std::function<void()> reassert);
    ~TvRailPin();

    void pin();
    void drop();
    bool pinned() const { return m_pinned; }
    // The window's focus changed.
    void onFocusChanged();

private:
    void step(int frame, int generation);
    void runReassert();

    std::function<void()> m_reassert;
    std::unique_ptr<LoopTimer> m_timer;
    bool m_pinned = false;
    bool m_reasserting = false;
    int m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The rules on the live items: the rail scope, the content scope and the selected entry.
class TvShellRail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* rail READ rail WRITE setRail NOTIFY changed)
    Q_PROPERTY(QQuickItem* content READ content WRITE setContent NOTIFY changed)
    // The rail entry of the selected tab.
    Q_PROPERTY(QQuickItem* selectedEntry READ selectedEntry WRITE setSelectedEntry NOTIFY changed)
    Q_PROPERTY(bool pinned READ pinned NOTIFY changed)

public:
    explicit TvShellRail(QObject* parent = nullptr);
    ~TvShellRail() override;

    QQuickItem* rail() const { return m_rail; }
    void setRail(QQuickItem* rail);
    QQuickItem* content() const { return m_content; }
    void setContent(QQuickItem* content);
    QQuickItem* selectedEntry() const { return m_selected; }
    void setSelectedEntry(QQuickItem* entry);
    bool pinned() const { return m_pin.pinned(); }

    // Right on a rail entry: the page's last focus when still usable (the visible branch's, after
    // a tab change), else the best entry point.
    Q_INVOKABLE bool enterContent(QQuickItem* fromEntry);
    // Left in the page: true when the focus went to the rail (nothing usable lies to the left).
    Q_INVOKABLE bool leftToRail(QQuickItem* focused);
    // A tab was chosen on the rail: the rail keeps the focus while the new page builds.
    Q_INVOKABLE void pinRail();

    static TvContentNode nodeOf(QQuickItem* item, QQuickItem* content);
    static bool inside(QQuickItem* item, QQuickItem* ancestor);

Q_SIGNALS:
    void changed();

private:
    // Enough for every branch's last focus and a few behind it.
    static constexpr qsizetype kContentFocusKept = 32;

    void reassert();
    void focusRail();
    void noteContentFocus(QQuickItem* focused);
    void watchWindow();

    QPointer<QQuickItem> m_rail;
    QPointer<QQuickItem> m_content;
    QPointer<QQuickItem> m_selected;
    // The page's recent focus, latest last: each branch keeps its own there, since the stops of a
    // hidden branch are never usable and the latest usable one is the visible branch's. Where the
    // item is gone (its list built its rows again), the stop now in its place stands for it.
    struct ContentFocus {
        QPointer<QQuickItem> item;
        QRectF rect;
    };
    QList<ContentFocus> m_contentFocus;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusConnection;
    TvRailPin m_pin;
};

} // namespace zelv
