/*
 * Prepares the process for running without a display, swaps the clock, and saves and compares
 * images. The environment variables are set while this unit's static objects are initialised, so
 * they are in place before main can create the Qt application. A comparison goes from
 * compareWithReference, which first saves the picture, to differingShare, which yields one number
 * for the whole image. That number alone decides between a match and a difference.
 */
#include "ui/support/ui_test_env.h"

#include "ui/widgets/ui_clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdlib>
#include <memory>

namespace zelv::test {

bool prepareHeadlessEnvironment() {
    // Removed when the test program ends: every test runs in a program of its own.
    static std::unique_ptr<QTemporaryDir> dir;
    // A repeated call keeps the first folder, which XDG_RUNTIME_DIR already names.
    if (dir) return true;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zelv-ui-runtime-XXXXXX"));
    if (!dir->isValid()) return false;
    QFile::setPermissions(dir->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir->path()));
    return true;
}

namespace {
// Initialising this constant is what makes the call happen before main.
const bool kRuntimeDirReady = prepareHeadlessEnvironment();

QString artifactsDir() {
    const QByteArray env = qgetenv("ZELV_TEST_ARTIFACTS");
    // A variable that is set but empty counts as unset.
    return env.isEmpty() ? QStringLiteral(ZELV_UI_DEFAULT_ARTIFACTS) : QString::fromLocal8Bit(env);
}
} // namespace

FakeUiClock::FakeUiClock() {
    (void)kRuntimeDirReady;
    UiClock::instance().useTimerSource(&m_timers);
}

FakeUiClock::~FakeUiClock() {
    // Runs before the members are destroyed, so UiClock lets go of m_timers while it still exists.
    UiClock::instance().useTimerSource(nullptr);
}

QString saveArtifact(const QImage& image, const QString& name) {
    const QString dir = artifactsDir();
    QDir().mkpath(dir);
    const QString path = dir + u'/' + name + QStringLiteral(".png");
    image.save(path, "PNG");
    return path;
}

double differingShare(const QImage& a, const QImage& b, int tolerance) {
    // Null images count as wholly different, even two of them, which also keeps the division at
    // the end from having a zero pixel count.
    if (a.size() != b.size() || a.isNull()) return 1.0;
    // One common format makes every pixel a plain QRgb, so the scan lines can be read as such and
    // images stored differently still compare by value.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // A pixel counts once however many of its channels are off. With a tolerance of 8, a
            // red of 100 against 108 is equal and against 109 differs.
            if (std::abs(qRed(p[col]) - qRed(q[col])) > tolerance ||
                std::abs(qGreen(p[col]) - qGreen(q[col])) > tolerance ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > tolerance ||
                std::abs(qAlpha(p[col]) - qAlpha(q[col])) > tolerance)
                ++differing;
        }
    }
    return double(differing) / double(qint64(x.width()) * x.height());
}

ReferenceResult compareWithReference(const QImage& image, const QString& name) {
    saveArtifact(image, name);
    const QString ref = QStringLiteral(ZELV_UI_REF_DIR) + u'/' + name + QStringLiteral(".png");
    if (qEnvironmentVariableIntValue("ZELV_UPDATE_REFERENCES") == 1) {
        QDir().mkpath(QFileInfo(ref).path());
        image.save(ref, "PNG");
        return ReferenceResult::Written;
    }
    if (!QFileInfo::exists(ref)) return ReferenceResult::Skipped;
    // In a 100 by 100 image, 100 differing pixels give 0.01 and still match, while 101 do not. A
    // reference that cannot be read loads as a null image and so reports a difference.
    return differingShare(image, QImage(ref)) <= 0.01 ? ReferenceResult::Matched : ReferenceResult::Differs;
}

bool colourNear(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace zelv::test
