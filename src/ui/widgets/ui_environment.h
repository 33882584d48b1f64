#pragma once

// What the elements read of their host at each build: the television shell, the desktop
// interface, the screen size and the reduce-motion setting. The application fills it from
// TvPlatform, DesktopUi and its window; tests set it per case.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class UiEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Layout layout READ layout WRITE setLayout NOTIFY changed)
    Q_PROPERTY(bool tvShell READ tvShell NOTIFY changed)
    Q_PROPERTY(bool desktopUi READ desktopUi NOTIFY changed)
    Q_PROPERTY(double screenWidth READ screenWidth WRITE setScreenWidth NOTIFY changed)
    Q_PROPERTY(double screenHeight READ screenHeight WRITE setScreenHeight NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)

public:
    // Desktop window and phone both have the desktop interface; only the television has neither
    // the desktop interface nor the pointer affordances.
    enum class Layout { Desktop, Phone, Tv };
    Q_ENUM(Layout)

    static UiEnvironment& instance();
    static UiEnvironment* create(QQmlEngine*, QJSEngine*);

    // Takes the layout from TvPlatform and DesktopUi.
    void refreshFromHost();

    Layout layout() const { return m_layout; }
    void setLayout(Layout layout);
    bool tvShell() const { return m_layout == Layout::Tv; }
    bool desktopUi() const { return m_layout != Layout::Tv; }
    double screenWidth() const { return m_width; }
    void setScreenWidth(double width);
    double screenHeight() const { return m_height; }
    void setScreenHeight(double height);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);

    // Back to a 1280×800 desktop window with motion on.
    void reset();

Q_SIGNALS:
    void changed();

private:
    UiEnvironment() = default;

    Layout m_layout = Layout::Desktop;
    double m_width = 1280;
    double m_height = 800;
    bool m_reduceMotion = false;
};

} // namespace zelv
