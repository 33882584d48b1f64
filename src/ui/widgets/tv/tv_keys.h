#pragma once

// The key tests of every television view, and the process-wide record of which select keys are
// held down (a consumed long select keeps swallowing while one still is).

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace zelv {

// Escape, Go Back and Browser Back (Qt reports both back keys as Key_Back).
bool isTvBackKey(int key);
// Select, Enter (Return), keypad Enter and Space. The game pad's A arrives as Select.
bool isTvSelectKey(int key);
// The context-menu key. The game pad's Y arrives as Menu.
bool isTvMenuKey(int key);

class PressedKeys : public QObject {
    Q_OBJECT
public:
    static PressedKeys& instance();
    void notePress(int key);
    void noteRelease(int key);
    bool anySelectKeyPressed() const;
    void clear();
    // Watches every key event of the application, so presses that went to other elements count.
    void installOnApplication();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PressedKeys() = default;
    QList<int> m_pressed;
};

class TvKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static TvKeys* create(QQmlEngine*, QJSEngine*) { return new TvKeys(); }
    Q_INVOKABLE bool isBack(int key) const { return isTvBackKey(key); }
    Q_INVOKABLE bool isSelect(int key) const { return isTvSelectKey(key); }
    Q_INVOKABLE bool isMenu(int key) const { return isTvMenuKey(key); }
    // tvRouteIsCurrent for the view.
    Q_INVOKABLE bool routeIsCurrent(QQuickItem* view) const;
};

} // namespace zelv
