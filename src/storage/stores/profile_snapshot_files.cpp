/*
 * Keeps two JSON files in a profile's folder: one is read and written inside zelvCompute jobs that
 * the caller awaits, the other directly in the calling thread. Both classes ask their folder
 * callback again on each call, so nothing here remembers a path, and a callback that starts to
 * answer another folder moves the next load or save there. Loads and saves share no state but the
 * file itself.
 */
#include "storage/stores/profile_snapshot_files.h"

#include "base/json.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/files/atomic_file_writer.h"
#include "foundation/files/damaged_copy.h"

#include <QDir>
#include <QFile>

namespace zelv {

namespace {

// More than the parser reads past the end of a text.
constexpr qsizetype kJsonReadPadding = 128;

// An absent file and one that can't be opened look the same to the caller. An empty file gives an
// empty array instead, which the caller has to test for.
std::optional<QByteArray> readIfPresent(const QString& path) {
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

} // namespace

LiveChannelIndexFile::LiveChannelIndexFile(std::function<QString()> profileFolder)
    : m_profileFolder(std::move(profileFolder)) {}

// The path is worked out before the job starts, so the folder callback runs on the caller's side
// and not on the worker. The job holds its own copies of the index and the path.
QCoro::Task<> LiveChannelIndexFile::save(LiveChannelIndex index) {
    try {
        const QString path = QDir(m_profileFolder()).filePath(kFileName);
        co_await zelvCompute(
            [index, path] {
                JsonWriter w;
                index.writeJson(w);
                writeFileAtomically(path, w.text());
            },
            QStringLiteral("json-write"));
    } catch (const std::exception&) {
    }
}

QCoro::Task<std::optional<LiveChannelIndex>> LiveChannelIndexFile::load() {
    try {
        const QString path = QDir(m_profileFolder()).filePath(kFileName);
        co_return co_await zelvCompute(
            [path]() -> std::optional<LiveChannelIndex> {
                // Read with room past the end, so that the parser reads the bytes in place
                // rather than a copy of the whole file.
                QFile f(path);
                if (!f.exists() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
                const qint64 size = f.size();
                if (size <= 0) return std::nullopt;
                QByteArray bytes;
                // Reserving first lets both resizes stay within one allocation, with the padding
                // left behind the data: a file of 1000 bytes reserves 1128. A shorter read then
                // cuts the array to the bytes really read.
                bytes.reserve(qsizetype(size) + kJsonReadPadding);
                bytes.resize(qsizetype(size));
                bytes.resize(qsizetype(f.read(bytes.data(), size)));
                std::optional<JsonDocument> doc;
                try {
                    doc = JsonDocument::parse(bytes);
                } catch (const JsonFormatError&) {
                    keepDamagedFile(path, QStringLiteral("not a JSON document"));
                    return std::nullopt;
                }
                if (!doc->root().isObject()) return std::nullopt;
                const JsonObject o = doc->root().toObject();
                return LiveChannelIndex::fromJson(o);
            },
            QStringLiteral("compute"));
    } catch (const std::exception&) {
        // Anything thrown besides the format error handled in the job, such as by the folder
        // callback or by decoding, ends here as none.
        co_return std::nullopt;
    }
}

HomeShelfSnapshotFile::HomeShelfSnapshotFile(std::function<QString()> profileFolder)
    : m_profileFolder(std::move(profileFolder)) {}

void HomeShelfSnapshotFile::save(const HomeShelfSnapshot& snapshot) {
    JsonWriter w;
    snapshot.writeJson(w);
    writeFileAtomically(QDir(m_profileFolder()).filePath(kFileName), w.text());
}

std::optional<HomeShelfSnapshot> HomeShelfSnapshotFile::load() {
    try {
        const QString path = QDir(m_profileFolder()).filePath(kFileName);
        const auto bytes = readIfPresent(path);
        // An empty file counts as absent, not as damaged, so no copy of it is kept.
        if (!bytes || bytes->isEmpty()) return std::nullopt;
        auto doc = JsonDocument::tryParse(std::string_view(bytes->constData(), size_t(bytes->size())));
        if (!doc) {
            keepDamagedFile(path, QStringLiteral("not a JSON document"));
            return std::nullopt;
        }
        std::optional<HomeShelfSnapshot> snapshot = HomeShelfSnapshot::tryDecode(doc->root());
        // Its bytes are kept before a save replaces them.
        if (!snapshot) keepDamagedFile(path, QStringLiteral("not a home shelf snapshot"));
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void HomeShelfSnapshotFile::clear() {
    try {
        const QString path = QDir(m_profileFolder()).filePath(kFileName);
        if (QFile::exists(path)) QFile::remove(path);
    } catch (const std::exception&) {
    }
}

} // namespace zelv
