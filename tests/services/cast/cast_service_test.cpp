/*
 * Pins down the cast service used where casting is off: castMedia gives false and leaves the
 * reason in lastError, and the controls run to their end without starting anything.
 */
#include "services/cast/cast_service.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(UnavailableCastService, NeverCastsAndSaysWhy) {
    UnavailableCastService cast;
    EXPECT_FALSE(cast.available());
    struct Case {
        QString url;
        QString reason;
    };
    // The URL is judged first, so an rtmp stream and a local path get the HTTP text, and the https
    // film gets the unavailable text.
    for (const Case& c :
         {Case{u"rtmp://a.example/live"_s, CastService::kNeedsHttpMessage},
          Case{u"/media/film.mkv"_s, CastService::kNeedsHttpMessage},
          Case{u"https://a.example/film.mp4"_s, UnavailableCastService::kUnavailableMessage}}) {
        CastRequest request;
        request.url = c.url;
        EXPECT_FALSE(test::runTask(cast.castMedia(request, std::nullopt))) << c.url.toStdString();
        EXPECT_EQ(cast.lastError(), c.reason);
    }
    EXPECT_FALSE(cast.castingActive());
    EXPECT_FALSE(cast.activeTarget());
    test::runTask(cast.playOrPause());
    test::runTask(cast.stop());
    EXPECT_FALSE(cast.receiverPlaying());
}
