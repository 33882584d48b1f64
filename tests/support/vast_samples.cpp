/*
 * Builds VAST and VMAP documents by joining fixed XML pieces with a running number, so the same
 * count gives the same text each time. The two functions share no state and don't call each other.
 * The count alone sets the size, and a count of zero or less gives a root element with nothing in
 * it.
 */
#include "support/vast_samples.h"

namespace zelv::test {

// Ids, titles and addresses count from 0 while sequence counts from 1: with ads = 2 the pod holds
// "a0" with sequence 1 and "a1" with sequence 2.
QString vastPodSample(int ads) {
    QString out = QStringLiteral("<VAST version=\"4.0\">");
    for (int i = 0; i < ads; ++i) {
        const QString n = QString::number(i);
        QString events;
        // These addresses are plain element text, so their ampersand must be written &amp; for the
        // XML to parse; the impression's address sits in CDATA instead, which gives a parser both
        // forms to read. [CACHEBUSTING] and [ERRORCODE] stay in the text as unexpanded macros.
        for (const char* e :
             {"start", "firstQuartile", "midpoint", "thirdQuartile", "complete", "pause", "resume"})
            events += QStringLiteral("<Tracking event=\"") + QLatin1String(e) +
                      QStringLiteral("\">https://t.test/") + QLatin1String(e) + QStringLiteral("?ad=") + n +
                      QStringLiteral("&amp;cb=[CACHEBUSTING]</Tracking>");
        out += QStringLiteral("<Ad id=\"a") + n + QStringLiteral("\" sequence=\"") + QString::number(i + 1) +
               QStringLiteral("\"><InLine><AdSystem>bench</AdSystem><AdTitle>Ad ") + n +
               QStringLiteral("</AdTitle><Impression><![CDATA[https://t.test/imp?ad=") + n +
               QStringLiteral(
                   "]]></Impression><Error>https://t.test/err?e=[ERRORCODE]</Error><Creatives><Creative>"
                   "<Linear skipoffset=\"00:00:05\"><Duration>00:00:15.000</Duration><TrackingEvents>") +
               events + QStringLiteral("</TrackingEvents><VideoClicks><ClickThrough>https://adv.test/") + n +
               QStringLiteral(
                   "</ClickThrough></VideoClicks><MediaFiles>"
                   "<MediaFile delivery=\"progressive\" type=\"video/mp4\" width=\"1280\" height=\"720\" "
                   "bitrate=\"2000\">https://cdn.test/") +
               n +
               QStringLiteral("-720.mp4</MediaFile><MediaFile delivery=\"progressive\" type=\"video/mp4\" "
                              "width=\"640\" height=\"360\" bitrate=\"800\">https://cdn.test/") +
               n +
               QStringLiteral(
                   "-360.mp4</MediaFile></MediaFiles><Icons><Icon program=\"AdChoices\" width=\"20\" "
                   "height=\"20\" xPosition=\"right\" yPosition=\"top\"><StaticResource "
                   "creativeType=\"image/png\">https://cdn.test/i.png</StaticResource></Icon></Icons>"
                   "</Linear></Creative><Creative><CompanionAds><Companion width=\"300\" height=\"60\">"
                   "<StaticResource creativeType=\"image/png\">https://cdn.test/c.png</StaticResource>"
                   "</Companion></CompanionAds></Creative></Creatives></InLine></Ad>");
    }
    return out + QStringLiteral("</VAST>");
}

QString vmapSample(int breaks) {
    QString out =
        QStringLiteral("<vmap:VMAP xmlns:vmap=\"http://www.iab.net/videosuite/vmap\" version=\"1.0\">");
    // The first break is at "start", the later ones at steps of 5 percent: three breaks give
    // "start", "5%" and "10%". Index 20 reaches 100%, so up to 21 breaks stay within the content's
    // length.
    for (int i = 0; i < breaks; ++i)
        out += QStringLiteral("<vmap:AdBreak timeOffset=\"") +
               (i == 0 ? QStringLiteral("start") : QString::number(i * 5) + QStringLiteral("%")) +
               QStringLiteral("\" breakType=\"linear\" breakId=\"b") + QString::number(i) +
               QStringLiteral("\"><vmap:AdSource id=\"s\" allowMultipleAds=\"true\"><vmap:AdTagURI "
                              "templateType=\"vast3\"><![CDATA[https://ads.test/tag?b=") +
               QString::number(i) + QStringLiteral("]]></vmap:AdTagURI></vmap:AdSource></vmap:AdBreak>");
    return out + QStringLiteral("</vmap:VMAP>");
}

} // namespace zelv::test
