// The VAST and VMAP reader over small answers: the ad order, the media pick, interactive media,
// times and skip offsets, VMAP offsets, tracking keys, icons and companions, the wrapper chain's
// merge and the catalogue's ad tag.

#include "library/ads/vast_parser.h"
#include "library/ads/vast_printers.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zelv;
using namespace std::chrono_literals;

namespace {

// The extra markup lands inside the Linear, after its MediaFiles, so tracking, icons, clicks and
// captions passed there belong to the linear ad. All three values go in with one arg call, which
// does not search the inserted text for further place markers.
QString inlineAd(const QString& media, const QString& extra = {}, const QString& attrs = {}) {
    return QStringLiteral("<Ad %1><InLine><Impression>http://t.test/imp</Impression>"
                          "<Error>http://t.test/err</Error><Creatives><Creative><Linear>"
                          "<Duration>00:00:20</Duration><MediaFiles>%2</MediaFiles>%3</Linear>"
                          "</Creative></Creatives></InLine></Ad>")
        .arg(attrs, media, extra);
}

// The body is joined on with plus and not through arg, so a percent sign in it, as in an offset of
// 10%, is never taken for a place marker.
QString vast(const QString& body) {
    return QStringLiteral("<?xml version=\"1.0\"?><VAST version=\"4.0\">") + body + QStringLiteral("</VAST>");
}

// The address sits in CDATA with a space on either side, so every test that compares a picked
// address also checks that the reader trims it.
QString mp4(const QString& url, const QString& attrs = {}) {
    return QStringLiteral("<MediaFile type=\"video/mp4\" %1><![CDATA[ %2 ]]></MediaFile>").arg(attrs, url);
}

} // namespace

TEST(VastParser, BlankEmptyAndBrokenAnswers) {
    EXPECT_TRUE(parseVastXml(QStringLiteral("  \n")).noAds);
    // The last entry is a no-break space, an ASCII space and an ideographic space in UTF-8. Such
    // an answer counts as no ads and not as a broken one, so blankness cannot be judged by ASCII
    // spaces alone.
    for (const char* blank : {"", "  \n", "\xc2\xa0 \xe3\x80\x80"})
        EXPECT_TRUE(parseVastBytes(QByteArray(blank)).noAds) << blank;
    // Markup that ends with its elements still open is a failure, which callers can tell from an
    // answer that merely has no ads.
    EXPECT_TRUE(parseVastBytes(QByteArray("<VAST><Ad><InLine>")).parseFailed);
    const VastDocument none =
        parseVastXml(vast(QStringLiteral("<Error><![CDATA[http://t.test/noad?e=[ERRORCODE]]]></Error>")));
    EXPECT_TRUE(none.noAds);
    // An answer without ads keeps the error address beside its root, with the macro still
    // unexpanded. Of the three closing brackets in the markup, the first ends the macro and the
    // other two end the CDATA.
    EXPECT_EQ(none.errorUrls, QStringList{QStringLiteral("http://t.test/noad?e=[ERRORCODE]")});
    const VastDocument cut = parseVastXml(QStringLiteral("<VAST><Ad><InLine>"));
    EXPECT_TRUE(cut.parseFailed);
    // The ad that was open when the text broke off is not handed out half read.
    EXPECT_TRUE(cut.linearAds.isEmpty());
    // A DOCTYPE with an entity of its own is not expanded.
    const VastDocument entity =
        parseVastXml(QStringLiteral("<!DOCTYPE VAST [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><VAST>") +
                     inlineAd(mp4(QStringLiteral("http://m.test/&x;.mp4"))) + QStringLiteral("</VAST>"));
    for (const VastLinearAd& ad : entity.linearAds)
        EXPECT_FALSE(ad.mediaUrl.toString().contains(u"root"));
}

TEST(VastParser, AdsPlayInSequenceOrderWithNamespacesAndAnyCase) {
    // The ads are written in the order 2, none, 1 and come out as none, 1, 2: an ad without a
    // sequence goes ahead of the numbered ones.
    const QString body =
        inlineAd(mp4(QStringLiteral("http://m.test/two.mp4")), {}, QStringLiteral("sequence=\"2\"")) +
        inlineAd(mp4(QStringLiteral("http://m.test/none.mp4"))) +
        inlineAd(mp4(QStringLiteral("http://m.test/one.mp4")), {}, QStringLiteral("sequence=\"1\""));
    const VastDocument doc = parseVastXml(vast(body));
    ASSERT_EQ(doc.linearAds.size(), 3);
    EXPECT_EQ(doc.linearAds[0].mediaUrl, u"http://m.test/none.mp4");
    EXPECT_EQ(doc.linearAds[1].mediaUrl, u"http://m.test/one.mp4");
    EXPECT_EQ(doc.linearAds[2].mediaUrl, u"http://m.test/two.mp4");
    // The helper's 00:00:20 arrives as milliseconds.
    EXPECT_EQ(doc.linearAds[0].duration, 20000ms);
    EXPECT_EQ(doc.linearAds[0].impressions, QStringList{QStringLiteral("http://t.test/imp")});

    // Element names are matched without their prefix and in any case. The Linear stands right
    // under the inline element and the media file right under the Linear, so the Creatives and
    // MediaFiles levels may be missing, and so may the duration.
    const VastDocument prefixed = parseVastXml(
        QStringLiteral("<v:vast xmlns:v=\"x\"><v:AD><v:inline><v:LINEAR><v:mediafile type=\"video/mp4\">"
                       "http://m.test/p.mp4</v:mediafile></v:LINEAR></v:inline></v:AD></v:vast>"));
    ASSERT_EQ(prefixed.linearAds.size(), 1);
    EXPECT_EQ(prefixed.linearAds[0].mediaUrl, u"http://m.test/p.mp4");
}

TEST(VastParser, MediaPick) {
    struct Case {
        const char* name;
        QString files;
        QString picked;
    };
    // Each case sets one ground for the choice against another. Delivery goes before width, as 320
    // progressive beats 3840 streaming, and type goes before width, as a 640 mp4 beats a 1920
    // webm; bitrate settles equal widths. In the last case a.mp4 counts as 100 wide, since the
    // first of its two widths holds, b.mp4 has no width because none of its attribute names
    // matches exactly, and so c.mp4 wins with 200.
    const QList<Case> cases = {
        {"mp4 beats a wider webm",
         QStringLiteral("<MediaFile type=\"video/webm\" width=\"1920\">http://m.test/w.webm</MediaFile>") +
             mp4(QStringLiteral("http://m.test/a.mp4"), QStringLiteral("width=\"640\"")),
         QStringLiteral("http://m.test/a.mp4")},
        {"equal width: the higher bitrate",
         mp4(QStringLiteral("http://m.test/low.mp4"), QStringLiteral("width=\"640\" bitrate=\"500\"")) +
             mp4(QStringLiteral("http://m.test/high.mp4"), QStringLiteral("width=\"640\" bitrate=\"900\"")),
         QStringLiteral("http://m.test/high.mp4")},
        {"progressive beats streaming of any width",
         mp4(QStringLiteral("http://m.test/s.mp4"), QStringLiteral("delivery=\"streaming\" width=\"3840\"")) +
             mp4(QStringLiteral("http://m.test/p.mp4"),
                 QStringLiteral("delivery=\"progressive\" width=\"320\"")),
         QStringLiteral("http://m.test/p.mp4")},
        {"HLS scores above a plain video type",
         QStringLiteral("<MediaFile type=\"video/ogg\">http://m.test/o.ogv</MediaFile>"
                        "<MediaFile type=\"application/x-mpegURL\">http://m.test/h.m3u8</MediaFile>"),
         QStringLiteral("http://m.test/h.m3u8")},
        {"a VPAID mp4 is never chosen",
         mp4(QStringLiteral("http://m.test/vpaid.mp4"),
             QStringLiteral("apiFramework=\"VPAID\" width=\"1920\"")) +
             QStringLiteral("<MediaFile type=\"video/ogg\">http://m.test/o.ogv</MediaFile>"),
         QStringLiteral("http://m.test/o.ogv")},
        {"a full tie keeps the first",
         mp4(QStringLiteral("http://m.test/1.mp4")) + mp4(QStringLiteral("http://m.test/2.mp4")),
         QStringLiteral("http://m.test/1.mp4")},
        {"unusable addresses drop out",
         QStringLiteral("<MediaFile type=\"video/mp4\">ftp://m.test/f.mp4</MediaFile>"
                        "<MediaFile type=\"video/ogg\">https://m.test/ok.ogv</MediaFile>"),
         QStringLiteral("https://m.test/ok.ogv")},
        {"a repeated attribute counts as its first, names are exact",
         QStringLiteral("<MediaFile type=\"video/mp4\" width=\"100\" width=\"4000\">http://m.test/a.mp4"
                        "</MediaFile><MediaFile type=\"video/mp4\" WIDTH=\"4000\" Width=\"4000\" "
                        "widths=\"4000\">http://m.test/b.mp4</MediaFile><MediaFile type=\"video/mp4\" "
                        "width=\"200\">http://m.test/c.mp4</MediaFile>"),
         QStringLiteral("http://m.test/c.mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VastDocument doc = parseVastXml(vast(inlineAd(c.files)));
        // One ad has to be there before its media is read, and an ASSERT ends the test where an
        // EXPECT would go on to index an empty list.
        ASSERT_EQ(doc.linearAds.size(), 1);
        EXPECT_EQ(doc.linearAds[0].mediaUrl, c.picked);
    }
    const VastDocument noType =
        parseVastXml(vast(inlineAd(QStringLiteral("<MediaFile>http://m.test/x.mp4</MediaFile>"))));
    // A media file that names no type is still used and is reported as mp4.
    EXPECT_EQ(noType.linearAds.value(0).mediaMime, u"video/mp4");
}

TEST(VastParser, AnInteractiveOnlyLinearIsUnplayableAndReported) {
    const VastDocument doc =
        parseVastXml(vast(inlineAd(QStringLiteral("<MediaFile type=\"application/javascript\" "
                                                  "apiFramework=\"VPAID\">http://m.test/v.js</MediaFile>"))));
    // An ad whose sole media is interactive is dropped, but two flags record why, and its own
    // error address moves up to the document so that the failure can still be reported.
    EXPECT_TRUE(doc.linearAds.isEmpty());
    EXPECT_TRUE(doc.hadUnplayableLinear);
    EXPECT_TRUE(doc.hadInteractiveLinear);
    EXPECT_EQ(doc.errorUrls, QStringList{QStringLiteral("http://t.test/err")});
    // Companion-only ads leave no trace.
    const VastDocument companionOnly = parseVastXml(vast(QStringLiteral(
        "<Ad><InLine><Creatives><Creative><CompanionAds><Companion/></CompanionAds></Creative></Creatives>"
        "<Error>http://t.test/e</Error></InLine></Ad>")));
    // Without a Linear nothing failed to play, so neither the flag is set nor the ad's error
    // address passed on.
    EXPECT_FALSE(companionOnly.hadUnplayableLinear);
    EXPECT_TRUE(companionOnly.errorUrls.isEmpty());
}

TEST(VastParser, TimesAndSkipOffsets) {
    struct T {
        const char* text;
        std::optional<VastDuration> expected;
    };
    // A bare number is seconds, and a clock needs all three parts, so "00:01" gives no value. The
    // fraction comes down to milliseconds, .25 as 250 and .1234 as 123. 01:02:03 is 3600 + 120 + 3
    // seconds. A percentage is not a time; the skip offset reader below handles those.
    for (const T& t : std::initializer_list<T>{{"15", 15000ms},
                                               {"00:01", std::nullopt},
                                               {"00:00:30.25", 30250ms},
                                               {"00:00:30.1234", 30123ms},
                                               {"01:02:03", 3723000ms},
                                               {"-1", std::nullopt},
                                               {"10%", std::nullopt},
                                               {"", std::nullopt},
                                               {"aa:00:00", std::nullopt}}) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(parseVastTime(QString::fromLatin1(t.text)), t.expected);
    }
    EXPECT_EQ(parseVastSkipOffset(QStringLiteral("25%"), 20000ms), 5000ms);
    // A share of an unknown duration cannot be worked out, so there is no offset, while 25% of
    // 20000 ms above gives 5000 ms.
    EXPECT_EQ(parseVastSkipOffset(QStringLiteral("25%"), std::nullopt), std::nullopt);
    EXPECT_EQ(parseVastSkipOffset(QStringLiteral("00:00:05.5"), 20000ms), 5500ms);
    // A share above the whole is held to the ad's duration: 150% of 20000 ms would be 30000 ms.
    EXPECT_EQ(parseVastSkipOffset(QStringLiteral("150%"), 20000ms), 20000ms);
    // The helper writes a bare Linear tag, so the attribute is put in by replacing that tag. The
    // test then follows the offset from the markup to the ad's field.
    const VastDocument doc = parseVastXml(
        vast(inlineAd(mp4(QStringLiteral("http://m.test/a.mp4")))
                 .replace(QStringLiteral("<Linear>"), QStringLiteral("<Linear skipoffset=\"00:00:02\">"))));
    EXPECT_EQ(doc.linearAds.value(0).skipOffset, 2000ms);
}

TEST(VastParser, TrackingProgressIconsCompanionsAndCaptions) {
    // One piece of markup carries a good and a bad entry for most kinds: an event name with spaces
    // around it, an address that is not http, two progress events at the same offset, and an icon
    // without an image.
    const QString extra = QStringLiteral(
        "<TrackingEvents><Tracking event=\" firstQuartile \">http://t.test/q1</Tracking>"
        "<Tracking event=\"progress\" offset=\"10%\">http://t.test/p10</Tracking>"
        "<Tracking event=\"progress\" offset=\"00:00:05\">http://t.test/p5</Tracking>"
        "<Tracking event=\"progress\" offset=\"10%\">http://t.test/p10b</Tracking>"
        "<Tracking event=\"start\">javascript:alert(1)</Tracking></TrackingEvents>"
        "<Icons><Icon program=\"AdChoices\" offset=\"00:00:01\" duration=\"3\"><StaticResource>"
        "http://i.test/ac.png</StaticResource><IconClickThrough>http://i.test/go</IconClickThrough>"
        "<IconViewTracking>http://i.test/view</IconViewTracking></Icon>"
        "<Icon program=\"none\"><HTMLResource>x</HTMLResource></Icon></Icons>"
        "<ClosedCaptionFiles><ClosedCaptionFile language=\"en\">http://c.test/en.vtt</ClosedCaptionFile>"
        "</ClosedCaptionFiles>");
    QString ad = inlineAd(mp4(QStringLiteral("http://m.test/a.mp4")), extra);
    // The companions go into a second Creative beside the linear one. They still have to end up on
    // the linear ad, since the checks below read them from there.
    ad.replace(
        QStringLiteral("</Creatives>"),
        QStringLiteral("<Creative><CompanionAds required=\" ALL \"><Companion width=\"300\" height=\"250\">"
                       "<TrackingEvents><Tracking event=\"creativeView\">http://t.test/cv</Tracking>"
                       "</TrackingEvents></Companion></CompanionAds></Creative></Creatives>"));
    const VastDocument doc = parseVastXml(vast(ad));
    ASSERT_EQ(doc.linearAds.size(), 1);
    const VastLinearAd& a = doc.linearAds[0];
    // Event names are kept trimmed and in lower case, so " firstQuartile " is looked up as
    // "firstquartile".
    EXPECT_EQ(vastTrackingUrls(a.tracking, QStringLiteral("firstquartile")),
              QStringList{QStringLiteral("http://t.test/q1")});
    // The javascript address is refused, and an event left with no usable address gives an empty
    // list.
    EXPECT_TRUE(vastTrackingUrls(a.tracking, QStringLiteral("start")).isEmpty());
    // Three progress events make two cues: both 10% events share one cue with two addresses, and
    // the cue at five seconds comes second, as first met in the markup.
    ASSERT_EQ(a.progressCues.size(), 2);
    EXPECT_EQ(a.progressCues[0].percent, 10.0);
    EXPECT_EQ(a.progressCues[0].urls.size(), 2);
    EXPECT_EQ(a.progressCues[1].offset, 5000ms);
    ASSERT_EQ(a.icons.size(), 1) << "the icon without an image is dropped";
    EXPECT_EQ(a.icons[0].program, u"AdChoices");
    // The icon names no position, so this is the default.
    EXPECT_EQ(a.icons[0].xPosition, u"right");
    EXPECT_EQ(a.icons[0].offset, 1000ms);
    // The bare "3" is read as seconds, by the same rule as in the time table above.
    EXPECT_EQ(a.icons[0].duration, 3000ms);
    EXPECT_EQ(a.icons[0].viewTracking, QStringList{QStringLiteral("http://i.test/view")});
    ASSERT_EQ(a.companions.size(), 1) << "a companion without an image is kept";
    EXPECT_FALSE(a.companions[0].resourceUrl);
    // The value " ALL " is trimmed and put in lower case, so later code can compare it with one
    // spelling.
    EXPECT_EQ(a.companions[0].required, u"all");
    EXPECT_EQ(a.companions[0].creativeViewTracking, QStringList{QStringLiteral("http://t.test/cv")});
    // All companions are required and the one present has no resource to show, which is what sets
    // this flag.
    EXPECT_TRUE(a.requiredCompanionUnavailable);
    ASSERT_EQ(a.captions.size(), 1);
    EXPECT_EQ(a.captions[0].language, u"en");
}

TEST(VastParser, TrackingEventNamesInAnyCaseAndSpelling) {
    // Names read as they stand (ASCII in any case, spaces around) and names that only a Unicode
    // reading lowers to a known one (a Kelvin sign, a no-break space) land under one key, in the
    // order each key first appeared.
    const struct {
        // U+212A, the Kelvin sign, becomes a plain k in lower case, so the third name reads "skip"
        // and shares a key with " SKIP ". The no-break space before "complete" is trimmed. The
        // nameless event is to be dropped with its address.
        const char* event;
        const char* url;
    } events[] = {
        {"Start", "http://t.test/s1"},          {"other", "http://t.test/o1"},
        {"s\u212aip", "http://t.test/k1"},      {" SKIP ", "http://t.test/k2"},
        {"START", "http://t.test/s2"},          {"Other", "http://t.test/o2"},
        {"\u00a0complete", "http://t.test/c1"}, {"", "http://t.test/none"},
        {"Progress", "http://t.test/p1"},
    };
    QString extra = QStringLiteral("<TrackingEvents>");
    // Every event gets an offset, yet just the progress one may turn into a cue; for the others
    // the attribute has no effect.
    for (const auto& e : events)
        extra += QStringLiteral("<Tracking event=\"%1\" offset=\"5\">%2</Tracking>")
                     .arg(QString::fromUtf8(e.event), QString::fromUtf8(e.url));
    extra += QStringLiteral("</TrackingEvents>");
    const VastDocument doc = parseVastXml(vast(inlineAd(mp4(QStringLiteral("http://m.test/a.mp4")), extra)));
    ASSERT_EQ(doc.linearAds.size(), 1);
    const VastLinearAd& a = doc.linearAds[0];
    QStringList keys;
    // The pairs are walked in stored order and written as key=addresses, so one comparison covers
    // the keys, their order and the order of the addresses under each.
    for (const auto& [event, urls] : a.tracking)
        keys.append(event + u'=' + QStringList(urls).join(u','));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("start=http://t.test/s1,http://t.test/s2"),
                                 QStringLiteral("other=http://t.test/o1,http://t.test/o2"),
                                 QStringLiteral("skip=http://t.test/k1,http://t.test/k2"),
                                 QStringLiteral("complete=http://t.test/c1")}));
    // Progress, though written with a capital, goes to the cues and is absent from the keys above.
    ASSERT_EQ(a.progressCues.size(), 1);
    EXPECT_EQ(a.progressCues[0].urls, QStringList{QStringLiteral("http://t.test/p1")});
}

TEST(VastParser, WrappersGatherTheirChainAndHints) {
    // This wrapper holds no ad of its own, just the next address and what has to be passed down to
    // the ads found there: impressions, tracking, the click address and the limits. They are read
    // here into the document and its hints.
    const VastDocument doc = parseVastXml(vast(QStringLiteral(
        "<Ad><Wrapper followAdditionalWrappers=\"0\" allowMultipleAds=\"false\">"
        "<VASTAdTagURI><![CDATA[http://w.test/next.xml]]></VASTAdTagURI>"
        "<Impression>http://w.test/imp</Impression><Error>http://w.test/err</Error>"
        "<BlockedAdCategories>Violence</BlockedAdCategories>"
        "<Creatives><Creative><Linear><TrackingEvents><Tracking "
        "event=\"start\">http://w.test/start</Tracking>"
        "</TrackingEvents><VideoClicks><ClickThrough>http://w.test/click</ClickThrough></VideoClicks>"
        "</Linear></Creative></Creatives></Wrapper></Ad>")));
    EXPECT_EQ(doc.wrapperTagUrls, QStringList{QStringLiteral("http://w.test/next.xml")});
    // "0" and "false" both switch a hint off, as the two attributes of this wrapper show.
    EXPECT_FALSE(doc.hints.followAdditionalWrappers);
    EXPECT_FALSE(doc.hints.allowMultipleAds);
    EXPECT_EQ(doc.hints.blockedCategories, QStringList{QStringLiteral("Violence")});
    EXPECT_EQ(doc.hints.clickThrough, u"http://w.test/click");
    EXPECT_EQ(vastTrackingUrls(doc.tracking, QStringLiteral("start")),
              QStringList{QStringLiteral("http://w.test/start")});

    // The ad at the end of the chain is built by hand with one address of its own for each kind to
    // be merged, but without a click address.
    VastLinearAd ad;
    ad.mediaUrl = QStringLiteral("http://m.test/a.mp4");
    ad.impressions = {QStringLiteral("http://a.test/imp")};
    // The spaces and the small v differ from the wrapper's "Violence" on purpose of the check: the
    // match has to ignore both.
    ad.categories = {QStringLiteral(" violence ")};
    appendVastTracking(ad.tracking, QStringLiteral("start"), {QStringLiteral("http://a.test/start")});
    VastWrapperChain chain;
    // The chain is filled from the parsed wrapper, so the merge below runs on what the reader
    // really gathers.
    chain.impressions = doc.impressions;
    chain.tracking = doc.tracking;
    chain.blockedCategories = doc.hints.blockedCategories;
    chain.clickThrough = doc.hints.clickThrough;
    const VastLinearAd merged = ad.mergeWrapper(chain);
    // The wrapper's impressions go ahead of the ad's own, and none is lost.
    EXPECT_EQ(merged.impressions,
              (QStringList{QStringLiteral("http://w.test/imp"), QStringLiteral("http://a.test/imp")}));
    EXPECT_EQ(vastTrackingUrls(merged.tracking, QStringLiteral("start")).size(), 2);
    // The ad has no click address, so the wrapper's fills the gap.
    EXPECT_EQ(merged.clickThrough, u"http://w.test/click");
    // A blocked ad is still merged and returned; the flag alone tells that its category is on the
    // wrapper's list.
    EXPECT_TRUE(merged.blockedByWrapper);
}

TEST(VastParser, IconMergeKeepsTheDeeperProgram) {
    VastIcon deep{.resourceUrl = QStringLiteral("http://i.test/deep.png"),
                  .program = QStringLiteral("AdChoices")};
    VastIcon shallow{.resourceUrl = QStringLiteral("http://i.test/top.png"),
                     .program = QStringLiteral("adchoices")};
    // This icon names no program, so it cannot stand for the same one as another icon and has to
    // survive the merge.
    VastIcon other{.resourceUrl = QStringLiteral("http://i.test/o.png")};
    // The first list holds the deeper icons and wins. "AdChoices" and "adchoices" count as one
    // program, so of the three icons going in, the shallow one is dropped.
    const QList<VastIcon> merged = mergeVastIcons({deep}, {shallow, other});
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0].resourceUrl, deep.resourceUrl);
    EXPECT_EQ(merged[1].resourceUrl, other.resourceUrl);
}

TEST(VastParser, VmapBreaksAndOffsets) {
    // The four breaks cover the ways a break can be filled: an address to fetch, a whole VAST
    // answer placed inside, and an address that cannot be used.
    const QString vmap =
        QStringLiteral(
            "<vmap:VMAP xmlns:vmap=\"http://www.iab.net/videosuite/vmap\" version=\"1.0\">"
            "<vmap:AdBreak "
            "timeOffset=\"start\"><vmap:AdSource><vmap:AdTagURI>http://a.test/pre.xml</vmap:AdTagURI>"
            "</vmap:AdSource></vmap:AdBreak>"
            "<vmap:AdBreak "
            "timeOffset=\"50%\"><vmap:AdSource><vmap:VASTAdData><VAST>%1</VAST></vmap:VASTAdData>"
            "</vmap:AdSource></vmap:AdBreak>"
            "<vmap:AdBreak "
            "timeOffset=\"00:10:00\"><vmap:AdSource><vmap:AdTagURI>http://a.test/mid.xml</vmap:AdTagURI>"
            "</vmap:AdSource></vmap:AdBreak>"
            "<vmap:AdBreak timeOffset=\"end\"><vmap:AdSource><vmap:AdTagURI>not a url</vmap:AdTagURI>"
            "</vmap:AdSource></vmap:AdBreak></vmap:VMAP>")
            .arg(inlineAd(mp4(QStringLiteral("http://m.test/in.mp4"))));
    // The same entry point takes VMAP and VAST and goes by the root element.
    const VastDocument doc = parseVastXml(vmap);
    ASSERT_EQ(doc.adBreaks.size(), 3) << "the end break names nothing usable";
    EXPECT_EQ(doc.adBreaks[0].offset.kind, VastBreakKind::start);
    EXPECT_EQ(doc.adBreaks[0].tagUrls, QStringList{QStringLiteral("http://a.test/pre.xml")});
    EXPECT_EQ(doc.adBreaks[1].offset.kind, VastBreakKind::linear);
    // A percentage is kept as such, because the length of the content is not known while parsing;
    // a clock offset becomes a time, here ten minutes as 600000 ms.
    EXPECT_EQ(doc.adBreaks[1].offset.percent, 50.0);
    ASSERT_EQ(doc.adBreaks[1].ads.size(), 1);
    EXPECT_EQ(doc.adBreaks[2].offset.time, 600000ms);

    using enum VastBreakKind;
    // Zero in any form counts as the start and 100% or more as the end. What cannot be read, such
    // as "x%", "1:30" or "#1", falls back to the start and does not lose the break. Percentages
    // are read as floating-point numbers, so "1e1%" is 10 and "0050%" is 50, and a long run of
    // zeros after the point changes nothing.
    const struct {
        // Read as Latin-1, so \xa0 is a no-break space. The literal with "End" is split in pieces
        // because E is a hex digit and would otherwise be taken into the escape.
        const char* text;
        VastBreakOffset offset;
    } offsets[] = {
        {"#1", {start, {}, {}}},
        {"100%", {end, {}, {}}},
        {"00:00:00.0", {start, {}, {}}},
        {"", {start, {}, {}}},
        {"120%", {end, {}, {}}},
        {"25%", {linear, {}, 25.0}},
        {"0050%", {linear, {}, 50.0}},
        {" 25% ", {linear, {}, 25.0}},
        {"25 %", {linear, {}, 25.0}},
        {"1e1%", {linear, {}, 10.0}},
        {"0.0%", {start, {}, {}}},
        {"99.99%", {linear, {}, 99.99}},
        {"x%", {start, {}, {}}},
        {"90", {linear, 90000ms, {}}},
        {"1:30", {start, {}, {}}},
        {"00:00:10.000000000", {linear, 10000ms, {}}},
        {"00:00:00.0000000000000", {start, {}, {}}},
        {"\xa0"
         "End"
         "\xa0",
         {end, {}, {}}},
    };
    for (const auto& o : offsets) {
        SCOPED_TRACE(o.text);
        const VastDocument one = parseVastXml(
            QStringLiteral("<VMAP><AdBreak timeOffset=\"%1\"><AdSource><AdTagURI>http://a.test/x</AdTagURI>"
                           "</AdSource></AdBreak></VMAP>")
                .arg(QString::fromLatin1(o.text)));
        ASSERT_EQ(one.adBreaks.size(), 1);
        // The whole offset is compared, so a time or percentage left behind beside a start or end
        // kind would show as well.
        EXPECT_EQ(one.adBreaks[0].offset, o.offset);
    }
}

TEST(VastParser, AddressesAndTheCatalogueTag) {
    EXPECT_EQ(readHttpUrl(QStringLiteral("  https://a.test/x?y=1 ")), u"https://a.test/x?y=1");
    EXPECT_FALSE(readHttpUrl(QStringLiteral("file:///etc/passwd")));
    // A scheme without a host is not an address.
    EXPECT_FALSE(readHttpUrl(QStringLiteral("http://")));
    EXPECT_FALSE(readHttpUrl(QStringLiteral("  ")));
    // The address check, case by case as a strict URL reading judges them.
    const struct {
        // Square brackets pass in path and query because macros stand there unexpanded. A percent
        // sign needs two hex digits after it, a port may be empty but not above 65535, and there
        // has to be a host even after user info. An underscore is fine in a host name, an
        // exclamation mark is not.
        const char* text;
        bool ok;
    } addresses[] = {
        {"HTTP://a.test", true},
        {"https://A.TEST/x#f", true},
        {"http://a.test/[CACHEBUSTING]?e=[ERRORCODE]", true},
        {"http://u:p@a.test/", true},
        {"http://[::1]:8080/x", true},
        {"http://a.test:/x", true},
        {"http://a.test?x", true},
        {"http://a_b.test/", true},
        {"http://a.test/a%20b", true},
        {"http://a.test/~!$&'()*+,;=:@", true},
        {"http://\u00e4.test/\u00e4", true},
        {"http://:80/", false},
        {"http://a.test/x y", false},
        {"http://a b.test/", false},
        {"http://a.test/{x}", false},
        {"http://a.test/a|b", false},
        {"http://a.test/a\"b", false},
        {"http://a.test/a<b", false},
        {"http://a.test/a\\b", false},
        {"http://a.test/%zz", false},
        {"http://a.test/%4", false},
        {"http://a.test:80x/", false},
        {"http://a.test:65536/", false},
        {"http://a!b.test/", false},
        {"http://[]/", false},
        {"ftp://a.test/", false},
        {"http:/a.test/", false},
        {"javascript:alert(1)", false},
        {"http://a.test/\x7f", false},
        {"http://a.test/%", false},
        {"http://a.test/%41%", false},
        {"http://a.test/%41", true},
        {"http://[::1/", false},
        {"http://[::1]x/", false},
        {"http://[g::1]/", false},
        {"http://a@/", false},
        {"http://b@a.test@c.test/", false},
        {"https://a.test:65535", true},
    };
    for (const auto& a : addresses) {
        SCOPED_TRACE(a.text);
        EXPECT_EQ(readHttpUrl(QString::fromUtf8(a.text)).has_value(), a.ok);
        // The reader checks the answer's UTF-8 bytes as they stand: the same verdict.
        EXPECT_EQ(isHttpAddress(std::string_view(a.text)), a.ok);
    }
    // Long addresses are checked many bytes at a time: every byte value, at every place of one
    // (the first bytes, a block's edge, the overlapping last block), gets the UTF-16 verdict.
    // The same for the scheme, user info, host and port of short and long addresses.
    for (const std::string longAddress :
         {"http://a.test/path/to/the/ad/file-0123456789.mp4?x=1", "HTTPS://u:p@a.test:8080/ad.mp4?x=1#f",
          "https://[::1]:443/a", "http://a.test:65535", "http://a@b.test:1?"}) {
        for (std::size_t at = 0; at < longAddress.size(); ++at) {
            // Values from 1 to 127 mean the same in Latin-1 and UTF-8, so both checks see the same
            // text. A lone byte from 128 up would be a character to one and a broken sequence to
            // the other.
            for (int byte = 1; byte < 0x80; ++byte) {
                std::string t = longAddress;
                t[at] = char(byte);
                // The UTF-16 check serves as the measure, so this loop proves agreement and the
                // table above fixes the verdicts. In the address ending in 65535, for instance,
                // turning the last digit into 6 must make both refuse it.
                const bool want =
                    isHttpAddress(QStringView(QString::fromLatin1(t.data(), qsizetype(t.size()))));
                ASSERT_EQ(isHttpAddress(std::string_view(t)), want) << t << ": byte " << byte << " at " << at;
            }
        }
    }

    auto json = [](const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); };
    struct J {
        const char* json;
        // Decides what a key that is present but holds no usable address gives: an empty string
        // when set, no value when not. A missing key gives no value either way.
        bool allowEmpty;
        std::optional<QString> expected;
    };
    // With null under vastUrl the answer is empty although "vast" holds a good address, so the
    // first key present decides. "ads" counts as an object with a "vast" inside and not as a plain
    // string.
    const QList<J> cases = {
        {R"({"vastUrl":"http://a.test/tag"})", false, QStringLiteral("http://a.test/tag")},
        {R"({"vastUrl":""})", true, QString()},
        {R"({"vastUrl":false})", true, QString()},
        {R"({"vastUrl":false})", false, std::nullopt},
        {R"({"name":"x"})", true, std::nullopt},
        {R"({"vastUrl":null,"vast":"http://a.test/second"})", true, QString()},
        {R"({"ads":{"vast":"http://a.test/ads"}})", false, QStringLiteral("http://a.test/ads")},
        {R"({"ads":"http://a.test/ads"})", true, std::nullopt},
        {R"({"prerollUrl":"ftp://a.test/x"})", true, QString()},
    };
    for (const J& c : cases) {
        SCOPED_TRACE(c.json);
        // A null and an empty QString compare equal, so for those cases the check comes down to
        // whether there is a value at all.
        EXPECT_EQ(vastUrlFromJson(json(c.json), c.allowEmpty), c.expected);
    }
}

// An element's text is its runs in order, whichever way the answer splits them: its leading run,
// CDATA, a nested element's text, runs around a comment; blank runs between elements drop out.
TEST(VastParser, AnElementsTextJoinsItsRunsInOrder) {
    struct Case {
        const char* clickThrough;
        const char* expected; // nullptr: no click-through kept
    };
    const Case cases[] = {
        {"https://c.test/a", "https://c.test/a"},
        {"  https://c.test/a\n", "https://c.test/a"},
        {"https://c.test/<![CDATA[a?x=1&y=2]]>", "https://c.test/a?x=1&y=2"},
        {"<![CDATA[https://c.test/]]>a", "https://c.test/a"},
        {"<![CDATA[https://c.test/]]><![CDATA[a]]>", "https://c.test/a"},
        {"https://c.test/<b>a</b>b", "https://c.test/ab"},
        {"<b>https://c.test/</b>\n  <i>a</i>", "https://c.test/a"},
        {"https://c.test/<!-- x -->a&amp;b", "https://c.test/a&b"},
        {"https://c.test/<b/> a", nullptr},
        {"<b/>", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const QString extra = QStringLiteral("<VideoClicks><ClickThrough>") +
                              QString::fromUtf8(c.clickThrough) +
                              QStringLiteral("</ClickThrough></VideoClicks>");
        const VastDocument doc =
            parseVastXml(vast(inlineAd(mp4(QStringLiteral("http://m.test/a.mp4")), extra)));
        // A click address that is refused or empty must not cost the ad itself, so one ad is
        // expected in every case.
        ASSERT_EQ(doc.linearAds.size(), 1) << c.clickThrough;
        const std::optional<VastText>& click = doc.linearAds[0].clickThrough;
        if (c.expected) {
            // The value has to be there before it is read through the pointer below, so a missing
            // one ends the test here.
            ASSERT_TRUE(click) << c.clickThrough;
            EXPECT_EQ(click->toString(), QString::fromUtf8(c.expected)) << c.clickThrough;
        } else {
            EXPECT_FALSE(click) << c.clickThrough;
        }
    }
}
