// Unpacking an update package of 20,000 entries through the installer's checked unpack, beside
// a plain libzip extraction of the same archive, and how late the loop gets while the installer
// unpacks on its worker (the loop must stay within one frame, 16 ms).

#include "foundation/async/worker.h"
#include "services/app_services/linux_update_installer.h"

#include "bench_figures.h"
#include "bench_loop_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace zelv;

namespace {

constexpr int kRuns = 5;
constexpr int kEntries = 19999; // and the program itself: 20,000

QString makeArchive(const QString& folder) {
    const QString path = folder + QStringLiteral("/package.zip");
    int error = 0;
    // libzip reads the added sources only in zip_close, so every buffer handed over below must
    // live until then.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    static const char program[] = "#!/bin/sh\necho zelv 0.2.0\n";
    // The size leaves out the literal's closing NUL, and the last 0 tells libzip not to free the
    // buffer.
    zip_source_t* src = zip_source_buffer(z, program, sizeof(program) - 1, 0);
    const zip_int64_t index = zip_file_add(z, "zelv", src, ZIP_FL_OVERWRITE);
    // The Unix mode sits in the upper 16 bits of the external attributes: here a regular file with
    // rwxr-xr-x.
    zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0100755u) << 16);
    static const std::string body(2048, 'x');
    for (int i = 0; i < kEntries; ++i) {
        // Up to 500 files share a folder: entry 1234 becomes share/2/file-1234, and the last,
        // 19998, falls in share/39.
        const std::string name = "share/" + std::to_string(i / 500) + "/file-" + std::to_string(i);
        zip_file_add(z, name.c_str(), zip_source_buffer(z, body.data(), body.size(), 0), ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    return path;
}

// The limit: libzip's reads and plain writes, no checks.
void plainUnpack(const QString& zipPath, const QString& into) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    std::vector<char> buffer(256 * 1024);
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString target = into + u'/' + QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        // Run for every entry, because the archive holds no folder entries. The first call also
        // makes the target folder itself.
        QDir().mkpath(QFileInfo(target).absolutePath());
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        // zip_fread gives 0 at the end of an entry and a negative number on an error, and either
        // ends the loop. A 2,048-byte entry fits in one read.
        for (zip_int64_t got; (got = zip_fread(f, buffer.data(), buffer.size())) > 0;)
            (void)!::write(fd, buffer.data(), size_t(got));
        zip_fclose(f);
        ::close(fd);
    }
    // Closes the archive without writing anything back, as it was only read.
    zip_discard(z);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString zip = makeArchive(dir.path());
    bench::Runs ours, limit;
    bench::LatenessRuns late;
    bench::LoopProbe probe;
    for (int run = 0; run < kRuns; ++run) {
        // A fresh parent for each run, so neither side meets files from an earlier one. Its
        // destructor clears the plain copy after the timing is over.
        QTemporaryDir parent;
        const auto plainStart = std::chrono::steady_clock::now();
        plainUnpack(zip, parent.path() + QStringLiteral("/plain"));
        limit.values.push_back(bench::msSince(plainStart));

        probe.start();
        bench::runLoopFor(100);
        const auto start = std::chrono::steady_clock::now();
        // The paths come in as parameters, not captures: a coroutine keeps its parameters in its
        // own frame, while captures would die with this temporary lambda. The inner lambda copies
        // them again for the worker thread.
        const QString folder = bench::runOnLoop([](QString z, QString p) -> QCoro::Task<QString> {
            co_return co_await runOnWorkerThread<QString>(
                [z, p] { return LinuxUpdateInstaller::unpack(z, p); });
        }(zip, parent.path()));
        ours.values.push_back(bench::msSince(start));
        bench::runLoopFor(100);
        probe.stop();
        late.add(probe.lateness());
        QDir(folder).removeRecursively();
    }
    // 1.2 is the allowed ratio: if plain libzip takes 500 ms, the installer may take 600 ms.
    bench::printBeside("unpacking 20,000 entries", ours, "plain libzip", limit, 1.2);
    bench::printLateness("during the unpack", late);
    return 0;
}
