#pragma once

// Whether the device is a television, and whether the television shell is in force. The
// answers are written once during start-up and only read afterwards.

#include "foundation/host/host_environment.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zelv {

class TvPlatform {
public:
    // Asks the host once and keeps the answers; never fails (any failure reads as "not a
    // television, not an emulator, no memory class"). Later calls return the kept answer.
    static QCoro::Task<bool> ensureInitialized();

    // The television layout when applied, else the host's answer when known, else whether
    // the host is a smart-TV OS.
    static bool isTvShell();

    static std::optional<bool> isAndroidTv() { return s_isAndroidTv; }
    static std::optional<bool> isEmulator() { return s_isEmulator; }
    // Only when the host reported a positive value.
    static std::optional<int> memoryClassMb() { return s_memoryClassMb; }

    static std::optional<bool> tvShellOverride() { return s_tvShellOverride; }
    // Written by the layout resolver.
    static void setTvShellOverride(std::optional<bool> value) { s_tvShellOverride = value; }

    // The kept answers from one probe result; a missing or mistyped answer is "no".
    struct Answers {
        bool isAndroidTv = false;
        bool isEmulator = false;
        std::optional<int> memoryClassMb{};
    };
    static Answers interpret(const TvProbeAnswers& reply);

    static void resetForTesting();

private:
    static inline std::optional<bool> s_isAndroidTv;
    static inline std::optional<bool> s_isEmulator;
    static inline std::optional<int> s_memoryClassMb;
    static inline std::optional<bool> s_tvShellOverride;
};

} // namespace zelv
