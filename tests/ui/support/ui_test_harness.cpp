/*
 * Gives interface tests one object through which they control the fakes and the environment, send
 * pointer events and examine what was drawn. The constructor makes its fakes the current avatar
 * source and game-pad services; the setters then feed those fakes or the shared UiEnvironment.
 * Methods that look at pixels grab the item's whole window and convert item coordinates to device
 * pixels. Those taking an item accept null or an item without a window, and then do nothing or
 * return an empty, invalid or -1 result.
 */
#include "ui/support/ui_test_harness.h"

#include "ui/widgets/gamepad_navigator.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_environment.h"
#include "ui/widgets/ui_localization.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGlyphRun>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

namespace zelv::test {

namespace {
QImage grabItem(QQuickItem* item) {
    if (!item || !item->window()) return {};
    const QImage full = item->window()->grabWindow();
    // The crop is cut from the window's picture, so anything drawn over the item appears in it
    // too. With a pixel ratio of 2, an item of 30 by 40 at scene position (10, 20) becomes the
    // rectangle at (20, 40) of 60 by 80 pixels.
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal dpr = item->window()->effectiveDevicePixelRatio();
    const QRect px(int(scene.x() * dpr), int(scene.y() * dpr), int(scene.width() * dpr),
                   int(scene.height() * dpr));
    return full.copy(px);
}
} // namespace

UiTestHarness::UiTestHarness(QObject* parent) : QObject(parent) {
    AvatarSource::setCurrent(&m_avatars);
    GamepadNavigator::setServices(&m_gamepad, &m_router);
}

void UiTestHarness::setArtwork(const QString& url, const QColor& colour, int width, int height) {
    m_artwork.setPicture(url, solidImage(colour, width, height));
}

void UiTestHarness::failArtwork(const QString& url) {
    // Failing means having no picture, so a later setArtwork for the same URL makes it load again.
    m_artwork.setFailing(url);
}

void UiTestHarness::storeAvatar(const QString& profileId, const QColor& colour) {
    m_avatars.storePhoto(profileId, solidImage(colour, 64, 64));
}

void UiTestHarness::removeAvatar(const QString& profileId) {
    m_avatars.removePhoto(profileId);
}

void UiTestHarness::setLanguage(const QString& code) {
    uiLocalization().setRequestedLocale(code);
}

void UiTestHarness::advance(int ms) {
    m_clock.advance(ms);
}

double UiTestHarness::nowMs() const {
    return UiClock::instance().nowMs();
}

void UiTestHarness::setLayout(const QString& layout) {
    using L = UiEnvironment::Layout;
    // Any name other than "tv" and "phone" selects the desktop layout.
    UiEnvironment::instance().setLayout(layout == u"tv" ? L::Tv : layout == u"phone" ? L::Phone : L::Desktop);
}

void UiTestHarness::setScreen(double width, double height) {
    UiEnvironment::instance().setScreenWidth(width);
    UiEnvironment::instance().setScreenHeight(height);
}

void UiTestHarness::setReduceMotion(bool on) {
    UiEnvironment::instance().setReduceMotion(on);
}

void UiTestHarness::reset() {
    // UiEnvironment is one instance for the whole program, so layout, screen size and reduced
    // motion set by one test last until they are reset.
    UiEnvironment::instance().reset();
}

QColor UiTestHarness::probe(QQuickItem* item, double x, double y) const {
    if (!item || !item->window()) return {};
    const QImage full = item->window()->grabWindow();
    const QPointF p = item->mapToScene(QPointF(x, y)) * item->window()->effectiveDevicePixelRatio();
    // Checked on the rounded point, since rounding can step over the edge: 799.6 in a picture 800
    // pixels wide becomes 800, one past the last column. The caller then gets an invalid colour.
    if (!full.rect().contains(p.toPoint())) return {};
    return QColor::fromRgba(full.pixel(p.toPoint()));
}

void UiTestHarness::pointerTo(QQuickItem* item, double x, double y) const {
    if (!item || !item->window()) return;
    // Mouse events use the window's logical coordinates, so there is no scaling by the pixel ratio
    // here, unlike in probe.
    QTest::mouseMove(item->window(), item->mapToScene(QPointF(x, y)).toPoint());
}

int UiTestHarness::windowCursor(QQuickItem* item) const {
    // Cursor shapes are numbered from 0, the arrow, so -1 cannot be mistaken for one.
    return item && item->window() ? int(item->window()->cursor().shape()) : -1;
}

void UiTestHarness::pointerLeaves(QQuickItem* item) const {
    if (!item || !item->window()) return;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(item->window(), &leave);
}

void UiTestHarness::pointerEnters(QQuickItem* item, double x, double y) const {
    if (!item || !item->window()) return;
    const QPointF scene = item->mapToScene(QPointF(x, y));
    // The event takes a local, a scene and a global position; for the window itself the first two
    // are the same.
    QEnterEvent enter(scene, scene, item->window()->mapToGlobal(scene));
    QCoreApplication::sendEvent(item->window(), &enter);
}

bool UiTestHarness::near(const QColor& actual, const QColor& expected, int tolerance) const {
    return colourNear(actual, expected, tolerance);
}

QString UiTestHarness::snapshot(QQuickItem* item, const QString& name) const {
    switch (compareWithReference(grabItem(item), name)) {
    case ReferenceResult::Skipped:
        return QStringLiteral("skipped");
    case ReferenceResult::Matched:
        return QStringLiteral("matched");
    case ReferenceResult::Differs:
        return QStringLiteral("differs");
    case ReferenceResult::Written:
        return QStringLiteral("written");
    }
    // Reached only by a value that is none of the enumerators; the function still has to return
    // something then.
    return {};
}

QString UiTestHarness::save(QQuickItem* item, const QString& name) const {
    return saveArtifact(grabItem(item), name);
}

bool UiTestHarness::hasAllGlyphs(const QFont& font, const QString& text) const {
    // Glyph runs exist only for text laid out in lines, so a line must be created before asking
    // for them. Fonts that Qt substitutes for missing characters take part in the layout, so a
    // character drawn from such a font counts as present.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 index : run.glyphIndexes())
            if (index == 0) return false;
    return true;
}

} // namespace zelv::test
