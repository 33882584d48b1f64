// The account service's resources answer read into the account's servers: which devices count,
// their flags, and the order the server picker shows them in.

#include "services/media_servers/media_server_client.h"

#include "base/zelv_error.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// A server device with one connection; extra members go in as written.
QByteArray device(const char* name, const char* extra = "") {
    return QByteArray(R"({"name":)") + name +
           R"(,"provides":"server","clientIdentifier":"id","accessToken":"tok","connections":[{"uri":"http://10.0.0.1:32400","local":true}])" +
           extra + "}";
}

QString summary(const QList<PlexServerResource>& servers) {
    QStringList out;
    for (const PlexServerResource& s : servers)
        out.append(s.name + u"["_s + (s.owned ? u"o"_s : u""_s) + (s.presence ? u"p"_s : u""_s) +
                   (s.httpsRequired ? u"h"_s : u""_s) + u"]"_s);
    return out.join(u" "_s);
}

TEST(PlexAccountResources, ServersFlagsAndOrder) {
    struct Case {
        const char* what;
        QByteArray body;
        QString servers;
    };
    const Case cases[] = {
        {"a plain list",
         "[" + device(R"("Den")", R"(,"owned":true,"presence":true,"httpsRequired":true)") + "]",
         u"Den[oph]"_s},
        {"a container", R"({"MediaContainer":{"Device":[)" + device(R"("Den")") + "]}}", u"Den[]"_s},
        {"an object without a container", R"({"Device":[)" + device(R"("Den")") + "]}", u"Den[]"_s},
        {"only the literal true sets a flag",
         "[" + device(R"("Den")", R"(,"owned":"true","presence":1,"httpsRequired":null)") + "]", u"Den[]"_s},
        {"a blank or missing name", "[" + device(R"("  ")") + "," + device("null") + "]",
         u"Plex Server[] Plex Server[]"_s},
        {"owned first, then online, then by name in lower case",
         "[" + device(R"("shared")", R"(,"presence":true)") + "," +
             device(R"("beta")", R"(,"owned":true,"presence":true)") + "," +
             device(R"("off")", R"(,"owned":true)") + "," +
             device(R"("Alpha")", R"(,"owned":true,"presence":true)") + "]",
         u"Alpha[op] beta[op] off[o] shared[p]"_s},
        {"a player device is skipped",
         R"([{"name":"Phone","provides":"player","product":"Plex for Android","clientIdentifier":"p","accessToken":"t","connections":[{"uri":"http://x"}]}])",
         QString()},
        {"the product names a media server",
         R"([{"name":"Old","product":"Plex Media Server","clientIdentifier":"p","accessToken":"t","connections":[{"uri":"http://x"}]}])",
         u"Old[]"_s},
        {"no token, no identifier or no usable connection is skipped",
         R"([{"name":"A","provides":"server","clientIdentifier":"p","connections":[{"uri":"http://x"}]},)"
         R"({"name":"B","provides":"server","accessToken":"t","connections":[{"uri":"http://x"}]},)"
         R"({"name":"C","provides":"server","clientIdentifier":"p","accessToken":"t","connections":[{"uri":""},7]}])",
         QString()},
        {"another shape", R"("servers")", QString()},
        {"no devices", "{}", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary(PlexAccountClient::serversFromResources(c.body)), c.servers) << c.what;
}

TEST(PlexAccountResources, TheConnectionsAsListed) {
    const QList<PlexServerResource> servers = PlexAccountClient::serversFromResources(
        R"([{"name":"Den","provides":"client,server","clientIdentifier":42,"accessToken":"tok","connections":[)"
        R"({"uri":"https://a.plex.direct:32400","local":false},{"uri":"http://10.0.0.1:32400","local":true},{"local":true}]}])");
    ASSERT_EQ(servers.size(), 1);
    EXPECT_EQ(servers[0].clientIdentifier, u"42"_s);
    ASSERT_EQ(servers[0].connections.size(), 2);
    EXPECT_EQ(servers[0].connections[0].uri, u"https://a.plex.direct:32400"_s);
    EXPECT_FALSE(servers[0].connections[0].local);
    EXPECT_TRUE(servers[0].connections[1].local);
}

TEST(PlexAccountResources, ABodyThatIsNoJsonFails) {
    EXPECT_THROW(PlexAccountClient::serversFromResources("<html>"), JsonFormatError);
}

} // namespace
} // namespace zelv
