#include "library/ads/vast_parser.h"

#include <QJsonValue>

#include <pugixml.hpp>

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace zelv {

namespace {

// The names the reader asks for; every element's local name is matched once, when the document
// is indexed.
enum Tag : uint8_t {
    tOther,
    tAd,
    tInLine,
    tWrapper,
    tLinear,
    tMediaFile,
    tDuration,
    tClickThrough,
    tClickTracking,
    tTracking,
    tCompanionAds,
    tCompanion,
    tStaticResource,
    tCompanionClickThrough,
    tCompanionClickTracking,
    tImpression,
    tError,
    tViewableImpression,
    tViewable,
    tNotViewable,
    tViewUndetermined,
    tVerification,
    tCategory,
    tUniversalAdId,
    tIcon,
    tIconClickThrough,
    tIconClickTracking,
    tIconViewTracking,
    tClosedCaptionFile,
    tInteractiveCreativeFile,
    tVastAdTagUri,
    tBlockedAdCategories,
    tAdBreak,
    tAdSource,
    tAdTagUri,
    tVastAdData,
    tVmap,
    tVast,
    kTagCount
};

// Lower case, in the order of Tag.
constexpr std::string_view kTagNames[kTagCount] = {
    "",
    "ad",
    "inline",
    "wrapper",
    "linear",
    "mediafile",
    "duration",
    "clickthrough",
    "clicktracking",
    "tracking",
    "companionads",
    "companion",
    "staticresource",
    "companionclickthrough",
    "companionclicktracking",
    "impression",
    "error",
    "viewableimpression",
    "viewable",
    "notviewable",
    "viewundetermined",
    "verification",
    "category",
    "universaladid",
    "icon",
    "iconclickthrough",
    "iconclicktracking",
    "iconviewtracking",
    "closedcaptionfile",
    "interactivecreativefile",
    "vastadtaguri",
    "blockedadcategories",
    "adbreak",
    "adsource",
    "adtaguri",
    "vastaddata",
    "vmap",
    "vast",
};

constexpr std::size_t kLongestTag = 32;

// The tags of each name length.
const std::array<std::vector<Tag>, kLongestTag>& tagsByLength() {
    static const std::array<std::vector<Tag>, kLongestTag> table = [] {
        std::array<std::vector<Tag>, kLongestTag> t;
        for (int i = 1; i < kTagCount; ++i)
            t[kTagNames[i].size()].push_back(Tag(i));
        return t;
    }();
    return table;
}

// An element's local name (after any prefix) in any ASCII case.
Tag tagOf(const char* full) {
    const char* local = std::strrchr(full, ':');
    local = local ? local + 1 : full;
    const std::size_t length = std::strlen(local);
    if (length == 0 || length >= kLongestTag) return tOther;
    for (const Tag tag : tagsByLength()[length]) {
        const std::string_view want = kTagNames[tag];
        std::size_t i = 0;
        // The names are lower-case ASCII letters: OR-ing 0x20 folds exactly the letters.
        while (i < length &&
               (static_cast<unsigned char>(local[i]) | 0x20) == static_cast<unsigned char>(want[i]))
            ++i;
        if (i == length) return tag;
    }
    return tOther;
}

// The elements below a root in document order, each with its tag and its last descendant's
// position, and for each tag the positions that hold it: "every descendant named X" is then a
// range of one sorted list instead of a walk.
class Index {
public:
    explicit Index(pugi::xml_node root) {
        std::vector<int> open;
        add(root, open);
        pugi::xml_node node = root.first_child();
        while (node) {
            if (node.type() == pugi::node_element) {
                add(node, open);
                if (node.first_child()) {
                    node = node.first_child();
                    continue;
                }
                close(open);
            } else if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node != root && !node.next_sibling()) {
                node = node.parent();
                if (node.type() == pugi::node_element && node != root) close(open);
            }
            if (node == root) break;
            node = node.next_sibling();
        }
        while (!open.empty())
            close(open);
    }

    pugi::xml_node node(int pos) const { return m_nodes[std::size_t(pos)]; }
    // The positions of a tag strictly inside pos's subtree, in document order.
    std::span<const int> named(int pos, Tag tag) const {
        const std::vector<int>& list = m_byTag[tag];
        const auto lo = std::upper_bound(list.begin(), list.end(), pos);
        const auto hi = std::upper_bound(lo, list.end(), m_ends[std::size_t(pos)]);
        return {lo, hi};
    }
    int first(int pos, Tag tag) const {
        const std::span<const int> all = named(pos, tag);
        return all.empty() ? -1 : all.front();
    }

private:
    void add(pugi::xml_node node, std::vector<int>& open) {
        const int pos = int(m_nodes.size());
        m_nodes.push_back(node);
        m_ends.push_back(pos);
        m_byTag[tagOf(node.name())].push_back(pos);
        open.push_back(pos);
    }
    void close(std::vector<int>& open) {
        m_ends[std::size_t(open.back())] = int(m_nodes.size()) - 1;
        open.pop_back();
    }

    std::vector<pugi::xml_node> m_nodes;
    std::vector<int> m_ends;
    std::array<std::vector<int>, kTagCount> m_byTag;
};

// An indexed element; none when pos is negative.
struct Element {
    const Index* index = nullptr;
    int pos = -1;

    explicit operator bool() const { return index && pos >= 0; }
    pugi::xml_node node() const { return *this ? index->node(pos) : pugi::xml_node(); }
};

// Every descendant element of that name, in document order.
QVarLengthArray<Element, 16> named(Element root, Tag tag) {
    QVarLengthArray<Element, 16> out;
    if (!root) return out;
    for (const int pos : root.index->named(root.pos, tag))
        out.append({root.index, pos});
    return out;
}

Element firstNamed(Element root, Tag tag) {
    if (!root) return {};
    return {root.index, root.index->first(root.pos, tag)};
}

void appendText(pugi::xml_node node, QString& out) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += QString::fromUtf8(c.value());
        else if (c.type() == pugi::node_element)
            appendText(c, out);
    }
}

QString innerText(Element e) {
    const pugi::xml_node node = e.node();
    if (!node) return {};
    // Mostly one run of text: read straight.
    const pugi::xml_node only = node.first_child();
    if (only && !only.next_sibling() && (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata))
        return QString::fromUtf8(only.value());
    QString out;
    appendText(node, out);
    return out;
}

std::optional<QString> attr(Element e, const char* name) {
    const pugi::xml_attribute a = e.node().attribute(name);
    if (!a) return std::nullopt;
    return QString::fromUtf8(a.value());
}

std::optional<int> intAttr(Element e, const char* name) {
    const std::optional<QString> text = attr(e, name);
    if (!text) return std::nullopt;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString trimmedLower(const std::optional<QString>& text) {
    return text ? text->trimmed().toLower() : QString();
}

std::optional<QString> urlOf(Element e) {
    if (!e) return std::nullopt;
    return readHttpUrl(innerText(e));
}

QStringList urlsIn(Element root, Tag name) {
    QStringList out;
    for (Element e : named(root, name))
        if (std::optional<QString> url = readHttpUrl(innerText(e))) out.append(*url);
    return out;
}

bool boolAttr(Element e, const char* name, bool current) {
    const std::optional<QString> text = attr(e, name);
    if (!text) return current;
    const QString v = text->trimmed().toLower();
    if (v == u"true" || v == u"1") return true;
    if (v == u"false" || v == u"0") return false;
    return current;
}

std::optional<double> realOf(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

VastTrackingMap trackingFrom(Element root) {
    VastTrackingMap map;
    for (Element t : named(root, tTracking)) {
        const QString event = trimmedLower(attr(t, "event"));
        if (event.isEmpty() || event == u"progress") continue;
        if (std::optional<QString> url = readHttpUrl(innerText(t))) appendVastTracking(map, event, {*url});
    }
    return map;
}

QList<VastProgressCue> progressFrom(Element root) {
    QList<std::pair<QString, QStringList>> groups;
    for (Element t : named(root, tTracking)) {
        if (trimmedLower(attr(t, "event")) != u"progress") continue;
        const std::optional<QString> url = readHttpUrl(innerText(t));
        if (!url) continue;
        const QString key = attr(t, "offset").value_or(QString()).trimmed();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end())
            groups.append({key, {*url}});
        else
            it->second.append(*url);
    }
    QList<VastProgressCue> out;
    for (const auto& [key, urls] : groups) {
        VastProgressCue cue;
        cue.urls = urls;
        if (key.endsWith(u'%'))
            cue.percent = realOf(key.chopped(1));
        else
            cue.offset = parseVastTime(key);
        out.append(cue);
    }
    return out;
}

QList<VastCompanion> companionsFrom(Element root) {
    QList<VastCompanion> out;
    for (Element group : named(root, tCompanionAds)) {
        const std::optional<QString> required = attr(group, "required");
        const QString requiredText = required ? required->trimmed().toLower() : QStringLiteral("none");
        for (Element c : named(group, tCompanion)) {
            VastCompanion companion;
            companion.resourceUrl = urlOf(firstNamed(c, tStaticResource));
            companion.width = intAttr(c, "width");
            companion.height = intAttr(c, "height");
            companion.clickThrough = urlOf(firstNamed(c, tCompanionClickThrough));
            companion.clickTracking = urlsIn(c, tCompanionClickTracking);
            companion.creativeViewTracking =
                vastTrackingUrls(trackingFrom(c), QStringLiteral("creativeview"));
            companion.required = requiredText;
            out.append(companion);
        }
    }
    return out;
}

QList<VastIcon> iconsFrom(Element root) {
    QList<VastIcon> out;
    for (Element i : named(root, tIcon)) {
        const std::optional<QString> resource = urlOf(firstNamed(i, tStaticResource));
        if (!resource) continue;
        VastIcon icon;
        icon.resourceUrl = *resource;
        if (std::optional<QString> program = attr(i, "program"); program && !program->trimmed().isEmpty())
            icon.program = program->trimmed();
        icon.width = intAttr(i, "width");
        icon.height = intAttr(i, "height");
        if (std::optional<QString> x = attr(i, "xPosition")) icon.xPosition = *x;
        if (std::optional<QString> y = attr(i, "yPosition")) icon.yPosition = *y;
        icon.offset = parseVastTime(attr(i, "offset"));
        icon.duration = parseVastTime(attr(i, "duration"));
        icon.clickThrough = urlOf(firstNamed(i, tIconClickThrough));
        icon.clickTracking = urlsIn(i, tIconClickTracking);
        icon.viewTracking = urlsIn(i, tIconViewTracking);
        out.append(icon);
    }
    return out;
}

QList<VastCaption> captionsFrom(Element linear) {
    QList<VastCaption> out;
    for (Element c : named(linear, tClosedCaptionFile))
        if (std::optional<QString> url = readHttpUrl(innerText(c))) out.append({*url, attr(c, "language")});
    return out;
}

QList<VastVerification> verificationsFrom(Element root) {
    QList<VastVerification> out;
    for (Element v : named(root, tVerification)) {
        VastVerification verification;
        for (Element t : named(v, tTracking)) {
            if (attr(t, "event")
                    .value_or(QString())
                    .trimmed()
                    .compare(u"verificationNotExecuted", Qt::CaseInsensitive) != 0)
                continue;
            if (std::optional<QString> url = readHttpUrl(innerText(t)))
                verification.notExecutedUrls.append(*url);
        }
        out.append(verification);
    }
    return out;
}

QStringList textsOf(Element root, Tag name) {
    QStringList out;
    for (Element e : named(root, name)) {
        const QString text = innerText(e).trimmed();
        if (!text.isEmpty()) out.append(text);
    }
    return out;
}

QString universalAdIdOf(Element inLine) {
    const Element id = firstNamed(inLine, tUniversalAdId);
    if (!id) return {};
    const QString registry = attr(id, "idRegistry").value_or(QString()).trimmed();
    const QString value = innerText(id).trimmed();
    return registry.isEmpty() ? value : registry + u' ' + value;
}

bool isInteractiveApi(const QString& type, const QString& api) {
    return type.contains(u"javascript") || type.contains(u"vpaid") || api == u"vpaid" || api == u"omid" ||
           api == u"simid";
}

struct MediaPick {
    QString url;
    QString type;
};

std::optional<MediaPick> pickMediaFile(Element linear) {
    std::optional<MediaPick> best;
    int bestScore = -1, bestWidth = 0, bestBitrate = 0;
    for (Element m : named(linear, tMediaFile)) {
        const std::optional<QString> url = readHttpUrl(innerText(m));
        if (!url) continue;
        const QString type = trimmedLower(attr(m, "type"));
        const QString api = trimmedLower(attr(m, "apiFramework"));
        if (isInteractiveApi(type, api)) continue;
        const QString delivery = trimmedLower(attr(m, "delivery"));
        const int width = intAttr(m, "width").value_or(0);
        const int bitrate = intAttr(m, "bitrate").value_or(0);
        const QString lowerUrl = url->toLower();
        int score = 10;
        if (type.contains(u"mp4") || lowerUrl.contains(u".mp4"))
            score = 400;
        else if (type.contains(u"webm") || lowerUrl.contains(u".webm"))
            score = 300;
        else if (type.contains(u"mpegurl") || lowerUrl.contains(u".m3u8"))
            score = 200;
        else if (type.startsWith(u"video/"))
            score = 100;
        if (delivery == u"progressive") score += 20;
        const bool better = score > bestScore || (score == bestScore && width > bestWidth) ||
                            (score == bestScore && width == bestWidth && bitrate > bestBitrate);
        if (better) {
            best = MediaPick{*url, type.isEmpty() ? QStringLiteral("video/mp4") : type};
            bestScore = score;
            bestWidth = width;
            bestBitrate = bitrate;
        }
    }
    return best;
}

bool linearHadInteractive(Element inLine) {
    const Element linear = firstNamed(inLine, tLinear);
    if (!linear) return false;
    for (Element m : named(linear, tMediaFile))
        if (isInteractiveApi(trimmedLower(attr(m, "type")), trimmedLower(attr(m, "apiFramework"))))
            return true;
    return !named(inLine, tInteractiveCreativeFile).isEmpty();
}

void viewabilityInto(Element root, QStringList& viewable, QStringList& notViewable,
                     QStringList& undetermined) {
    const Element vi = firstNamed(root, tViewableImpression);
    if (!vi) return;
    viewable += urlsIn(vi, tViewable);
    notViewable += urlsIn(vi, tNotViewable);
    undetermined += urlsIn(vi, tViewUndetermined);
}

std::optional<VastLinearAd> linearFrom(Element inLine) {
    const Element linear = firstNamed(inLine, tLinear);
    if (!linear) return std::nullopt;
    const std::optional<MediaPick> media = pickMediaFile(linear);
    if (!media) return std::nullopt;
    VastLinearAd ad;
    ad.mediaUrl = media->url;
    ad.mediaMime = media->type;
    if (const Element duration = firstNamed(linear, tDuration))
        ad.duration = parseVastTime(innerText(duration));
    ad.skipOffset = parseVastSkipOffset(attr(linear, "skipoffset"), ad.duration);
    ad.clickThrough = urlOf(firstNamed(linear, tClickThrough));
    ad.companions = companionsFrom(inLine);
    const bool needsCompanion =
        std::any_of(ad.companions.begin(), ad.companions.end(),
                    [](const VastCompanion& c) { return c.required == u"all" || c.required == u"any"; });
    const bool hasResource =
        std::any_of(ad.companions.begin(), ad.companions.end(),
                    [](const VastCompanion& c) { return c.resourceUrl && !c.resourceUrl->isEmpty(); });
    ad.requiredCompanionUnavailable = needsCompanion && !hasResource;
    ad.impressions = urlsIn(inLine, tImpression);
    ad.errorUrls = urlsIn(inLine, tError);
    viewabilityInto(inLine, ad.viewable, ad.notViewable, ad.viewUndetermined);
    ad.verifications = verificationsFrom(inLine);
    ad.categories = textsOf(inLine, tCategory);
    ad.universalAdId = universalAdIdOf(inLine);
    ad.clickTracking = urlsIn(linear, tClickTracking);
    ad.tracking = trackingFrom(linear);
    ad.progressCues = progressFrom(linear);
    ad.icons = iconsFrom(linear);
    ad.captions = captionsFrom(linear);
    return ad;
}

// The elements of that name right below root.
QVarLengthArray<Element, 16> children(Element root, Tag tag) {
    QVarLengthArray<Element, 16> out;
    const pugi::xml_node parent = root.node();
    for (const Element e : named(root, tag))
        if (e.node().parent() == parent) out.append(e);
    return out;
}

VastDocument parseVast(Element root) {
    VastDocument doc;
    for (const Element c : children(root, tError))
        if (std::optional<QString> url = readHttpUrl(innerText(c))) doc.errorUrls.append(*url);
    const QVarLengthArray<Element, 16> found = named(root, tAd);
    if (found.isEmpty()) {
        doc.noAds = true;
        return doc;
    }
    // Each sequence number read once, not once per comparison.
    std::vector<std::pair<int, Element>> ads;
    ads.reserve(std::size_t(found.size()));
    for (const Element ad : found)
        ads.emplace_back(intAttr(ad, "sequence").value_or(0), ad);
    std::stable_sort(ads.begin(), ads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool wrapperClickSet = false;
    for (const auto& [sequence, ad] : ads) {
        const Element inLine = firstNamed(ad, tInLine);
        const Element wrapper = firstNamed(ad, tWrapper);
        if (inLine) {
            if (std::optional<VastLinearAd> linear = linearFrom(inLine)) {
                doc.linearAds.append(*linear);
            } else if (firstNamed(inLine, tLinear)) {
                doc.errorUrls += urlsIn(inLine, tError);
                doc.hadUnplayableLinear = true;
                if (linearHadInteractive(inLine)) doc.hadInteractiveLinear = true;
            }
            continue;
        }
        if (!wrapper) continue;
        if (std::optional<QString> tag = urlOf(firstNamed(wrapper, tVastAdTagUri)))
            doc.wrapperTagUrls.append(*tag);
        doc.impressions += urlsIn(wrapper, tImpression);
        doc.clickTracking += urlsIn(wrapper, tClickTracking);
        doc.errorUrls += urlsIn(wrapper, tError);
        doc.tracking = mergeVastTracking(doc.tracking, trackingFrom(wrapper));
        doc.progressCues += progressFrom(wrapper);
        viewabilityInto(wrapper, doc.viewable, doc.notViewable, doc.viewUndetermined);
        doc.icons += iconsFrom(wrapper);
        doc.companions += companionsFrom(wrapper);
        doc.verifications += verificationsFrom(wrapper);
        doc.hints.blockedCategories += textsOf(wrapper, tBlockedAdCategories);
        if (!wrapperClickSet) {
            if (std::optional<QString> click = urlOf(firstNamed(wrapper, tClickThrough))) {
                doc.hints.clickThrough = click;
                wrapperClickSet = true;
            }
        }
        doc.hints.followAdditionalWrappers =
            boolAttr(wrapper, "followAdditionalWrappers", doc.hints.followAdditionalWrappers);
        doc.hints.allowMultipleAds = boolAttr(wrapper, "allowMultipleAds", doc.hints.allowMultipleAds);
    }
    return doc;
}

VastBreakOffset vmapOffset(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t.isEmpty() || t == u"start" || t == u"0" || t == u"0%" || t == u"00:00:00" || t == u"00:00:00.000")
        return {VastBreakKind::start, std::nullopt, std::nullopt};
    if (t == u"end" || t == u"100%") return {VastBreakKind::end, std::nullopt, std::nullopt};
    if (t.endsWith(u'%')) {
        const std::optional<double> percent = realOf(t.chopped(1));
        if (!percent || *percent <= 0) return {VastBreakKind::start, std::nullopt, std::nullopt};
        if (*percent >= 100) return {VastBreakKind::end, std::nullopt, std::nullopt};
        return {VastBreakKind::linear, std::nullopt, percent};
    }
    const std::optional<VastDuration> time = parseVastTime(text);
    if (!time || time->count() == 0) return {VastBreakKind::start, std::nullopt, std::nullopt};
    return {VastBreakKind::linear, time, std::nullopt};
}

VastDocument parseVmap(Element root) {
    VastDocument doc;
    for (Element b : named(root, tAdBreak)) {
        VastAdBreak adBreak;
        adBreak.offset = vmapOffset(attr(b, "timeOffset").value_or(QString()));
        for (Element source : named(b, tAdSource)) {
            if (std::optional<QString> tag = urlOf(firstNamed(source, tAdTagUri)))
                adBreak.tagUrls.append(*tag);
            const Element data = firstNamed(source, tVastAdData);
            if (!data) continue;
            for (const Element c : children(data, tVast)) {
                const VastDocument inner = parseVast(c);
                adBreak.ads += inner.linearAds;
                adBreak.tagUrls += inner.wrapperTagUrls;
            }
        }
        if (!adBreak.tagUrls.isEmpty() || !adBreak.ads.isEmpty()) doc.adBreaks.append(adBreak);
    }
    return doc;
}

} // namespace

namespace {

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isHostChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'.' || c == u'_' || c == u'~' || c == u'%' || c >= 0x80;
}

} // namespace

// The checks a strict URL reading makes of an http address, without building one (an ad answer
// holds hundreds): the scheme, a host, a numeric port, whole percent escapes, and no space,
// control or other character an address never holds.
bool isHttpAddress(QStringView t) {
    qsizetype i = 0;
    if (t.startsWith(u"http://", Qt::CaseInsensitive))
        i = 7;
    else if (t.startsWith(u"https://", Qt::CaseInsensitive))
        i = 8;
    else
        return false;
    const qsizetype n = t.size();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = t[k].unicode();
        if (c <= 0x20 || c == 0x7f || c == u'"' || c == u'<' || c == u'>' || c == u'\\' || c == u'^' ||
            c == u'`' || c == u'{' || c == u'|' || c == u'}')
            return false;
        if (c == u'%' && (k + 2 >= n || !isHexDigit(t[k + 1].unicode()) || !isHexDigit(t[k + 2].unicode())))
            return false;
    }
    qsizetype end = i;
    while (end < n && t[end] != u'/' && t[end] != u'?' && t[end] != u'#')
        ++end;
    QStringView authority = t.sliced(i, end - i);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) authority = authority.sliced(at + 1);
    QStringView host = authority;
    QStringView port;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 2) return false;
        host = authority.sliced(1, close - 1);
        for (QChar c : host)
            if (!isHexDigit(c.unicode()) && c != u':' && c != u'.') return false;
        const QStringView rest = authority.sliced(close + 1);
        if (!rest.isEmpty() && rest[0] != u':') return false;
        if (!rest.isEmpty()) port = rest.sliced(1);
    } else {
        if (const qsizetype colon = authority.indexOf(u':'); colon >= 0) {
            host = authority.first(colon);
            port = authority.sliced(colon + 1);
        }
        for (QChar c : host)
            if (!isHostChar(c.unicode())) return false;
    }
    if (host.isEmpty()) return false;
    int number = 0;
    for (QChar c : port) {
        if (c < u'0' || c > u'9') return false;
        number = number * 10 + (c.unicode() - u'0');
        if (number > 65535) return false;
    }
    return true;
}

std::optional<QString> readHttpUrl(const QString& value) {
    const QString text = value.trimmed();
    if (!isHttpAddress(text)) return std::nullopt;
    return text;
}

std::optional<VastDuration> parseVastTime(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty() || t.endsWith(u'%')) return std::nullopt;
    const QStringList parts = t.split(u':');
    if (parts.size() == 1) {
        const std::optional<double> seconds = realOf(parts[0]);
        if (!seconds || *seconds < 0) return std::nullopt;
        return VastDuration(std::llround(*seconds * 1000.0));
    }
    if (parts.size() == 2) return std::nullopt;
    bool okH = false, okM = false, okS = false;
    const qint64 hours = parts[0].toLongLong(&okH);
    const qint64 minutes = parts[1].toLongLong(&okM);
    const QStringList secondParts = parts[2].split(u'.');
    const qint64 seconds = secondParts[0].toLongLong(&okS);
    if (!okH || !okM || !okS) return std::nullopt;
    qint64 millis = 0;
    if (secondParts.size() > 1) {
        bool ok = false;
        const qint64 m = secondParts[1].leftJustified(3, u'0', true).toLongLong(&ok);
        millis = ok ? m : 0;
    }
    return VastDuration(((hours * 60 + minutes) * 60 + seconds) * 1000 + millis);
}

std::optional<VastDuration> parseVastSkipOffset(const std::optional<QString>& text,
                                                std::optional<VastDuration> adDuration) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (!t.endsWith(u'%')) return parseVastTime(t);
    const std::optional<double> percent = realOf(t.chopped(1));
    if (!percent || !adDuration || adDuration->count() <= 0) return std::nullopt;
    const double clamped = std::clamp(*percent, 0.0, 100.0);
    return VastDuration(std::llround(double(adDuration->count()) * clamped / 100.0));
}

VastDocument parseVastXml(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        VastDocument doc;
        doc.noAds = true;
        return doc;
    }
    // Outlives the document, which reads it in place.
    QByteArray utf8 = trimmed.toUtf8();
    pugi::xml_document xml;
    // Without parse_doctype a DOCTYPE is skipped; pugixml loads no DTD and expands only the
    // predefined and numeric entities.
    const pugi::xml_parse_result result =
        xml.load_buffer_inplace(utf8.data(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        VastDocument doc;
        doc.parseFailed = true;
        return doc;
    }
    const pugi::xml_node top = xml.document_element();
    if (!top) {
        VastDocument doc;
        doc.parseFailed = true;
        return doc;
    }
    const Index index(top);
    const Element root{&index, 0};
    return tagOf(top.name()) == tVmap ? parseVmap(root) : parseVast(root);
}

std::optional<QString> vastUrlFromJson(const QJsonObject& object, bool allowEmpty) {
    std::optional<QJsonValue> value;
    for (const char* key : {"vastUrl", "vast", "prerollUrl"}) {
        if (object.contains(QLatin1String(key))) {
            value = object.value(QLatin1String(key));
            break;
        }
    }
    if (!value) {
        const QJsonValue ads = object.value(QStringLiteral("ads"));
        if (!ads.isObject()) return std::nullopt;
        const QJsonObject inner = ads.toObject();
        if (inner.contains(QStringLiteral("vastUrl")))
            value = inner.value(QStringLiteral("vastUrl"));
        else if (inner.contains(QStringLiteral("vast")))
            value = inner.value(QStringLiteral("vast"));
        else
            return std::nullopt;
    }
    if (value->isString())
        if (std::optional<QString> url = readHttpUrl(value->toString())) return url;
    return allowEmpty ? std::optional<QString>(QString()) : std::nullopt;
}

} // namespace zelv
