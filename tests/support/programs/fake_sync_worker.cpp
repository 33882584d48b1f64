// A stand-in for the sync worker in the client's tests: writes the lines of the scenario named
// by FAKE_SYNC_SCENARIO, so each protocol case can be played without a real job.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Flushes after each line: stdout into a pipe is fully buffered, so the client would otherwise see
// nothing while this process waits, and a SIGKILL would lose the text.
void line(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Takes a single line and stops at its newline, so the client need not close stdin. c is an int so
// that EOF stays distinct from a 0xFF byte.
std::string readJob() {
    std::string job;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        job.push_back(char(c));
    return job;
}

} // namespace

// Says hello first and then blocks until the job line arrives or stdin closes; the scenario runs
// after that.
int main(int argc, char** argv) {
    const char* scenario = std::getenv("FAKE_SYNC_SCENARIO");
    // An unset variable becomes an empty string, which matches no scenario and ends in the plain
    // return at the bottom.
    const std::string s = scenario ? scenario : "";
    line(R"({"v":1,"t":"hello"})");
    const std::string job = readJob();
    if (s == "record") {
        // What the client started us with, for the test to check.
        if (const char* path = std::getenv("FAKE_SYNC_RECORD")) {
            // The record is closed before the done line goes out, so a test that has seen "done"
            // can read the whole file.
            if (FILE* f = std::fopen(path, "w")) {
                char cwd[4096] = {};
                std::fprintf(f, "args=%d:%s\ncwd=%s\nworker=%s\njob=%s\n", argc - 1, argc > 1 ? argv[1] : "",
                             getcwd(cwd, sizeof cwd) ? cwd : "", std::getenv("ZELV_SYNC_WORKER"),
                             job.c_str());
                std::fclose(f);
            }
        }
        line(R"({"v":1,"t":"done","skipped":false,"sqlCount":1,"written":true})");
        return 0;
    }
    if (s == "progress") {
        line(
            R"({"v":1,"t":"progress","phase":"epg","status":"fetching","committed":1,"total":2,"finalized":false})");
        // Two lines a reader cannot use, one not JSON and one with a string for a number, stand
        // between good ones, so the test sees whether reading goes on after them.
        line("not json at all");
        line(R"({"v":1,"t":"progress","phase":"epg","status":"parsing","committed":"x","finalized":false})");
        line(
            R"({"v":1,"t":"progress","phase":"epg","status":"parsing","committed":2,"total":2,"finalized":false})");
        line(R"({"v":1,"t":"done","skipped":false,"sqlCount":7,"written":true})");
        return 0;
    }
    if (s == "silent") {
        line(R"({"v":1,"t":"progress","phase":"live","status":"fetching","finalized":false})");
        // pause() returns after a handled signal, hence the loop: the process stays until it is
        // killed.
        for (;;)
            pause();
    }
    if (s == "error-then-done") {
        // Reports an error and still finishes with a done line and exit code 0.
        line(R"({"v":1,"t":"error","error":"guide server refused"})");
        line(R"({"v":1,"t":"done","skipped":false,"sqlCount":3,"written":true})");
        return 0;
    }
    if (s == "bad-utf8") {
        // The bytes FF and FE never occur in UTF-8. This is an ordinary literal because a raw one
        // would leave the \x escapes as text.
        line("{\"v\":1,\"t\":\"progress\",\"phase\":\"epg\",\"status\":\"sav\xff\xfeing\",\"finalized\":"
             "false}");
        line(R"({"v":1,"t":"done","skipped":true,"sqlCount":4,"written":false})");
        return 0;
    }
    if (s == "done-then-crash") {
        line(R"({"v":1,"t":"done","skipped":true,"sqlCount":5,"written":false})");
        // SIGKILL cannot be caught, so the process ends by a signal with no exit code, after its
        // done line was delivered.
        std::raise(SIGKILL);
    }
    if (s == "stderr") {
        // Mixes the shapes of log line: with and without a timestamp, with and without a level
        // prefix, and an empty one.
        std::fputs("2026-01-01T00:00:00.000Z I/sync: worker start args=--zelv-sync\n"
                   "2026-01-01T00:00:00.000Z W/epg: feed kept its old programmes\n"
                   "E/sync: worker failed: boom\n"
                   "\n"
                   "plain noise\n"
                   "a line with an error inside\n",
                   stderr);
        std::fflush(stderr);
        line(R"({"v":1,"t":"done","skipped":false,"sqlCount":0,"written":false})");
        return 0;
    }
    if (s == "damaged") {
        line(
            R"({"v":1,"t":"done","skipped":false,"sqlCount":3,"written":true,)"
            R"("failedFeeds":["http://guide.test/b.xml"],"damaged":["epg_programs.db.damaged-20260101T000000Z"]})");
        return 0;
    }
    // Fails by exit code alone, with no done or error line.
    if (s == "exit-3") return 3;
    return 0; // no done line
}
