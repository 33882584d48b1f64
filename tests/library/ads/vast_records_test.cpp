// Every record the reader builds, written out field by field, for answers that reach its edge
// cases (tests/library/ads/fixtures) and for the ad bench's samples: today's reader must give
// exactly the records an earlier build wrote into the *.records files.
//
// ZELV_WRITE_VAST_RECORDS=<folder> makes VastRecordsGenerator.Write write the *.records files
// anew into that folder (for a deliberate change of what the reader keeps only).

#include "library/ads/vast_parser.h"
#include "support/vast_samples.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

using namespace zelv;

namespace {

// The macro must expand to a string literal, because QStringLiteral takes nothing else. The folder
// holds both sides of the comparison: the *.xml answers and the *.records files expected for them.
const QString kFixtures = QStringLiteral(ZELV_ADS_FIXTURES_DIR);

// Builds the text of one document in memory. Each value becomes a "key: value" line, and open and
// close nest such lines under a heading. Labels, their order and the spacing are all part of the
// compared text, so changing any of them here makes the existing *.records files differ until they
// are written anew.
class Writer {
public:
    QString text;

    // The value goes in as it stands, without escaping, so callers pass it through quoted or of
    // first.
    void line(const QString& key, const QString& value) { text += indent() + key + u": " + value + u'\n'; }
    // The heading is written at the outer depth before the depth grows, so what follows is
    // indented below it. Each call needs a matching close, or the rest of the document stays
    // indented.
    void open(const QString& key) {
        text += indent() + key + u":\n";
        ++m_depth;
    }
    // Writes nothing: the end of a group shows only in the next line being less indented.
    void close() { --m_depth; }

    // The quotes keep an empty text visible as "" and show spaces at either end.
    static QString quoted(const QString& s) { return u'"' + s + u'"'; }
    // An absent text prints as none without quotes, so it differs from an empty text and from a
    // text that reads "none".
    static QString of(const std::optional<QString>& s) { return s ? quoted(*s) : QStringLiteral("none"); }
    static QString of(const std::optional<int>& v) {
        return v ? QString::number(*v) : QStringLiteral("none");
    }
    // 17 significant digits tell any two different doubles apart, so even a last-bit change in
    // parsing shows. 0.1 prints as 0.10000000000000001, while 25 stays 25.
    static QString of(const std::optional<double>& v) {
        return v ? QString::number(*v, 'g', 17) : QStringLiteral("none");
    }
    // The count is written without conversion, so the ms label holds only while VastDuration
    // counts milliseconds.
    static QString of(const std::optional<VastDuration>& v) {
        return v ? QString::number(v->count()) + u"ms" : QStringLiteral("none");
    }
    // A plain int, double or pointer passed to of would land here and print as true or false,
    // because a built-in conversion to bool beats one that builds an optional. A field of such a
    // type needs its own overload.
    static QString of(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
    // Order and duplicates are kept, so both are compared. Quoting each entry keeps a comma inside
    // a URL apart from the separator: a,b and c give ["a,b", "c"], and no entries give [].
    static QString of(const QStringList& list) {
        QStringList q;
        for (const QString& s : list)
            q.append(quoted(s));
        return u'[' + q.join(u", ") + u']';
    }

    // Events come out in the order in which the map iterates, so a change of that order counts as
    // a difference too.
    void tracking(const QString& key, const VastTrackingMap& map) {
        open(key);
        for (const auto& [event, urls] : map)
            line(quoted(event), of(urls));
        close();
    }
    // Each cue takes one line, and a missing offset or percent prints as none: a cue at 25 percent
    // with the URL u reads offset none percent 25 ["u"].
    void cues(const QList<VastProgressCue>& list) {
        open(QStringLiteral("progressCues"));
        for (const VastProgressCue& c : list)
            line(QStringLiteral("cue"),
                 u"offset " + of(c.offset) + u" percent " + of(c.percent) + u' ' + of(c.urls));
        close();
    }
    // The heading is written even for an empty list, so every document shows the same groups.
    void icons(const QList<VastIcon>& list) {
        open(QStringLiteral("icons"));
        for (const VastIcon& i : list) {
            open(QStringLiteral("icon"));
            line(QStringLiteral("resourceUrl"), quoted(i.resourceUrl));
            line(QStringLiteral("program"), of(i.program));
            line(QStringLiteral("size"), of(i.width) + u" x " + of(i.height));
            line(QStringLiteral("position"), quoted(i.xPosition) + u' ' + quoted(i.yPosition));
            line(QStringLiteral("offset"), of(i.offset));
            line(QStringLiteral("duration"), of(i.duration));
            line(QStringLiteral("clickThrough"), of(i.clickThrough));
            line(QStringLiteral("clickTracking"), of(i.clickTracking));
            line(QStringLiteral("viewTracking"), of(i.viewTracking));
            close();
        }
        close();
    }
    // Unlike an icon's, a companion's resourceUrl goes through of, which keeps a companion without
    // a resource apart from one whose resource is empty.
    void companions(const QList<VastCompanion>& list) {
        open(QStringLiteral("companions"));
        for (const VastCompanion& c : list) {
            open(QStringLiteral("companion"));
            line(QStringLiteral("resourceUrl"), of(c.resourceUrl));
            line(QStringLiteral("size"), of(c.width) + u" x " + of(c.height));
            line(QStringLiteral("clickThrough"), of(c.clickThrough));
            line(QStringLiteral("clickTracking"), of(c.clickTracking));
            line(QStringLiteral("creativeViewTracking"), of(c.creativeViewTracking));
            line(QStringLiteral("required"), quoted(c.required));
            close();
        }
        close();
    }
    // A verification without URLs still gets its line, so the number of verifications is compared
    // as well.
    void verifications(const QList<VastVerification>& list) {
        open(QStringLiteral("verifications"));
        for (const VastVerification& v : list)
            line(QStringLiteral("notExecuted"), of(v.notExecutedUrls));
        close();
    }
    // Serves both the ads at the top of a document and those inside ad breaks. A field added to
    // VastLinearAd is not compared until it gets a line here and the records files are written
    // anew.
    void ad(const VastLinearAd& a) {
        open(QStringLiteral("ad"));
        line(QStringLiteral("mediaUrl"), quoted(a.mediaUrl));
        line(QStringLiteral("mediaMime"), quoted(a.mediaMime));
        line(QStringLiteral("duration"), of(a.duration));
        line(QStringLiteral("skipOffset"), of(a.skipOffset));
        line(QStringLiteral("clickThrough"), of(a.clickThrough));
        line(QStringLiteral("impressions"), of(a.impressions));
        line(QStringLiteral("clickTracking"), of(a.clickTracking));
        line(QStringLiteral("errorUrls"), of(a.errorUrls));
        tracking(QStringLiteral("tracking"), a.tracking);
        cues(a.progressCues);
        line(QStringLiteral("viewable"), of(a.viewable));
        line(QStringLiteral("notViewable"), of(a.notViewable));
        line(QStringLiteral("viewUndetermined"), of(a.viewUndetermined));
        icons(a.icons);
        companions(a.companions);
        open(QStringLiteral("captions"));
        for (const VastCaption& c : a.captions)
            line(QStringLiteral("caption"), quoted(c.url) + u" language " + of(c.language));
        close();
        verifications(a.verifications);
        line(QStringLiteral("categories"), of(a.categories));
        line(QStringLiteral("blockedByWrapper"), of(a.blockedByWrapper));
        line(QStringLiteral("requiredCompanionUnavailable"), of(a.requiredCompanionUnavailable));
        line(QStringLiteral("universalAdId"), quoted(a.universalAdId));
        close();
    }
    // The document's own impressions, tracking and so on carry the same labels as an ad's. Only
    // the indentation separates them: at this level it is zero, inside an ad at least two spaces.
    void document(const VastDocument& d) {
        for (const VastLinearAd& a : d.linearAds)
            ad(a);
        line(QStringLiteral("wrapperTagUrls"), of(d.wrapperTagUrls));
        for (const VastAdBreak& b : d.adBreaks) {
            open(QStringLiteral("break"));
            // Indexed by the enumerator's number, so the kinds must be numbered 0, 1, 2 in this
            // order. A new kind needs an entry here, or the index runs past the array.
            const char* kinds[] = {"start", "linear", "end"};
            line(QStringLiteral("offset"), QLatin1String(kinds[int(b.offset.kind)]) + u" time " +
                                               of(b.offset.time) + u" percent " + of(b.offset.percent));
            line(QStringLiteral("tagUrls"), of(b.tagUrls));
            for (const VastLinearAd& a : b.ads)
                ad(a);
            close();
        }
        line(QStringLiteral("impressions"), of(d.impressions));
        line(QStringLiteral("clickTracking"), of(d.clickTracking));
        line(QStringLiteral("errorUrls"), of(d.errorUrls));
        tracking(QStringLiteral("tracking"), d.tracking);
        cues(d.progressCues);
        line(QStringLiteral("viewable"), of(d.viewable));
        line(QStringLiteral("notViewable"), of(d.notViewable));
        line(QStringLiteral("viewUndetermined"), of(d.viewUndetermined));
        icons(d.icons);
        companions(d.companions);
        verifications(d.verifications);
        line(QStringLiteral("hints"), u"follow " + of(d.hints.followAdditionalWrappers) + u" multiple " +
                                          of(d.hints.allowMultipleAds) + u" blocked " +
                                          of(d.hints.blockedCategories) + u" click " +
                                          of(d.hints.clickThrough));
        line(QStringLiteral("flags"), u"noAds " + of(d.noAds) + u" parseFailed " + of(d.parseFailed) +
                                          u" unplayable " + of(d.hadUnplayableLinear) + u" interactive " +
                                          of(d.hadInteractiveLinear));
    }

private:
    // Two spaces for each open group, so a line inside an ad inside a break starts with four.
    QString indent() const { return QString(m_depth * 2, u' '); }
    int m_depth = 0;
};

QString recordsOf(const VastDocument& doc) {
    Writer w;
    w.document(doc);
    return w.text;
}

// Parses the answer as text. The overload above takes a finished document, which lets the bytes
// test compare the result of parseVastBytes in the same form.
QString recordsOf(const QString& answer) {
    return recordsOf(parseVastXml(answer));
}

// The name without its extension links an answer to its .records file and labels failures.
struct Sample {
    QString name;
    QString answer;
};

// The two generated bench samples come first, then the fixtures sorted by file name, so the order
// does not depend on the file system.
QList<Sample> samples() {
    QList<Sample> out{{QStringLiteral("bench_pod"), test::vastPodSample(3)},
                      {QStringLiteral("bench_vmap"), test::vmapSample(4)}};
    const QDir dir(kFixtures);
    for (const QString& file : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        // A fixture that cannot be opened is left out without a message. The count check in the
        // comparison test notices only when fewer than three fixtures remain.
        if (!f.open(QIODevice::ReadOnly)) continue;
        // Cuts off ".xml", so pod.xml becomes the sample pod.
        out.append({file.chopped(4), QString::fromUtf8(f.readAll())});
    }
    return out;
}

// A file that cannot be opened and an empty file both give an empty string, which the comparison
// test reports as a lacking records file.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Skipped unless the variable is set, so an ordinary run writes no files. It uses the same samples
// and the same recordsOf as the comparison, so its output can serve directly as the expected text.
TEST(VastRecordsGenerator, Write) {
    const QByteArray to = qgetenv("ZELV_WRITE_VAST_RECORDS");
    if (to.isEmpty()) GTEST_SKIP() << "set ZELV_WRITE_VAST_RECORDS to write the records";
    const QDir folder(QString::fromLocal8Bit(to));
    QDir().mkpath(folder.path());
    for (const Sample& s : samples()) {
        QFile f(folder.filePath(s.name + QStringLiteral(".records")));
        // WriteOnly empties an existing file first. Without the Text flag, line ends are written
        // unchanged, as readText also reads them. A folder that could not be created shows up here
        // as a failed open.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recordsOf(s.answer).toUtf8());
    }
}

TEST(VastRecords, TheReaderKeepsWhatAnEarlierBuildKept) {
    const QList<Sample> all = samples();
    // Two samples are generated in code, so five means that at least three fixtures were read.
    ASSERT_GE(all.size(), 5) << "the fixtures are missing";
    for (const Sample& s : all) {
        SCOPED_TRACE(s.name.toStdString());
        const QString want = readText(kFixtures + u'/' + s.name + QStringLiteral(".records"));
        // A missing file ends the test, while a difference in the records below lets the remaining
        // samples run.
        ASSERT_FALSE(want.isEmpty()) << "no records file";
        EXPECT_EQ(recordsOf(s.answer), want);
    }
}

TEST(VastRecords, AnAnswersBytesReadAsItsText) {
    // Spaces around the answer, ASCII or not, are trimmed alike; the records' texts keep their
    // places in bytes that start after them.
    const QList<std::pair<const char*, QString>> around = {
        {"none", QString()},
        {"ASCII spaces", QStringLiteral(" \t\r\n")},
        {"no-break spaces", QStringLiteral("\u00a0 \u3000")},
    };
    for (const Sample& s : samples()) {
        for (const auto& [title, space] : around) {
            SCOPED_TRACE(s.name.toStdString() + ", " + title);
            const QString answer = space + s.answer + space;
            // Positions in bytes and in text drift apart here: the no-break padding is 3
            // characters but 2 + 1 + 3 = 6 bytes in UTF-8. A reader that mixed up the two would
            // cut the records' texts at the wrong places.
            EXPECT_EQ(recordsOf(parseVastBytes(answer.toUtf8())), recordsOf(answer));
        }
    }
}

TEST(VastRecords, ElementNamesInAnyCaseAndUnderAnyPrefixReadAlike) {
    const QString answer = test::vastPodSample(2);
    const QString want = recordsOf(answer);
    // Every element name rewritten: its case, or a prefix (the local name follows the last colon).
    const auto renamed = [&](const std::function<QString(const QString&)>& name) -> QString {
        // Takes the letters right after "<" or "</", so attributes, text, and markup starting with
        // "<?" or "<!" stay as they are. For </Ad> the captures are "/" and "Ad".
        static const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z]+)"));
        QString out;
        qsizetype at = 0;
        for (const QRegularExpressionMatch& m : tag.globalMatch(answer)) {
            // Copies what lies between the last match and this one, then the tag's start with its
            // new name. The rest after the last match is added on return.
            out += answer.mid(at, m.capturedStart() - at) + u'<' + m.captured(1) + name(m.captured(2));
            at = m.capturedEnd();
        }
        return out + answer.mid(at);
    };
    const QList<std::pair<const char*, std::function<QString(const QString&)>>> variants = {
        {"upper", [](const QString& n) -> QString { return n.toUpper(); }},
        {"lower", [](const QString& n) -> QString { return n.toLower(); }},
        {"alternating",
         [](QString n) -> QString {
             // Flips the case of every second letter, starting with the first: Tracking becomes
             // trAcKiNg.
             for (qsizetype i = 0; i < n.size(); i += 2)
                 n[i] = n[i].isUpper() ? n[i].toLower() : n[i].toUpper();
             return n;
         }},
        {"prefix", [](const QString& n) -> QString { return u"v:" + n; }},
        {"two prefixes", [](const QString& n) -> QString { return u"a:very:" + n; }},
    };
    for (const auto& [title, name] : variants) {
        SCOPED_TRACE(title);
        EXPECT_EQ(recordsOf(renamed(name)), want);
    }
    // A name one letter off, or one longer or shorter, is not the element.
    for (const char* other : {"Trackinh", "Trackin", "TrackingX", "Xracking", "v:Trackin:g"}) {
        SCOPED_TRACE(other);
        // Only Tracking elements are renamed. In v:Trackin:g the local name after the last colon
        // is just g, so this prefix must not count as a match.
        const VastDocument doc = parseVastXml(renamed(
            [&](const QString& n) -> QString { return n == u"Tracking" ? QString::fromLatin1(other) : n; }));
        // Both ads must still be there, so the empty map below comes from the renamed element and
        // not from a lost ad.
        ASSERT_EQ(doc.linearAds.size(), 2);
        EXPECT_TRUE(doc.linearAds[0].tracking.isEmpty());
    }
}

TEST(VastRecords, AdsReadOutOfDocumentOrderKeepTheirOwnRecords) {
    // Sequence numbers that run against the document make the reader visit the ads backwards.
    const int n = 4;
    const QString answer = test::vastPodSample(n);
    QString reversed = answer;
    for (int i = 1; i <= n; ++i)
        reversed.replace(QStringLiteral("sequence=\"%1\"").arg(i),
                         QStringLiteral("sequence=\"#%1\"").arg(n + 1 - i));
    // The # marks numbers already replaced. With four ads, "1" becomes "#4", and without the mark
    // the last round would turn that 4 back into 1. The marks come off once all numbers are
    // swapped.
    reversed.replace(QStringLiteral("\"#"), QStringLiteral("\""));
    const VastDocument forward = parseVastXml(answer);
    const VastDocument backward = parseVastXml(reversed);
    ASSERT_EQ(forward.linearAds.size(), n);
    ASSERT_EQ(backward.linearAds.size(), n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // The first ad of the reversed answer must equal the last of the forward one: i = 0 pairs
        // with index 3. The URL check below ties each ad to its sample number, so the two parses
        // cannot agree on the same wrong text.
        EXPECT_TRUE(backward.linearAds[i] == forward.linearAds[n - 1 - i]);
        EXPECT_EQ(backward.linearAds[i].mediaUrl.toString(),
                  QStringLiteral("https://cdn.test/%1-720.mp4").arg(n - 1 - i));
    }
}
