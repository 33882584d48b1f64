#pragma once

// The engine's local HTTP API on 127.0.0.1: JSON calls and the file streams, for the holder of
// the token alone. This header stays free of the HTTP library's.

#include <memory>
#include <string>

namespace trevo {

class Engine;

class ApiServer {
public:
    ApiServer(Engine& engine, std::string token);
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Binds a free port of 127.0.0.1 and serves it on threads of its own; the port, or 0.
    int start();
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace trevo
