// The sync worker's job line reader: any input gives a job or an error, and a job that reads
// writes back to a line that reads to the same job.

#include "fuzz_support.h"
#include "ingest/sync_worker/sync_worker_main.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

using namespace zelv;

namespace {

std::optional<SyncJob> readFrom(const std::string& input) {
    if (input.empty()) return std::nullopt; // fmemopen refuses an empty buffer
    std::string buffer = input;
    std::FILE* file = ::fmemopen(buffer.data(), buffer.size(), "r");
    if (!file) return std::nullopt;
    std::optional<SyncJob> job;
    try {
        job = readSyncJob(file);
    } catch (const std::exception&) {
    }
    std::fclose(file);
    return job;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<SyncJob> job = readFrom(std::string(fuzz::bytes(data, size)));
    if (!job) return 0;
    const std::string line = job->toJson();
    const QString shown = QString::fromStdString(line);
    fuzz::check(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
                "a job writes one line", shown);
    const std::optional<SyncJob> again = readFrom(line + '\n');
    fuzz::check(again.has_value(), "a written job reads again", shown);
    fuzz::check(again->toJson() == line, "a written job reads to the same job",
                shown + u'\n' + QString::fromStdString(again->toJson()));
    return 0;
}
