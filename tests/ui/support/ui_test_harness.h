#pragma once

// The QML face of the test helpers (singleton UiTest of module Zelv.UiTest): the fake clock,
// the host environment, pixel probes and saved images.

#include "ui/support/ui_test_env.h"

#include <QColor>
#include <QObject>
#include <QString>

class QQuickItem;

namespace zelv::test {

class UiTestHarness : public QObject {
    Q_OBJECT

public:
    explicit UiTestHarness(QObject* parent = nullptr);

    // Moves the fake UiClock forward, firing what falls due.
    Q_INVOKABLE void advance(int ms);
    Q_INVOKABLE double nowMs() const;
    // "desktop", "phone" or "tv".
    Q_INVOKABLE void setLayout(const QString& layout);
    Q_INVOKABLE void setScreen(double width, double height);
    Q_INVOKABLE void setReduceMotion(bool on);
    // Desktop, 1280×800, motion on, time kept.
    Q_INVOKABLE void reset();

    // The colour at (x, y) in the item's coordinates, from a fresh grab of its window.
    Q_INVOKABLE QColor probe(QQuickItem* item, double x, double y) const;
    Q_INVOKABLE bool near(const QColor& actual, const QColor& expected, int tolerance = 8) const;
    // Grabs the item, saves it as an artifact and compares it with its reference: "skipped",
    // "matched", "differs" or "written".
    Q_INVOKABLE QString snapshot(QQuickItem* item, const QString& name) const;
    // Saves the item's image as an artifact only.
    Q_INVOKABLE QString save(QQuickItem* item, const QString& name) const;
    // Whether every character of the text has a glyph in the font the item would draw it with,
    // fallbacks included.
    Q_INVOKABLE bool hasAllGlyphs(const QFont& font, const QString& text) const;

private:
    FakeUiClock m_clock;
};

} // namespace zelv::test
