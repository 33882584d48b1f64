/*
 * Works out whether the device is a television and keeps the answer for the process.
 * ensureInitialized() asks the host, interpret() turns the loosely typed reply into plain values,
 * and the first result to arrive is stored in shared statics. isTvShell() can be called before
 * that and then relies on the build's host kind, unless an override is set.
 */
#include "foundation/host/tv_platform.h"

#include "foundation/host/zelv_host.h"

#include <QMetaType>

#include <limits>
#include <stdexcept>

namespace zelv {

namespace {

class ProbeTypeError : public std::runtime_error {
public:
    ProbeTypeError() : std::runtime_error("tv_platform: unexpected answer type") {}
};

// No answer gives nullopt; an answer of another type is a failure of the whole probe.
std::optional<bool> boolAnswer(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    // Checked before toBool(), which would also convert numbers and strings.
    if (v.metaType().id() != QMetaType::Bool) throw ProbeTypeError();
    return v.toBool();
}

std::optional<qlonglong> intAnswer(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toLongLong();
    default:
        throw ProbeTypeError();
    }
}

} // namespace

TvPlatform::Answers TvPlatform::interpret(const TvProbeAnswers& reply) {
    try {
        Answers a;
        a.isAndroidTv = boolAnswer(reply.isAndroidTv).value_or(false);
        a.isEmulator = boolAnswer(reply.isEmulator).value_or(false);
        const auto mem = intAnswer(reply.memoryClassMb);
        // Zero, negative values and values too large for int leave the memory class unset; the
        // other two answers still count.
        if (mem && *mem > 0 && *mem <= std::numeric_limits<int>::max())
            a.memoryClassMb = static_cast<int>(*mem);
        return a;
    } catch (const ProbeTypeError&) {
        // One mistyped answer discards the others too: isAndroidTv true with a text memory class
        // reads as not a television.
        return Answers{};
    }
}

QCoro::Task<bool> TvPlatform::ensureInitialized() {
    if (s_isAndroidTv) co_return *s_isAndroidTv;
    // On Tizen and webOS the build settles the question: no probe runs and the memory class stays
    // unset.
    if (ZelvHost::isSmartTvOs()) {
        s_isAndroidTv = true;
        s_isEmulator = false;
        co_return true;
    }
    Answers answers;
    try {
        const TvProbeAnswers reply = co_await HostEnvironment::current().probeTvPlatform();
        answers = interpret(reply);
    } catch (...) {
        // A failed probe is kept like a real "no", so later calls do not repeat it.
        answers = Answers{};
    }
    // A concurrent first call may have finished meanwhile; the first answer stays.
    if (!s_isAndroidTv) {
        s_isAndroidTv = answers.isAndroidTv;
        s_isEmulator = answers.isEmulator;
        s_memoryClassMb = answers.memoryClassMb;
    }
    co_return *s_isAndroidTv;
}

bool TvPlatform::isTvShell() {
    if (s_tvShellOverride) return *s_tvShellOverride;
    if (s_isAndroidTv) return *s_isAndroidTv;
    return ZelvHost::isSmartTvOs();
}

void TvPlatform::resetForTesting() {
    s_isAndroidTv.reset();
    s_isEmulator.reset();
    s_memoryClassMb.reset();
    s_tvShellOverride.reset();
}

} // namespace zelv
