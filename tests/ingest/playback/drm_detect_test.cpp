/*
 * Checks, by tables of inputs and expected results, how DRM is recognised from the traces a stream
 * leaves before or while it is opened: playlist property lines, catalogue JSON, hint headers,
 * manifest text, the look of an address and the player's error texts. The detectors that name a
 * system return an optional DrmKind, where std::nullopt means no sign of DRM and cenc stands for
 * protection whose system is not told. The hint header ties two of the steps together:
 * drmHintHeadersFor() writes it, drmKindFromHeaders() reads it, and withoutDrmHintHeaders() takes
 * it out before a request. The last test covers the reverse end, where an engine error becomes the
 * text shown to the user.
 */
#include "ingest/playback/drm_detect.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(DrmDetect, KodipropLinesAndTokens) {
    struct Case {
        QString line;
        std::optional<DrmKind> kind;
    };
    // The property name and its value both count. A license_key line gives cenc because it proves
    // protection without naming a system, while manifest_type=mpd says nothing about it. The
    // #EXTVLCOPT row carries a telling value behind the wrong prefix and must stay std::nullopt.
    const Case cases[] = {
        {u"#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha"_s, DrmKind::widevine},
        {u"  #kodiprop:inputstream.adaptive.license_type=com.microsoft.playready"_s, DrmKind::playready},
        {u"#KODIPROP:inputstream.adaptive.license_key=https://lic.example/k"_s, DrmKind::cenc},
        {u"#KODIPROP:license_type=urn:uuid:94ce86fb-07ff-4f43-adb8-93d2fa968ca2"_s, DrmKind::fairplay},
        {u"#KODIPROP:inputstream.adaptive.license_type=clearkey"_s, DrmKind::cenc},
        {u"#kodiprop:inputstream.adaptive.manifest_type=mpd"_s, std::nullopt},
        {u"#KODIPROP:inputstream=inputstream.adaptive"_s, std::nullopt},
        {u"#EXTVLCOPT:license_type=widevine"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drmKindFromKodiprop(c.line), c.kind) << c.line.toStdString();

    // Tokens are trimmed and compared without regard to letter case. A token that names no known
    // system still counts as protection, so "No" gives cenc, whereas " none" is recognised as a
    // denial.
    EXPECT_EQ(drmKindFromToken(u"WIDEVINE "_s), DrmKind::widevine);
    EXPECT_EQ(drmKindFromToken(u"No"_s), DrmKind::cenc);
    EXPECT_EQ(drmKindFromToken(u" none"_s), std::nullopt);

    const HeaderMap hint = drmHintHeadersFor(DrmKind::widevine);
    // An assertion that ends the test, because the line below dereferences the result of find()
    // and an empty map would give it nothing to point at.
    ASSERT_EQ(hint.size(), 1);
    EXPECT_EQ(*hint.find(u"X-Zelv-Drm"_s), u"widevine"_s);
}

TEST(DrmDetect, CatalogueJson) {
    struct Case {
        const char* json;
        std::optional<DrmKind> kind;
    };
    // A "none" does not end the search: in the third row the outer scheme says none, yet the
    // nested drm object still yields playready. A licence address without a system name in it
    // falls back to widevine, and one containing "playready" overrides that. Blank and "0" licence
    // keys are placeholders, not keys, and a bare true or 1 gives cenc.
    const Case cases[] = {
        {R"({"drm":true})", DrmKind::cenc},
        {R"({"drm":{"type":"Widevine"}})", DrmKind::widevine},
        {R"({"drm":{"scheme":"none","drm":{"scheme":"playready"}}})", DrmKind::playready},
        {R"({"licenseUrl":"https://lic.example/get"})", DrmKind::widevine},
        {R"({"licenseUrl":"https://lic.example/playready"})", DrmKind::playready},
        {R"({"drm":"none","licenseKey":" "})", std::nullopt},
        {R"({"drm":"none","licenseKey":"0"})", std::nullopt},
        {R"({"drm":null,"title":"x"})", std::nullopt},
        {R"({"drmScheme":1})", DrmKind::cenc},
        {R"({"protection":"fairplay"})", DrmKind::fairplay},
        {R"({"title":"plain"})", std::nullopt},
    };
    for (const Case& c : cases) {
        const JsonDocument doc = JsonDocument::parse(c.json);
        EXPECT_EQ(drmKindFromCatalogJson(doc.root().toObject()), c.kind) << c.json;
    }
}

TEST(DrmDetect, HintHeadersAnyLetterCase) {
    // Both the header name and its value differ in case from what drmHintHeadersFor() produces, so
    // reading and stripping must each ignore case.
    HeaderMap headers{{u"Referer"_s, u"https://a.example/"_s}, {u"x-zelv-drm"_s, u"Widevine"_s}};
    EXPECT_EQ(drmKindFromHeaders(headers), DrmKind::widevine);
    EXPECT_TRUE(headersIndicateDrm(headers));
    const HeaderMap stripped = withoutDrmHintHeaders(headers);
    // Comparing the whole key list shows two things at once: the hint is gone and the unrelated
    // header survived.
    EXPECT_EQ(stripped.keys(), QStringList{u"Referer"_s});

    // "none" is no DRM, yet the hint is never sent.
    const HeaderMap none{{u"X-Zelv-Drm"_s, u"none"_s}};
    EXPECT_FALSE(headersIndicateDrm(none));
    EXPECT_TRUE(withoutDrmHintHeaders(none).isEmpty());
    EXPECT_FALSE(headersIndicateDrm({}));
    // This text carries the enum's prefix, unlike the bare "widevine" of the hint header, so the
    // two forms cannot stand in for each other.
    EXPECT_EQ(drmKindText(DrmKind::fairplay), u"DrmKind.fairplay"_s);
}

TEST(DrmDetect, Manifests) {
    struct Case {
        QString text;
        std::optional<DrmKind> kind;
    };
    // Puts the ContentProtection element of the padded row at offset 70005, after "<MPD>" and
    // 70000 spaces. That row expects std::nullopt although its id alone gives widevine, so the
    // search must stop at a limit short of the element.
    const QString pad(70000, u' ');
    const Case cases[] = {
        {u"#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\",KEYFORMAT=\"identity\"\n"_s, DrmKind::cenc},
        {u"#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"_s,
         DrmKind::fairplay},
        {u"#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,KEYFORMAT=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"\n"_s,
         DrmKind::widevine},
        {u"#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.example/key\"\n"_s, std::nullopt},
        {u"<MPD><ContentProtection schemeIdUri=\"urn:uuid:9a04f079-9840-4286-ab92-e65be0885f95\"/></MPD>"_s,
         DrmKind::playready},
        {u"<MPD><ContentProtection schemeIdUri=\"urn:mpeg:dash:mp4protection:2011\" value=\"cenc\"/></MPD>"_s,
         std::nullopt},
        {u"<MPD><ContentProtection schemeIdUri=\"urn:mpeg:dash:mp4protection:2011\"/><cenc:pssh>AAAA</cenc:pssh>"_s,
         DrmKind::cenc},
        {u"<MPD><ContentProtection schemeIdUri=\"urn:uuid:e2719d58-a985-b3c9-781a-b030af78d30e\"/>"_s,
         DrmKind::cenc},
        {u"<MPD><ContentProtection schemeIdUri=\"urn:uuid:1077efec-c0b2-4d02-ace3-3c1e52e2fb4b\"/>"_s,
         DrmKind::cenc},
        {u"<MPD>"_s + pad +
             u"<ContentProtection schemeIdUri=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"/>"_s,
         std::nullopt},
        {QString(), std::nullopt},
    };
    // The message is cut to 120 characters because one row holds 70000 spaces.
    for (const Case& c : cases)
        EXPECT_EQ(detectDrmInManifest(c.text), c.kind) << c.text.left(120).toStdString();
}

TEST(DrmDetect, DashAddresses) {
    struct Case {
        QString url;
        bool dash;
    };
    // "dash" must stand as a path segment or a hyphenated ending: /live/dash/index and
    // /live/ch-dash match, /dashboard/x does not.
    const Case cases[] = {
        {u"https://cdn.example/v/manifest.mpd?token=1"_s, true},
        {u"https://cdn.example/v/MANIFEST.MPD"_s, true},
        {u"https://cdn.example/get?format=mpd&id=3"_s, true},
        {u"https://cdn.example/mpd/channel1"_s, true},
        {u"https://cdn.example/live/dash/index"_s, true},
        {u"https://cdn.example/live/ch-dash"_s, true},
        {u"https://cdn.example/v/index.m3u8"_s, false},
        {u"https://cdn.example/dashboard/x"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeDashUrl(c.url), c.dash) << c.url.toStdString();
}

TEST(DrmDetect, EngineErrorTexts) {
    struct Case {
        QString text;
        bool drm;
    };
    // "hdrmode" contains the letters d, r, m in a row, so a plain substring search would wrongly
    // report DRM. The row with a complete refusal sentence shows that an already translated text
    // is recognised again.
    const Case cases[] = {
        {u"Failed to decrypt sample"_s, true},
        {u"DRM error 12"_s, true},
        {u"hdrmode not available"_s, false},
        {u"stream uses cenc"_s, true},
        {u"unsupported encryption method"_s, true},
        {u"This stream is DRM-protected and cannot be played in ZELV."_s, true},
        {u"Failed to open http://a.example/x.ts."_s, false},
        {u"  "_s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(looksLikePlayerDrmError(c.text), c.drm) << c.text.toStdString();
        EXPECT_EQ(isProtectedErrorMessage(c.text), c.drm) << c.text.toStdString();
        // A text without signs of DRM comes back unchanged, even the blank one, so callers can
        // pass any engine message through.
        EXPECT_EQ(surfacePlayerError(c.text), c.drm ? unsupportedDrmMessage() : c.text);
    }
    EXPECT_EQ(surfacePlayerError(UnsupportedDrmException(u"https://a.example/m.mpd"_s)),
              unsupportedDrmMessage());
    EXPECT_EQ(surfacePlayerError(ZelvError(u"Source not found"_s)), u"Source not found"_s);
    // A foreign exception is judged by its what() text, where "no key available" counts as DRM.
    EXPECT_EQ(surfacePlayerError(std::runtime_error("no key available")), unsupportedDrmMessage());
}
