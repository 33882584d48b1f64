// The artwork provider as the toolkit drives it: QML's image reader thread asks for the picture,
// but the loader (the artwork cache, its downloads and timers) runs on the event loop, and the
// picture, its failure or the image's going away all end the request there.

#include "base/zelv_error.h"
#include "foundation/async/promise.h"
#include "ui/widgets/art_image_provider.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace zelv {
namespace {

// A loader that notes the thread it runs on and waits for the test to hand over each URL's
// picture (or failure), on the loop, as the artwork cache's downloads complete.
class HeldArtwork {
public:
    HeldArtwork() {
        ArtImageProvider::setLoader([this](QString url, int) -> QCoro::Task<QImage> {
            m_threads.append(QThread::currentThread());
            const Promise<QImage> held = m_held[url];
            co_return co_await held;
        });
    }
    ~HeldArtwork() { ArtImageProvider::setLoader(nullptr); }

    QList<QThread*> threads() const { return m_threads; }
    bool asked(const QString& url) const { return m_held.contains(url); }
    void deliver(const QString& url, const QImage& image) { m_held[url].complete(image); }
    void fail(const QString& url, const QString& why) {
        m_held[url].fail(std::make_exception_ptr(ZelvError(why)));
    }

private:
    QList<QThread*> m_threads;
    QHash<QString, Promise<QImage>> m_held;
};

std::unique_ptr<QQuickItem> imageOf(QQmlEngine& engine, const QString& url) {
    QQmlComponent component(&engine);
    const QString qml =
        QStringLiteral("import QtQuick\nImage { asynchronous: true; source: \"image://zelvart/") +
        ArtImageProvider::idFor(url, 64) + QStringLiteral("\" }\n");
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/zelv/test/Art.qml")));
    auto* item = qobject_cast<QQuickItem*>(component.create());
    EXPECT_NE(item, nullptr) << component.errorString().toStdString();
    return std::unique_ptr<QQuickItem>(item);
}

int statusOf(QQuickItem* image) {
    return image->property("status").toInt();
}

constexpr int kReady = 1; // Image.Ready
constexpr int kError = 3; // Image.Error

TEST(ArtImageProvider, LoadsOnTheEventLoopAndEndsWithThePictureOrItsFailure) {
    QQmlEngine engine;
    registerUiImageProviders(&engine);
    HeldArtwork art;
    const QString good = QStringLiteral("http://127.0.0.1:9/poster.jpg");
    const QString bad = QStringLiteral("http://127.0.0.1:9/broken.jpg");
    const std::unique_ptr<QQuickItem> shown = imageOf(engine, good);
    const std::unique_ptr<QQuickItem> broken = imageOf(engine, bad);
    ASSERT_TRUE(shown && broken);
    ASSERT_TRUE(QTest::qWaitFor([&] { return art.asked(good) && art.asked(bad); }));
    for (QThread* thread : art.threads())
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());

    QImage picture(32, 18, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    art.deliver(good, picture);
    art.fail(bad, QStringLiteral("cannot decode the picture"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(shown.get()) == kReady; })) << statusOf(shown.get());
    EXPECT_EQ(shown->property("sourceSize").toSize(), QSize(32, 18));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(broken.get()) == kError; })) << statusOf(broken.get());
}

// An image that goes away while its picture is still on the way leaves the request to end on its
// own: the picture arriving afterwards reaches nobody and nothing breaks.
TEST(ArtImageProvider, APictureForAnImageThatWentAwayEndsQuietly) {
    QQmlEngine engine;
    registerUiImageProviders(&engine);
    HeldArtwork art;
    const QString url = QStringLiteral("http://127.0.0.1:9/late.jpg");
    std::unique_ptr<QQuickItem> image = imageOf(engine, url);
    ASSERT_TRUE(image);
    ASSERT_TRUE(QTest::qWaitFor([&] { return art.asked(url); }));
    image.reset();
    QCoreApplication::processEvents();
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    art.deliver(url, picture);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // The same URL again loads afresh and shows.
    const std::unique_ptr<QQuickItem> again = imageOf(engine, url);
    ASSERT_TRUE(again);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(again.get()) == kReady; })) << statusOf(again.get());
}

} // namespace
} // namespace zelv
