/*
 * Tables for the small rules behind a download: size texts, the file extension guessed from an
 * address, HLS detection, the size estimate for a catch-up and the ids that may name a file. The
 * functions are tried one by one and share no state.
 */
#include "base/text.h"
#include "models/downloads/download_sizes.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(DownloadSizes, ByteTexts) {
    // Units step by 1024, with one decimal for 1.0 and 1.5 but none for 10. Negative counts read
    // as zero, and GB is the last unit, so 2 TiB shows as 2048 GB.
    const std::pair<int64_t, QString> cases[] = {
        {-5, u"0 B"_s},
        {0, u"0 B"_s},
        {512, u"512 B"_s},
        {1023, u"1023 B"_s},
        {1024, u"1.0 KB"_s},
        {1536, u"1.5 KB"_s},
        {10 * 1024 * 1024, u"10 MB"_s},
        {int64_t(2) * 1024 * 1024 * 1024 * 1024, u"2048 GB"_s},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(text::formatBytes(bytes), text) << bytes;
}

TEST(DownloadSizes, ExtensionFollowsTheArchiveThenThePath) {
    // An archive address gives ".ts" even when its path ends in ".mkv". Otherwise the path decides
    // without its query, and an ending that isn't known, such as ".part", gives ".mp4".
    const std::pair<QString, QString> cases[] = {
        {u"http://h/timeshift/u/p/60/2024-01-01:20-00/7.mkv"_s, u".ts"_s},
        {u"http://h/streaming/timeshift.php?stream=7&start=x"_s, u".ts"_s},
        {u"http://h/movie/u/p/9.MKV"_s, u".mkv"_s},
        {u"http://h/a.webm?token=1.mp4x"_s, u".webm"_s},
        {u"http://h/a.mov"_s, u".mov"_s},
        {u"http://h/a.avi"_s, u".avi"_s},
        {u"http://h/live/7.ts"_s, u".ts"_s},
        {u"http://h/get.php?id=7"_s, u".mp4"_s},
        {u"http://h/a.mp4.part"_s, u".mp4"_s},
    };
    for (const auto& [address, ext] : cases)
        EXPECT_EQ(guessDownloadExtension(address), ext) << address.toStdString();
}

TEST(DownloadSizes, HlsAddresses) {
    // "m3u8" counts as the path's ending or as a whole segment, in either case of letters, but not
    // inside the query or before another extension.
    const std::pair<QString, bool> cases[] = {
        {u"http://h/films/one/index.M3U8"_s, true},
        {u"http://h/index.m3u8?token=abc"_s, true},
        {u"http://h/play/m3u8/7"_s, true},
        {u"http://h/live.php?stream=7&extension=m3u8"_s, false},
        {u"http://h/a.mp4"_s, false},
        {u"http://h/a.m3u8.mp4"_s, false},
    };
    for (const auto& [address, hls] : cases)
        EXPECT_EQ(looksLikeHlsAddress(address), hls) << address.toStdString();
}

TEST(DownloadSizes, OnlyCatchupWithWholeSecondsHasAnEstimate) {
    using namespace std::chrono;
    const auto of = [](MediaKind kind, std::optional<Duration> length) {
        MediaItem::Data d{.id = u"x"_s, .title = u"X"_s, .playUrl = u"http://h/x.ts"_s, .kind = kind};
        d.duration = length;
        return MediaItem(std::move(d));
    };
    // One hour is 3600 s at 512000 bytes each, 1843200000 in all. Lengths are cut to whole
    // seconds, so 999 ms gives 0, the same answer as for no estimate.
    EXPECT_EQ(estimatedCatchupBytes(of(MediaKind::catchup, duration_cast<Duration>(hours(1)))),
              int64_t(3600) * 512000);
    EXPECT_EQ(estimatedCatchupBytes(of(MediaKind::catchup, duration_cast<Duration>(milliseconds(999)))), 0);
    EXPECT_EQ(estimatedCatchupBytes(of(MediaKind::catchup, std::nullopt)), 0);
    EXPECT_EQ(estimatedCatchupBytes(of(MediaKind::vod, duration_cast<Duration>(hours(1)))), 0);
}

TEST(DownloadSizes, OnlyPlainIdsNameFiles) {
    // Allowed are 1 to 64 ASCII letters, digits, '-' and '_'. A dot is refused anywhere, which
    // rules out ".." as well.
    for (const QString& id :
         {u"a"_s, u"3f2a9c1e-0b7d-4c55-9e3a-2f1d0c9b8a77"_s, u"A_b-9"_s, QString(64, u'x')})
        EXPECT_TRUE(isSafeDownloadId(id)) << id.toStdString();
    for (const QString& id : {QString(), u".."_s, u"a/b"_s, u"a.b"_s, u"a b"_s, u"é"_s, QString(65, u'x')})
        EXPECT_FALSE(isSafeDownloadId(id)) << id.toStdString();
}
