// The bytes of the catalogue file: items with every field set, texts that need each kind of
// escape, and numbers in each of their forms are written exactly as the fixture
// (tests/storage/fixtures/media_catalog_every_field.json, written by an earlier build of the
// writer), and the fixture reads back into items that write the same bytes again.
//
// ZELV_WRITE_STORAGE_FIXTURES=<folder> makes CatalogFileFormGenerator.Write write the fixture
// anew into that folder (for a deliberate format change only).

#include "storage/vod/catalog_side_file.h"

#include "support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;

namespace {

// The folder macro has to expand to a string literal: the compiler joins it to the file name
// before QStringLiteral sees the text, so a QString or a variable there would not build.
const QString kFixture = QStringLiteral(ZELV_STORAGE_FIXTURES_DIR "/media_catalog_every_field.json");

// Every escape JSON needs, a surrogate pair, DEL and text outside ASCII.
QString awkwardText(const QString& head) {
    // The \x7f must stay at the very end of the literal, because a hex escape takes in every hex
    // digit that follows it.
    QString s = head + QStringLiteral(" \"q\" \\ / \b\f\n\r\t é 中 🎬 \x7f");
    s.append(QChar(0x01)).append(QChar(0x1f)).append(u'.');
    return s;
}

// Gives eight items: one with nearly all its fields set, six from the table of reals and one with
// reals that are not finite. Their order is the order of the file, so moving an item or changing a
// value here makes the save differ from the fixture until that is written anew.
QList<MediaItem> itemsWithEveryForm() {
    QList<MediaItem> items;
    {
        MediaItem::Data d;
        d.id = QStringLiteral("full-1");
        d.title = awkwardText(QStringLiteral("Titre"));
        d.playUrl = QStringLiteral("https://cdn.example.com/v/1.mkv?a=1&b=\"2\"");
        d.kind = MediaKind::series;
        d.origin = MediaOrigin::customCatalog;
        d.subtitle = QStringLiteral("Saison 1 – épisode 2");
        d.thumbnailUrl = QStringLiteral("https://img.example.com/t.jpg");
        d.posterUrl = QStringLiteral("https://img.example.com/p.jpg");
        d.backdropUrl = QString();
        d.group = QStringLiteral("Comédie | Drame");
        // 1 h 30 min 23.123 s: the odd milliseconds would be lost if the duration were cut to
        // whole seconds.
        d.duration = millisToDuration(5423123);
        d.channelId = QStringLiteral("ch");
        d.channelName = QStringLiteral("Chaîne");
        d.streamId = QStringLiteral("900");
        d.epgChannelId = QStringLiteral("tf1.fr");
        d.catchupDays = 7;
        // 0.1 has no exact binary form, so the number of digits the writer chooses shows in the
        // bytes.
        d.progress = 0.1;
        d.lastWatchedAt = DateTime::utc(2026, 3, 4, 5, 6, 7);
        d.sourceId = QStringLiteral("c1");
        d.simklId = QStringLiteral("s1");
        d.traktId = QStringLiteral("t1");
        d.detailsId = QStringLiteral("d1");
        d.tmdbId = 603;
        d.anilistId = -1;
        d.imdbId = QStringLiteral("tt0133093");
        // 9223372036854775807 can't be held exactly by a double, so this id comes back changed if
        // writer or reader passes it through one.
        d.tvdbId = std::numeric_limits<int64_t>::max();
        d.plot = awkwardText(QStringLiteral("Plot"));
        d.genres = {QStringLiteral("Action"), QStringLiteral("Science-fiction"), QString()};
        d.rating = 8.7;
        // A whole number beyond the int64 range (about 9.2e18), so it can't be written by way of
        // an integer.
        d.popularity = 1e21;
        d.year = 1999;
        d.seasonNumber = 1;
        // Zero is a present value here and must not be taken for an absent one.
        d.episodeNumber = 0;
        d.seriesId = QStringLiteral("series-9");
        d.serverItemId = QStringLiteral("srv");
        d.torrentFile = QStringLiteral("file.mkv");
        d.audioLanguages = {QStringLiteral("fr"), QStringLiteral("en")};
        d.subtitleLanguages = {QStringLiteral("de")};
        // The first subtitle names all its fields, the second only its URL, so the defaults of the
        // others are written too.
        d.subtitles = {ExternalSubtitle({.url = QStringLiteral("https://s.example.com/fr.srt"),
                                         .language = QStringLiteral("fr"),
                                         .label = QStringLiteral("Français"),
                                         .isDefault = true,
                                         .forced = true,
                                         .hearingImpaired = false,
                                         .format = QStringLiteral("srt")}),
                       ExternalSubtitle({.url = QStringLiteral("https://s.example.com/en.vtt")})};
        d.audioTracks = {ExternalAudio({.url = QStringLiteral("https://a.example.com/fr.m4a"),
                                        .language = QStringLiteral("fr"),
                                        .label = QStringLiteral("VF"),
                                        .isDefault = true})};
        // The headers go in out of alphabetical order, with quotes in a value and a letter outside
        // ASCII in a name, so both the order and the escaping of keys show in the bytes.
        d.httpHeaders.insert(QStringLiteral("Referer"), QStringLiteral("https://a/\"q\""));
        d.httpHeaders.insert(QStringLiteral("X-Ü"), QStringLiteral("ü"));
        d.httpHeaders.insert(QStringLiteral("User-Agent"), QStringLiteral("UA/1.0"));
        // The second segment leaves out its end and its confidence, the first sets both.
        d.segments = {MediaSegment({.type = MediaSegmentType::intro,
                                    .start = millisToDuration(1000),
                                    .end = millisToDuration(61500),
                                    .source = QStringLiteral("catalog"),
                                    .confidence = 0.75}),
                      MediaSegment({.type = MediaSegmentType::credits,
                                    .start = millisToDuration(5400000),
                                    .source = QStringLiteral("jellyfin")})};
        d.trailerUrl = QStringLiteral("https://youtu.be/x");
        d.contentRating = QStringLiteral("PG-13");
        d.isAdult = true;
        d.studio = QStringLiteral("Studio");
        d.originalTitle = QStringLiteral("The Matrix");
        d.releaseDate = QStringLiteral("1999-03-31");
        d.tags = {QStringLiteral("4K"), QStringLiteral("HDR")};
        d.resolution = QStringLiteral("2160p");
        d.videoCodec = QStringLiteral("hevc");
        d.audioCodec = QStringLiteral("eac3");
        d.hdr = QStringLiteral("dolby-vision");
        // This time has 123 ms past a whole second, while lastWatchedAt falls on a whole second,
        // so both forms of a time are written.
        d.updatedAt = DateTime::fromMillis(1767225600123, true);
        d.vastUrl = QString();
        items.append(MediaItem(std::move(d)));
    }
    // Numbers in their other forms, and blanks beside absent values.
    const double reals[][2] = {{3.0, 1e-7},   {-0.0, 123456789.125}, {1.5e300, -2.5},
                               {1e-300, 0.5}, {2e21, 100.0},         {-1e22, 1.0 / 3.0}};
    int n = 0;
    // Each pair gives a progress and a rating. They cover whole values (3.0, 100.0), the sign of
    // -0.0, very large and very small exponents, and a fraction without an exact form (1.0 / 3.0).
    for (const auto& pair : reals) {
        MediaItem::Data d;
        // n is raised here and used below with its new value: num-1 is vod from jellyfin, num-2 is
        // local from download, and so on in turn up to num-6.
        d.id = QStringLiteral("num-") + QString::number(++n);
        d.title = QString();
        d.playUrl = QStringLiteral(" ");
        d.kind = n % 2 ? MediaKind::vod : MediaKind::local;
        d.origin = n % 2 ? MediaOrigin::jellyfin : MediaOrigin::download;
        d.progress = pair[0];
        d.rating = pair[1];
        d.catchupDays = -n;
        // Only num-1 has a year. The lowest int64 has no positive counterpart in the type, so code
        // that negates it before writing the digits would overflow.
        d.year = n == 1 ? std::optional<int64_t>(std::numeric_limits<int64_t>::min()) : std::nullopt;
        d.subtitle = QString();
        d.group = QStringLiteral(" ");
        items.append(MediaItem(std::move(d)));
    }
    // A real that JSON can't hold is written as null.
    {
        MediaItem::Data d;
        d.id = QStringLiteral("not-finite");
        d.title = QStringLiteral("∞");
        d.playUrl = QStringLiteral("magnet:?xt=urn:btih:abc");
        d.kind = MediaKind::vod;
        d.origin = MediaOrigin::torrent;
        // All three become null in the file, but they don't read back alike: progress returns as
        // 0, while rating and popularity stay null. The read-back test below allows for exactly
        // that one difference.
        d.progress = std::numeric_limits<double>::quiet_NaN();
        d.rating = std::numeric_limits<double>::infinity();
        d.popularity = -std::numeric_limits<double>::infinity();
        items.append(MediaItem(std::move(d)));
    }
    return items;
}

// Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value. A
// file that won't open is recorded as a failure and gives empty bytes.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The catalogue's own save, into folder.
QByteArray savedBytes(const QString& folder, QList<MediaItem> items) {
    // The second argument, the preference fallback, is left empty, so the folder must be one that
    // can be written. The folder is captured by value and stays valid for as long as the object
    // calls the function.
    CatalogSideFile side([folder] { return folder; }, {});
    runTask(side.saveCatalog(std::move(items)));
    return readAll(QDir(folder).filePath(CatalogSideFile::kFileName));
}

} // namespace

// Skipped in an ordinary run. It writes what the present writer produces, so the comparison in the
// next test says nothing about a format change once its fixture has been replaced from here.
TEST(CatalogFileFormGenerator, Write) {
    const QByteArray to = qgetenv("ZELV_WRITE_STORAGE_FIXTURES");
    if (to.isEmpty()) GTEST_SKIP() << "set ZELV_WRITE_STORAGE_FIXTURES to write the fixtures";
    const QString folder = QString::fromLocal8Bit(to);
    QDir().mkpath(folder);
    // Saved in a folder of its own: the fixtures folder holds a catalogue file of another build.
    QTemporaryDir scratch;
    const QByteArray bytes = savedBytes(scratch.path(), itemsWithEveryForm());
    const QString target = QDir(folder).filePath(QStringLiteral("media_catalog_every_field.json"));
    // The result is ignored because there may be no earlier fixture in the folder.
    QFile::remove(target);
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    EXPECT_FALSE(bytes.isEmpty());
}

TEST(CatalogFileForm, TheSaveWritesTheFixtureByteForByteAndItReadsBackTheSame) {
    const QByteArray fixture = readAll(kFixture);
    // Stops here, since an empty fixture has no items to read back and no text to look up below.
    ASSERT_FALSE(fixture.isEmpty());
    QTemporaryDir dir;
    const QByteArray written = savedBytes(dir.path(), itemsWithEveryForm());
    EXPECT_EQ(written.size(), fixture.size());
    // The first byte that differs, with its surroundings, when any does.
    qsizetype at = 0;
    // Stops at the end of the shorter text, so when one is the beginning of the other, the
    // position reported is the shorter length.
    while (at < std::min(written.size(), fixture.size()) && written[at] == fixture[at])
        ++at;
    // Shows up to 80 bytes from 40 before the difference: for a difference at 100 those are bytes
    // 60 to 139, and for one at 10 the text starts at 0.
    EXPECT_EQ(written, fixture) << "first difference at " << at << ": "
                                << written.mid(std::max<qsizetype>(0, at - 40), 80).toStdString();

    // The fixture read back by the catalogue's own load gives items that write it again; only the
    // real written as null comes back as the reader's 0.
    QTemporaryDir again;
    // The load looks for the catalogue's own file name and may rewrite what it finds, so it gets a
    // copy and the fixture stays untouched.
    ASSERT_TRUE(QFile::copy(kFixture, QDir(again.path()).filePath(CatalogSideFile::kFileName)));
    CatalogSideFile side([folder = again.path()] { return folder; }, {});
    const QList<MediaItem> loaded = runTask(side.loadCatalog({}, false));
    // No item here is live or from Xtream, the rows a load takes out, so the count must stay the
    // same.
    ASSERT_EQ(loaded.size(), itemsWithEveryForm().size());
    QTemporaryDir third;
    QByteArray expected = fixture;
    // Finds the last item: it alone has the origin torrent, and its subtitle was never set. The
    // search relies on the writer putting subtitle directly after origin.
    const QByteArray nullProgress = R"("origin":"torrent","subtitle":null)";
    const qsizetype notFinite = expected.indexOf(nullProgress);
    // indexOf gives -1 for text that is not there, so a changed field order fails here and not as
    // a puzzling difference below.
    ASSERT_GT(notFinite, 0);
    const qsizetype progress = expected.indexOf(R"("progress":null)", notFinite);
    ASSERT_GT(progress, 0);
    // 15 is the length of "progress":null with its quotes: 10 for the name, 1 for the colon, 4 for
    // null.
    expected.replace(progress, 15, R"("progress":0.0)");
    EXPECT_EQ(savedBytes(third.path(), loaded), expected);
}
