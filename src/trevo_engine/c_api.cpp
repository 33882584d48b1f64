// The C functions: one engine per process, and no exception crosses them.

#include "trevo_engine.h"

#include "api_server.h"
#include "engine.h"

#include <sys/random.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace {

// mu guards all the other fields. engine and server are set together after a complete start and
// cleared together by stopLocked.
struct Instance {
    std::mutex mu;
    std::unique_ptr<trevo::Engine> engine;
    std::unique_ptr<trevo::ApiServer> server;
    int port = 0;
    std::string token;
    std::string lastError;
    // Decides whether lastError counts. A success clears only this flag and leaves the text in
    // place.
    bool hasError = false;
};

// The object is not destroyed at exit, so threads still running then find it intact.
Instance& instance() {
    static Instance* one = new Instance(); // lives to the end of the process
    return *one;
}

std::string randomToken() {
    unsigned char bytes[16];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop goes on from where it stopped.
    // 16 bytes become 32 hex digits.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) throw std::runtime_error("no random source for the API token");
        got += static_cast<size_t>(n);
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Called with in.mu held.
void fail(Instance& in, const std::string& message) {
    in.lastError = message;
    in.hasError = true;
}

void stopLocked(Instance& in) {
    // The order matters: shutdown wakes the waiting readers so that the server's join can finish,
    // and the server goes before the engine because its handlers use it. Called with in.mu held.
    if (in.engine) in.engine->shutdown();
    in.server.reset();
    in.engine.reset();
    in.port = 0;
    in.token.clear();
}

} // namespace

extern "C" {

// Returns the port, or 0 after a failure. With an engine already running it only changes proxy and
// folder; port and token stay the same.
int32_t trevo_engine_start(const char* output_dir, const char* socks_url) {
    Instance& in = instance();
    std::lock_guard lock(in.mu);
    try {
        trevo::EngineConfig config;
        config.outputDir = output_dir ? output_dir : "";
        config.socksUrl = socks_url ? socks_url : "";
        // Checked before the running engine is touched, so a call without a folder changes nothing
        // in it.
        if (config.outputDir.empty()) throw std::runtime_error("the engine needs an output folder");
        if (in.engine) {
            in.engine->reconfigure(config);
            in.hasError = false;
            return in.port;
        }
        if (const char* settings = std::getenv("TREVO_ENGINE_CONFIG")) config.settingsJson = settings;
        // Engine and server stay local until the port is known. When a step throws, they are
        // destroyed in reverse order, server first, and the instance stays empty.
        auto engine = std::make_unique<trevo::Engine>(config);
        std::string token = randomToken();
        auto server = std::make_unique<trevo::ApiServer>(*engine, token);
        const int port = server->start();
        if (port <= 0) {
            engine->shutdown();
            throw std::runtime_error("the engine's local API found no port on 127.0.0.1");
        }
        in.engine = std::move(engine);
        in.server = std::move(server);
        in.token = std::move(token);
        in.port = port;
        in.hasError = false;
        return port;
    } catch (const std::exception& e) {
        fail(in, e.what());
    } catch (...) {
        fail(in, "trevo_engine_start failed");
    }
    return 0;
}

// Null or an empty text means no proxy. Failure gives -1 here, not 0, and leaves a running
// engine's session paused until a later call succeeds.
int32_t trevo_engine_set_socks_proxy(const char* socks_url) {
    Instance& in = instance();
    std::lock_guard lock(in.mu);
    try {
        if (!in.engine) throw std::runtime_error("the engine is not running");
        in.engine->setSocksProxy(socks_url ? socks_url : "");
        in.hasError = false;
        return in.port;
    } catch (const std::exception& e) {
        fail(in, e.what());
    } catch (...) {
        fail(in, "the proxy was refused");
    }
    return -1;
}

const char* trevo_engine_last_error(void) {
    Instance& in = instance();
    std::lock_guard lock(in.mu);
    // The text belongs to the instance and the next failure overwrites it, so the caller copies it
    // before calling on.
    return in.hasError ? in.lastError.c_str() : nullptr;
}

// Harmless when nothing runs. A later start makes a new engine with a new token.
void trevo_engine_stop(void) {
    Instance& in = instance();
    std::lock_guard lock(in.mu);
    try {
        stopLocked(in);
    } catch (...) {
    }
}

int32_t trevo_engine_port(void) {
    Instance& in = instance();
    std::lock_guard lock(in.mu);
    return in.port;
}

// Null while no engine runs. The pointer ends with trevo_engine_stop, which clears the token.
const char* trevo_engine_api_token(void) {
    Instance& in = instance();
    std::lock_guard lock(in.mu);
    return in.token.empty() ? nullptr : in.token.c_str();
}

} // extern "C"
