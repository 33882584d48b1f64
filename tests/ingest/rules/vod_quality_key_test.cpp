/*
 * Checks how loose texts become a quality key, made of a resolution bucket and an HDR flag, and
 * how such keys are ordered. The first test passes six optional texts to qualityKeyFor and
 * compares the id and label of the key. The second builds keys directly and checks compareTo,
 * equality and a complete sort. No device locale is set, so plain tests without a fixture are
 * enough.
 */
#include "ingest/rules/vod_grouping.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The fields stand in the order of the parameters of qualityKeyFor. Rows that name fields must
// keep this order too, as C++ requires for designated initializers.
struct Texts {
    std::optional<QString> torrentFile{};
    std::optional<QString> hdr{};
    std::optional<QString> resolution{};
    std::optional<QString> subtitle{};
    std::optional<QString> title{};
    std::optional<QString> group{};
};

TEST(VodQualityKey, FromTexts) {
    struct Case {
        Texts texts;
        const char16_t* id;
        const char16_t* label;
    };
    // Markers count only as whole words: "Film4K" and "DVD" match nothing, and "HD" or "1080"
    // without the "p" is not enough. Between "dolby" and "vision" there may be any of the tested
    // blanks or none, but no hyphen.
    const Case cases[] = {
        // The buckets are tested best first over the whole haystack.
        {{.resolution = u"1080p"_s, .title = u"Film 4K"_s}, u"uhd", u"4K"},
        {{.title = u"Film UHD"_s}, u"uhd", u"4K"},
        {{.torrentFile = u"Movie.2160p.WEB.mkv"_s}, u"uhd", u"4K"},
        {{.title = u"Film FHD"_s}, u"hd1080", u"1080p"},
        {{.group = u"Films 1080P"_s}, u"hd1080", u"1080p"},
        {{.subtitle = u"720p"_s}, u"hd720", u"720p"},
        {{.title = u"Film sd"_s}, u"sd", u"SD"},
        {{.title = u"Film 480p"_s}, u"sd", u"SD"},
        {{.title = u"Film HD"_s}, u"unknown", u""},
        {{.title = u"Film 1080"_s}, u"unknown", u""},
        {{.title = u"Film4K"_s}, u"unknown", u""},
        {{}, u"unknown", u""},
        // Any non-blank hdr field sets HDR, even "SDR"; a blank one does not.
        {{.hdr = u"SDR"_s}, u"unknown+hdr", u"HDR"},
        {{.hdr = u"  "_s}, u"unknown", u""},
        {{.title = u"Film 4K hdr10+"_s}, u"uhd+hdr", u"4K HDR"},
        {{.title = u"Film HDR10"_s}, u"unknown+hdr", u"HDR"},
        {{.title = u"Film Dolby Vision 1080p"_s}, u"hd1080+hdr", u"1080p HDR"},
        {{.title = u"Film DolbyVision"_s}, u"unknown+hdr", u"HDR"},
        {{.title = u"Film dolby\u00A0 vision"_s}, u"unknown+hdr", u"HDR"},
        {{.title = u"Film dolby-vision"_s}, u"unknown", u""},
        {{.title = u"Film DV 720p"_s}, u"hd720+hdr", u"720p HDR"},
        {{.title = u"Film DVD"_s}, u"unknown", u""},
    };
    for (const auto& c : cases) {
        const Texts& t = c.texts;
        const VodQualityKey key =
            VodGrouping::qualityKeyFor(t.torrentFile, t.hdr, t.resolution, t.subtitle, t.title, t.group);
        // An unknown quality still has an id, "unknown", while its label is empty.
        EXPECT_EQ(key.id(), QString::fromUtf16(c.id)) << t.title.value_or(QString()).toStdString();
        EXPECT_EQ(key.label(), QString::fromUtf16(c.label)) << t.title.value_or(QString()).toStdString();
    }
}

TEST(VodQualityKey, Order) {
    using B = VodQualityBucket;
    struct Case {
        VodQualityKey a;
        VodQualityKey b;
        int sign;
    };
    // A positive result means that the first key is better. The bucket decides first, so 4K beats
    // 1080p with HDR; within one bucket the key without HDR ranks higher.
    const Case cases[] = {
        {{B::uhd, false}, {B::hd1080, true}, 1},       {{B::hd1080, true}, {B::hd1080, false}, -1},
        {{B::hd720, true}, {B::hd720, true}, 0},       {{B::sd, false}, {B::unknown, true}, 1},
        {{B::unknown, true}, {B::unknown, false}, -1},
    };
    for (const auto& c : cases) {
        const int r = c.a.compareTo(c.b);
        // Only the sign is compared, so compareTo is free to return any size of number.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.id().toStdString() << " vs " << c.b.id().toStdString();
        EXPECT_EQ(c.a == c.b, c.sign == 0 && c.a.hdr() == c.b.hdr());
    }

    // The keys are added in exactly the reverse of the expected order, worst bucket first and HDR
    // before plain, so a sort that does nothing cannot pass.
    QList<VodQualityKey> keys;
    for (B b : {B::unknown, B::sd, B::hd720, B::hd1080, B::uhd})
        for (bool hdr : {true, false})
            keys.append({b, hdr});
    // The strict "greater than" puts the best first and returns false for equal keys, which the
    // sort requires of its comparison.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& x, const auto& y) { return x.compareTo(y) > 0; });
    QStringList ids;
    for (const auto& k : keys)
        ids.append(k.id());
    EXPECT_EQ(ids, (QStringList{u"uhd"_s, u"uhd+hdr"_s, u"hd1080"_s, u"hd1080+hdr"_s, u"hd720"_s,
                                u"hd720+hdr"_s, u"sd"_s, u"sd+hdr"_s, u"unknown"_s, u"unknown+hdr"_s}));
}

} // namespace
