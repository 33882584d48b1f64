// The catalogue locale and the preferred content languages, with and without the application's
// resolvers.

#include "library/vod/catalog_locale.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

TEST(CatalogLocaleTest, ResolversPlatformAndFallbacks) {
    struct Case {
        const char* name;
        QString platform;
        // The outer optional says whether a resolver is installed at all, the inner one what it
        // answers. An empty brace leaves the resolver out, while std::optional<QString>() installs
        // one that answers without a code, which is expected to fall back to the platform's "fr".
        std::optional<std::optional<QString>> locale; // none: no resolver
        std::optional<QStringList> content;           // none: no resolver
        std::optional<QString> param;
        QStringList langs;
    };
    const Case cases[] = {
        {"the platform's language", u"en"_s, {}, {}, u"en"_s, {u"en"_s}},
        {"a deprecated platform code", u"iw"_s, {}, {}, u"he"_s, {u"he"_s}},
        {"another deprecated code", u"in"_s, {}, {}, u"id"_s, {u"id"_s}},
        {"no platform language", u""_s, {}, {}, std::nullopt, {u"en"_s}},
        {"a blank resolver", u"fr"_s, std::optional<QString>(u"  "_s), {}, std::nullopt, {u"en"_s}},
        {"a resolver without a code", u"fr"_s, std::optional<QString>(), {}, u"fr"_s, {u"fr"_s}},
        {"a padded resolver code",
         u"fr"_s,
         std::optional<QString>(u" PT "_s),
         QStringList{},
         u"PT"_s,
         {u"pt"_s}},
        {"preferred languages in region forms",
         u"fr"_s,
         {},
         QStringList{u"fr-CA"_s, u"FR"_s, u"en_GB"_s},
         u"fr"_s,
         {u"fr"_s, u"en"_s}},
        {"blank preferred languages", u"de"_s, {}, QStringList{u" "_s}, u"de"_s, {u"de"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogLocale locale;
        locale.platformLanguageCode = [p = c.platform] { return p; };
        // Only the outer optional is unwrapped, so an inner nullopt still reaches the resolver as
        // its answer.
        if (c.locale) locale.catalogLocaleResolver = [v = *c.locale] { return v; };
        if (c.content) locale.preferredContentLangsResolver = [v = *c.content] { return v; };
        EXPECT_EQ(locale.catalogLocaleParam(), c.param);
        // The parameter keeps the resolver's case while the languages are lower case: " PT " gives
        // "PT" and "pt". Region forms are cut and repeats dropped, so "fr-CA", "FR", "en_GB"
        // become "fr", "en"; a blank resolver leads to "en", not to the platform's "fr".
        EXPECT_EQ(locale.preferredContentLangs(), c.langs);
    }
}

} // namespace
} // namespace zelv::test
