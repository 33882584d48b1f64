/*
 * Serves artwork asynchronously and avatar photos straight from memory as QML images. An artwork
 * request is split into a width and an address and handed to a response object, which loads on the
 * application's thread and emits finished() with either a picture or an error text stored. The
 * loader slot is read when a load starts, so setLoader() has to come before that to affect it.
 */
#include "ui/widgets/art_image_provider.h"

#include "foundation/images/zelv_image_provider.h"
#include "ui/widgets/avatar_loader.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QUrl>

#include <exception>

namespace zelv {

namespace {

ArtworkLoader& loaderSlot() {
    static ArtworkLoader loader;
    return loader;
}

QCoro::Task<QImage> defaultLoad(QString url, int decodeWidth) {
    // The provider lives in the coroutine frame, so it outlasts the wait for its own loadImage().
    const ZelvImageProvider provider(url, decodeWidth);
    co_return co_await provider.loadImage();
}

// Made on the toolkit's image reader thread, but the artwork cache, its downloads and the
// loader all belong to the event loop: the response moves there and loads on it. The reader
// takes the picture after finished(), and deletes the response through deleteLater().
class ArtResponse : public QQuickImageResponse {
public:
    ArtResponse(QString url, int width) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app) moveToThread(app->thread());
        // The queued call runs start() from the event loop of the thread the object now belongs
        // to, not inside the constructor.
        QMetaObject::invokeMethod(
            this, [this, url = std::move(url), width]() mutable { start(std::move(url), width); },
            Qt::QueuedConnection);
    }

    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

private:
    QCoro::Task<> run(QString url, int width) {
        // The response may be deleted while the load waits. The outcome stays in locals until this
        // pointer shows that the members still exist.
        QPointer<ArtResponse> self(this);
        const ArtworkLoader& loader = loaderSlot();
        QImage image;
        QString error;
        try {
            image = loader ? co_await loader(url, width) : co_await defaultLoad(url, width);
            if (image.isNull()) error = QStringLiteral("no picture");
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!self) co_return;
        // Picture and error are stored before finished(), since the reader fetches them in answer
        // to it.
        m_image = image;
        m_error = error;
        Q_EMIT finished();
    }
    void start(QString url, int width) { m_task = run(std::move(url), width); }

    QImage m_image;
    QString m_error;
    QCoro::Task<> m_task;
};

class AvatarImageProvider : public QQuickImageProvider {
public:
    AvatarImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize&) override {
        // An unknown key gives a null image.
        const QImage image = AvatarLoader::photoFor(id);
        if (size) *size = image.size();
        return image;
    }
};

} // namespace

QQuickImageResponse* ArtImageProvider::requestImageResponse(const QString& id, const QSize&) {
    // Cut at the first slash only: "300/a%2Fb" gives width 300 and the address "a/b".
    const qsizetype slash = id.indexOf(u'/');
    const int width = id.left(slash).toInt();
    const QString url = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    return new ArtResponse(url, width);
}

void ArtImageProvider::setLoader(ArtworkLoader loader) {
    loaderSlot() = std::move(loader);
}

QString ArtImageProvider::idFor(const QString& url, int decodeWidth) {
    return QString::number(decodeWidth) + u'/' + QString::fromUtf8(QUrl::toPercentEncoding(url));
}

void registerUiImageProviders(QQmlEngine* engine) {
    // The engine takes ownership of its providers, so each engine gets new ones.
    engine->addImageProvider(QStringLiteral("zelvart"), new ArtImageProvider());
    engine->addImageProvider(QStringLiteral("zelvavatar"), new AvatarImageProvider());
}

} // namespace zelv
