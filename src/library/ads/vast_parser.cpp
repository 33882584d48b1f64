#include "library/ads/vast_parser.h"

#include <QJsonValue>
#include <QUrl>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace zelv {

namespace {

using Element = pugi::xml_node;

// The element's local name against an ASCII name, case-insensitively, with no copy: tags are
// compared once per node of every walk.
bool isNamed(Element e, QStringView name) {
    if (e.type() != pugi::node_element) return false;
    const char* full = e.name();
    const char* local = std::strrchr(full, ':');
    local = local ? local + 1 : full;
    const qsizetype length = qsizetype(std::strlen(local));
    if (length != name.size()) return false;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t want = name[i].unicode();
        const auto got = static_cast<unsigned char>(local[i]);
        if (got >= 0x80 || want >= 0x80) return false;
        if (std::tolower(got) != std::tolower(int(want))) return false;
    }
    return true;
}

// Walks the descendants of root in document order; visit returns false to stop.
template <typename Visit> void walk(Element root, Visit visit) {
    if (!root) return;
    Element node = root.first_child();
    while (node) {
        if (!visit(node)) return;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling())
            node = node.parent();
        if (!node || node == root) break;
        node = node.next_sibling();
    }
}

// Every descendant element of that local name, in document order.
QList<Element> named(Element root, QStringView name) {
    QList<Element> out;
    walk(root, [&](Element node) {
        if (isNamed(node, name)) out.append(node);
        return true;
    });
    return out;
}

Element firstNamed(Element root, QStringView name) {
    Element found;
    walk(root, [&](Element node) {
        if (!isNamed(node, name)) return true;
        found = node;
        return false;
    });
    return found;
}

void appendText(Element node, QString& out) {
    for (Element c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += QString::fromUtf8(c.value());
        else if (c.type() == pugi::node_element)
            appendText(c, out);
    }
}

QString innerText(Element e) {
    QString out;
    if (e) appendText(e, out);
    return out;
}

std::optional<QString> attr(Element e, const char* name) {
    const pugi::xml_attribute a = e.attribute(name);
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

QStringList urlsIn(Element root, QStringView name) {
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
    for (Element t : named(root, u"Tracking")) {
        const QString event = trimmedLower(attr(t, "event"));
        if (event.isEmpty() || event == u"progress") continue;
        if (std::optional<QString> url = readHttpUrl(innerText(t))) appendVastTracking(map, event, {*url});
    }
    return map;
}

QList<VastProgressCue> progressFrom(Element root) {
    QList<std::pair<QString, QStringList>> groups;
    for (Element t : named(root, u"Tracking")) {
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
    for (Element group : named(root, u"CompanionAds")) {
        const std::optional<QString> required = attr(group, "required");
        const QString requiredText = required ? required->trimmed().toLower() : QStringLiteral("none");
        for (Element c : named(group, u"Companion")) {
            VastCompanion companion;
            companion.resourceUrl = urlOf(firstNamed(c, u"StaticResource"));
            companion.width = intAttr(c, "width");
            companion.height = intAttr(c, "height");
            companion.clickThrough = urlOf(firstNamed(c, u"CompanionClickThrough"));
            companion.clickTracking = urlsIn(c, u"CompanionClickTracking");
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
    for (Element i : named(root, u"Icon")) {
        const std::optional<QString> resource = urlOf(firstNamed(i, u"StaticResource"));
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
        icon.clickThrough = urlOf(firstNamed(i, u"IconClickThrough"));
        icon.clickTracking = urlsIn(i, u"IconClickTracking");
        icon.viewTracking = urlsIn(i, u"IconViewTracking");
        out.append(icon);
    }
    return out;
}

QList<VastCaption> captionsFrom(Element linear) {
    QList<VastCaption> out;
    for (Element c : named(linear, u"ClosedCaptionFile"))
        if (std::optional<QString> url = readHttpUrl(innerText(c))) out.append({*url, attr(c, "language")});
    return out;
}

QList<VastVerification> verificationsFrom(Element root) {
    QList<VastVerification> out;
    for (Element v : named(root, u"Verification")) {
        VastVerification verification;
        for (Element t : named(v, u"Tracking")) {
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

QStringList textsOf(Element root, QStringView name) {
    QStringList out;
    for (Element e : named(root, name)) {
        const QString text = innerText(e).trimmed();
        if (!text.isEmpty()) out.append(text);
    }
    return out;
}

QString universalAdIdOf(Element inLine) {
    const Element id = firstNamed(inLine, u"UniversalAdId");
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
    for (Element m : named(linear, u"MediaFile")) {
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
    const Element linear = firstNamed(inLine, u"Linear");
    if (!linear) return false;
    for (Element m : named(linear, u"MediaFile"))
        if (isInteractiveApi(trimmedLower(attr(m, "type")), trimmedLower(attr(m, "apiFramework"))))
            return true;
    return !named(inLine, u"InteractiveCreativeFile").isEmpty();
}

void viewabilityInto(Element root, QStringList& viewable, QStringList& notViewable,
                     QStringList& undetermined) {
    const Element vi = firstNamed(root, u"ViewableImpression");
    if (!vi) return;
    viewable += urlsIn(vi, u"Viewable");
    notViewable += urlsIn(vi, u"NotViewable");
    undetermined += urlsIn(vi, u"ViewUndetermined");
}

std::optional<VastLinearAd> linearFrom(Element inLine) {
    const Element linear = firstNamed(inLine, u"Linear");
    if (!linear) return std::nullopt;
    const std::optional<MediaPick> media = pickMediaFile(linear);
    if (!media) return std::nullopt;
    VastLinearAd ad;
    ad.mediaUrl = media->url;
    ad.mediaMime = media->type;
    if (const Element duration = firstNamed(linear, u"Duration"))
        ad.duration = parseVastTime(innerText(duration));
    ad.skipOffset = parseVastSkipOffset(attr(linear, "skipoffset"), ad.duration);
    ad.clickThrough = urlOf(firstNamed(linear, u"ClickThrough"));
    ad.companions = companionsFrom(inLine);
    const bool needsCompanion =
        std::any_of(ad.companions.begin(), ad.companions.end(),
                    [](const VastCompanion& c) { return c.required == u"all" || c.required == u"any"; });
    const bool hasResource =
        std::any_of(ad.companions.begin(), ad.companions.end(),
                    [](const VastCompanion& c) { return c.resourceUrl && !c.resourceUrl->isEmpty(); });
    ad.requiredCompanionUnavailable = needsCompanion && !hasResource;
    ad.impressions = urlsIn(inLine, u"Impression");
    ad.errorUrls = urlsIn(inLine, u"Error");
    viewabilityInto(inLine, ad.viewable, ad.notViewable, ad.viewUndetermined);
    ad.verifications = verificationsFrom(inLine);
    ad.categories = textsOf(inLine, u"Category");
    ad.universalAdId = universalAdIdOf(inLine);
    ad.clickTracking = urlsIn(linear, u"ClickTracking");
    ad.tracking = trackingFrom(linear);
    ad.progressCues = progressFrom(linear);
    ad.icons = iconsFrom(linear);
    ad.captions = captionsFrom(linear);
    return ad;
}

int sequenceOf(Element ad) {
    return intAttr(ad, "sequence").value_or(0);
}

VastDocument parseVast(Element root) {
    VastDocument doc;
    for (Element c = root.first_child(); c; c = c.next_sibling())
        if (isNamed(c, u"Error"))
            if (std::optional<QString> url = readHttpUrl(innerText(c))) doc.errorUrls.append(*url);
    QList<Element> ads = named(root, u"Ad");
    if (ads.isEmpty()) {
        doc.noAds = true;
        return doc;
    }
    std::stable_sort(ads.begin(), ads.end(),
                     [](Element a, Element b) { return sequenceOf(a) < sequenceOf(b); });
    bool wrapperClickSet = false;
    for (Element ad : ads) {
        const Element inLine = firstNamed(ad, u"InLine");
        const Element wrapper = firstNamed(ad, u"Wrapper");
        if (inLine) {
            if (std::optional<VastLinearAd> linear = linearFrom(inLine)) {
                doc.linearAds.append(*linear);
            } else if (firstNamed(inLine, u"Linear")) {
                doc.errorUrls += urlsIn(inLine, u"Error");
                doc.hadUnplayableLinear = true;
                if (linearHadInteractive(inLine)) doc.hadInteractiveLinear = true;
            }
            continue;
        }
        if (!wrapper) continue;
        if (std::optional<QString> tag = urlOf(firstNamed(wrapper, u"VASTAdTagURI")))
            doc.wrapperTagUrls.append(*tag);
        doc.impressions += urlsIn(wrapper, u"Impression");
        doc.clickTracking += urlsIn(wrapper, u"ClickTracking");
        doc.errorUrls += urlsIn(wrapper, u"Error");
        doc.tracking = mergeVastTracking(doc.tracking, trackingFrom(wrapper));
        doc.progressCues += progressFrom(wrapper);
        viewabilityInto(wrapper, doc.viewable, doc.notViewable, doc.viewUndetermined);
        doc.icons += iconsFrom(wrapper);
        doc.companions += companionsFrom(wrapper);
        doc.verifications += verificationsFrom(wrapper);
        doc.hints.blockedCategories += textsOf(wrapper, u"BlockedAdCategories");
        if (!wrapperClickSet) {
            if (std::optional<QString> click = urlOf(firstNamed(wrapper, u"ClickThrough"))) {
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
    for (Element b : named(root, u"AdBreak")) {
        VastAdBreak adBreak;
        adBreak.offset = vmapOffset(attr(b, "timeOffset").value_or(QString()));
        for (Element source : named(b, u"AdSource")) {
            if (std::optional<QString> tag = urlOf(firstNamed(source, u"AdTagURI")))
                adBreak.tagUrls.append(*tag);
            const Element data = firstNamed(source, u"VASTAdData");
            if (!data) continue;
            for (Element c = data.first_child(); c; c = c.next_sibling()) {
                if (!isNamed(c, u"vast")) continue;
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

std::optional<QString> readHttpUrl(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty()) return std::nullopt;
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
    const QByteArray utf8 = trimmed.toUtf8();
    pugi::xml_document xml;
    // Without parse_doctype a DOCTYPE is skipped; pugixml loads no DTD and expands only the
    // predefined and numeric entities.
    const pugi::xml_parse_result result =
        xml.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        VastDocument doc;
        doc.parseFailed = true;
        return doc;
    }
    const Element root = xml.document_element();
    if (!root) {
        VastDocument doc;
        doc.parseFailed = true;
        return doc;
    }
    return isNamed(root, u"VMAP") ? parseVmap(root) : parseVast(root);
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
