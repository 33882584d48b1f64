#include "library/core/not_built.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

// Each member logs once per process, however often it is reached; members are told apart by
// their theme too.
TEST(NotBuilt, LogsEachMemberOnce) {
    LogCapture log;
    EXPECT_TRUE(noteNotBuilt(u"test-theme", u"first"));
    EXPECT_FALSE(noteNotBuilt(u"test-theme", u"first"));
    EXPECT_TRUE(noteNotBuilt(u"test-theme", u"second"));
    EXPECT_TRUE(noteNotBuilt(u"other-theme", u"first"));
    EXPECT_EQ(log.messages(u"unbuilt"), QStringList({QStringLiteral("test-theme.first not built yet"),
                                                     QStringLiteral("test-theme.second not built yet"),
                                                     QStringLiteral("other-theme.first not built yet")}));
}

} // namespace
} // namespace zelv::test
