#pragma once

// The images of the interface: "image://zelvart/<decode width>/<percent-encoded URL>" loads
// artwork through ZelvImageProvider (the artwork cache, decoded no wider than asked), and
// "image://zelvavatar/<key>" serves the round photos that AvatarLoader decoded.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QString>

#include <functional>

class QQmlEngine;

namespace zelv {

// Loads one picture; throws for a picture that cannot be had.
using ArtworkLoader = std::function<QCoro::Task<QImage>(QString url, int decodeWidth)>;

class ArtImageProvider : public QQuickAsyncImageProvider {
public:
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // Tests swap the loader; none restores ZelvImageProvider.
    static void setLoader(ArtworkLoader loader);
    // The id of a URL at a decode width.
    static QString idFor(const QString& url, int decodeWidth);
};

// Adds both providers to the engine (the application's and each test's).
void registerUiImageProviders(QQmlEngine* engine);

} // namespace zelv
