#include "models/address_credentials.h"

#include "base/json.h"
#include "models/iptv_source.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char* address;
    const char* masked; // what is stored and shown
    QStringList values; // what the log masks
};

// Each kind of credential position, the parameter names in any case, and what is not one.
TEST(AddressCredentials, MaskingKeepsNamesAndHidesValues) {
    const Case cases[] = {
        {"http://user:pass@host/list.m3u", "http://***:***@host/list.m3u", {u"user"_s, u"pass"_s}},
        {"https://token@host:8080/a?b=1", "https://***@host:8080/a?b=1", {u"token"_s}},
        {"http://host/get.php?username=u1&password=p%40ss&type=m3u",
         "http://host/get.php?username=***&password=***&type=m3u",
         {u"u1"_s, u"p%40ss"_s, u"p@ss"_s}},
        {"http://host/x?USER=a&Pass=b&pwd=c&Token=d&auth=e&KEY=f&apikey=g#frag",
         "http://host/x?USER=***&Pass=***&pwd=***&Token=***&auth=***&KEY=***&apikey=***#frag",
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s}},
        // The user-info ends at the last "@" before the path; an "@" in the path is no user-info.
        {"http://u:p@ss@host/a@b", "http://***:***@host/a@b", {u"u"_s, u"p@ss"_s}},
        // Names that only look alike, empty values and local paths carry none.
        {"http://host/list.m3u?keyword=x&username=&passwords=y",
         "http://host/list.m3u?keyword=x&username=&passwords=y",
         {}},
        {"/home/me/pass:word@list.m3u", "/home/me/pass:word@list.m3u", {}},
        {"http://host/list.m3u", "http://host/list.m3u", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QString address = QString::fromUtf8(c.address);
        EXPECT_EQ(maskAddressCredentials(address), QString::fromUtf8(c.masked));
        EXPECT_EQ(addressHasCredentials(address), !c.values.isEmpty());
        EXPECT_EQ(addressCredentialValues(address), c.values);
        // The masked form is recognised as such and carries nothing; masking it again changes nothing.
        const QString masked = maskAddressCredentials(address);
        EXPECT_FALSE(addressHasCredentials(masked));
        EXPECT_EQ(isMaskedAddress(masked), !c.values.isEmpty());
        EXPECT_EQ(maskAddressCredentials(masked), masked);
        EXPECT_TRUE(addressCredentialValues(masked).isEmpty());
    }
    // A masked address with one real value left is not a stored form.
    EXPECT_FALSE(isMaskedAddress(u"http://host/x?username=***&password=real"_s));
    EXPECT_TRUE(addressHasCredentials(u"http://host/x?username=***&password=real"_s));
}

// The stored form of a source masks its playlist and guide addresses; the worker's form keeps them.
TEST(AddressCredentials, TheStoredFormOfASourceMasksItsAddresses) {
    IptvSource::Fields f;
    f.id = u"s"_s;
    f.name = u"n"_s;
    f.type = IptvSourceType::m3u;
    f.playlistUrl = u"http://me:Secret-42@host/list.m3u"_s;
    f.epgUrl = u"http://host/guide.xml?token=Tok-77"_s;
    const IptvSource source(f);
    const std::string stored = source.toJson(IptvSource::Secrets::omit);
    EXPECT_EQ(stored.find("Secret-42"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("Tok-77"), std::string::npos) << stored;
    const IptvSource back = IptvSource::fromJson(JsonDocument::parse(stored).root().toObject());
    EXPECT_EQ(back.playlistUrl(), u"http://***:***@host/list.m3u"_s);
    EXPECT_EQ(back.epgUrl(), u"http://host/guide.xml?token=***"_s);
    const std::string job = source.toJson(IptvSource::Secrets::include);
    const IptvSource full = IptvSource::fromJson(JsonDocument::parse(job).root().toObject());
    EXPECT_EQ(full.playlistUrl(), f.playlistUrl);
    EXPECT_EQ(full.epgUrl(), f.epgUrl);
}

} // namespace
