// SIMKL sign-in failures as the card shows them, read by the failure's kind: a host that did not
// resolve, a connection that failed (naming an active proxy), else the failure's own words.

#include "services/trackers/tracker_device_login.h"

#include "base/zelv_error.h"
#include "foundation/network/network_errors.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

TEST(SimklNetworkError, TheTextFollowsTheKindOfFailure) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::optional<QString> proxy;
        QString expected;
    };
    const QString dns = u". Check internet / DNS (Settings → Network: turn off a broken proxy if enabled)."_s;
    const Case cases[] = {
        {"lookup", [] { throw SocketException(u"Failed host lookup: 'api.simkl.test' (no such host)"_s); },
         std::nullopt, u"Could not resolve api.simkl.test"_s + dns},
        {"lookup without a host", [] { throw SocketException(u"Failed to resolve the name"_s); },
         std::nullopt, u"Could not resolve SIMKL"_s + dns},
        {"refused", [] { throw SocketException(u"Connection refused"_s); }, std::nullopt,
         u"Could not reach SIMKL. Check internet."_s},
        {"refused through a proxy", [] { throw SocketException(u"Connection refused"_s); },
         u"SOCKS5 127.0.0.1:1080"_s,
         u"Could not reach SIMKL. Check internet or disable proxy (SOCKS5 127.0.0.1:1080)."_s},
        {"protocol", [] { throw HttpException(u"Connection closed before full header"_s); }, std::nullopt,
         u"Could not reach SIMKL. Check internet."_s},
        // Words that only look like a look-up failure are not one without the socket kind.
        {"the service's own", [] { throw ZelvError(u"SIMKL PIN request failed (500)"_s); }, u"p"_s,
         u"SIMKL PIN request failed (500)"_s},
        {"a time-out", [] { throw TimeoutException(u"Request timed out"_s); }, std::nullopt,
         u"Request timed out"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            FAIL();
        } catch (const std::exception& e) {
            EXPECT_EQ(ClientTrackerDeviceLogin::simklNetworkError(e, c.proxy), c.expected);
        }
    }
}

} // namespace
} // namespace zelv::test
