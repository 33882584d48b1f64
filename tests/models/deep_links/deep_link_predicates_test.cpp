/*
 * Sends each link of one table through six link predicates, so a change to one rule shows up
 * beside its effect on the others. A web host is set for the length of the test, because web() and
 * www() build their links from zelvWebHost() and the predicates must recognise that same host. The
 * rows cover app links, links on the web host, bare paths, foreign hosts and other schemes.
 */
#include "models/deep_links/deep_link_predicates.h"

#include <QUrl>

#include "models/deep_links/scoped_web_host.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The rest is appended as it stands, so it must bring its own leading slash.
QString web(const QString& rest) {
    return u"https://"_s + zelvWebHost() + rest;
}
QString www(const QString& rest) {
    return u"http://www."_s + zelvWebHost() + rest;
}

} // namespace

TEST(DeepLinkPredicates, Table) {
    // Must come before the rows: their initialisers already call web(), www() and zelvWebHost().
    const zelv::test::ScopedWebHost webHost(u"zelv-web.test"_s);
    // In the rows, external is true exactly when one of the other five is, and media is true only
    // where those before it are all false. Matching "pair" is stricter than "add" or "plex-auth":
    // "/PAIR" and "/pair//" on the web host are not pair links and fall through to media, while
    // "/ADD//" is still an add link.
    struct Row {
        QString link;
        bool app, add, pair, plex, media, external;
    };
    // clang-format off
    const Row rows[] = {
        // link                                           app    add    pair   plex   media  external
        {u"zelv://add?type=m3u&url=http://x"_s,            true,  true,  false, false, false, true},
        {u"ZELV://ADD"_s,                                  true,  true,  false, false, false, true},
        {u"zelv://open/some/add"_s,                        true,  true,  false, false, false, true},
        {u"zelv://pair?h=1.2.3.4&p=1&c=1"_s,               true,  false, true,  false, false, true},
        {u"zelv://x/pair/"_s,                              true,  false, true,  false, false, true},
        {u"zelv://x/PAIR"_s,                               true,  false, false, false, false, true},
        {u"zelv://home"_s,                                 true,  false, false, false, false, true},
        {u"zelv://plex-auth"_s,                            true,  false, false, true,  false, true},
        {u"zelv://other/plex-auth/"_s,                     true,  false, false, true,  false, true},
        {u"zelv://other/Plex-Auth//"_s,                    true,  false, false, true,  false, true},
        {web(u"/pair/"_s),                                 false, false, true,  false, false, true},
        {web(u"/pair//"_s),                                false, false, false, false, true,  true},
        {web(u"/PAIR"_s),                                  false, false, false, false, true,  true},
        {web(u"/ADD//"_s),                                 false, true,  false, false, false, true},
        {www(u"/links/add?type=xc"_s),                     false, true,  false, false, false, true},
        {web(u"/plex-auth"_s),                             false, false, false, false, true,  true},
        {u"https://elsewhere.example/add"_s,               false, false, false, false, true,  true},
        {u"https://elsewhere.example/pair"_s,              false, false, false, false, true,  true},
        {u"http://"_s + zelvWebHost() + u".evil.example/add"_s, false, false, false, false, true, true},
        {u"ftp://"_s + zelvWebHost() + u"/add"_s,          false, false, false, false, false, false},
        {u"/add"_s,                                        false, true,  false, false, false, true},
        {u"Add/"_s,                                        false, true,  false, false, false, true},
        {u"pair"_s,                                        false, false, true,  false, false, true},
        {u"/some/where"_s,                                 false, false, false, false, false, false},
        {u"magnet:?xt=urn:btih:abc"_s,                     false, false, false, false, true,  true},
        {u"file:///home/me/film.mkv"_s,                    false, false, false, false, true,  true},
        {u"content://media/external/video/1"_s,            false, false, false, false, true,  true},
        {u"https:///nohost"_s,                             false, false, false, false, false, false},
        {u"rtsp://cam.example/stream"_s,                   false, false, false, false, false, false},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.link.toStdString());
        const QUrl url(r.link);
        EXPECT_EQ(isZelvDeepLink(url), r.app);
        EXPECT_EQ(isZelvAddSourceLink(url), r.add);
        EXPECT_EQ(isZelvPairLink(url), r.pair);
        EXPECT_EQ(isZelvPlexAuthLink(url), r.plex);
        EXPECT_EQ(isExternalMediaScheme(url), r.media);
        EXPECT_EQ(isExternalDeepLink(url), r.external);
    }
}
