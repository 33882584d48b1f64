/*
 * Serves pictures and photos from memory, so a test decides when a load finishes and whether it
 * succeeds. FakeArtwork installs a coroutine as the loader of ArtImageProvider; it reads this
 * object's tables at each request, which is why the destructor uninstalls it. The avatar fake
 * raises a profile's revision before it emits changed, so listeners already see the new number.
 * The game-pad fake keeps handlers in the order they were added.
 */
#include "ui/support/fake_ui_services.h"

#include "base/zelv_error.h"
#include "ui/widgets/art_image_provider.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>

namespace zelv::test {

QImage solidImage(const QColor& colour, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

FakeArtwork::FakeArtwork() {
    ArtImageProvider::setLoader([this](QString url, int width) -> QCoro::Task<QImage> {
        // Counted before any wait, so a held load already shows in the request count.
        m_requests[url] += 1;
        m_lastWidth = width;
        // The gate is shared by all held URLs, so each waiter wakes on any opening and must check
        // again whether its own URL is still held.
        while (m_held.contains(url))
            co_await qCoro(&m_gate, &ArtworkGate::opened);
        const auto it = m_pictures.constFind(url);
        if (it == m_pictures.constEnd()) throw ZelvError(QStringLiteral("cannot decode the picture"));
        co_return *it;
    });
}

FakeArtwork::~FakeArtwork() {
    ArtImageProvider::setLoader(nullptr);
}

int FakeArtwork::totalRequests() const {
    int total = 0;
    for (int n : m_requests)
        total += n;
    return total;
}

void FakeArtwork::letGo(const QString& url) {
    m_held.remove(url);
    Q_EMIT m_gate.opened();
}

void FakeArtwork::clear() {
    // The set is emptied before the gate opens; otherwise the waiters would find their URL still
    // held and wait again.
    m_held.clear();
    Q_EMIT m_gate.opened();
    m_pictures.clear();
    m_requests.clear();
    m_lastWidth = 0;
}

QCoro::Task<std::optional<QByteArray>> FakeAvatarSource::load(QString profileId) {
    ++m_loads;
    const auto it = m_files.constFind(profileId);
    if (it == m_files.constEnd()) co_return std::nullopt;
    co_return QByteArray(*it);
}

void FakeAvatarSource::storePhoto(const QString& profileId, const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    m_files.insert(profileId, bytes);
    m_revisions[profileId] += 1;
    Q_EMIT changed();
}

void FakeAvatarSource::removePhoto(const QString& profileId) {
    m_files.remove(profileId);
    m_revisions[profileId] += 1;
    Q_EMIT changed();
}

void FakeAvatarSource::clear() {
    // The revisions stay, so a number is not reused: a photo stored at revision 1 before the clear
    // comes back as revision 2.
    m_files.clear();
    m_loads = 0;
}

int FakeGamepadSource::addHandler(Handler handler) {
    const int id = m_nextId++;
    m_handlers.emplace_back(id, std::move(handler));
    return id;
}

void FakeGamepadSource::removeHandler(int id) {
    std::erase_if(m_handlers, [id](const auto& entry) { return entry.first == id; });
}

bool FakeGamepadSource::send(int action) {
    const auto handlers = m_handlers; // a handler may remove itself
    for (const auto& [id, handler] : handlers)
        if (handler(action)) return true;
    return false;
}

} // namespace zelv::test
