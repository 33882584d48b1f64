/*
 * Resolving is one recursion: fetchSchedule and resolveLaterTags enter resolveTag, which fetches
 * and parses one address, then calls itself for each wrapper tag or hands the breaks to
 * resolveVmap. On the way down mergeVastDocuments adds each answer to the parent document, so
 * report has the error URLs gathered so far and the chain can be folded into the ads found at the
 * end. On the way up callers read the ads from the returned preroll list. Pings share one queue
 * that pump drains up to its limit and that send pumps again as requests finish.
 */
#include "library/ads/vast_client.h"

#include "base/zelv_error.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "library/ads/vast_parser.h"

#include <QStringDecoder>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("vast");

// A tag address as logs may show it: no user info, query or fragment.
QString loggable(const QString& url) {
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid()) return QStringLiteral("(invalid)");
    return parsed.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

// Takes the first charset parameter of the header and strips its quotes: text/xml; charset="utf-8"
// gives utf-8. An empty result means that none was named, which is how decodeBody reads it.
QString charsetOf(const HttpResponse& head) {
    const QString type = head.headers.value(u"content-type").value_or(QString());
    for (const QString& part : type.split(u';')) {
        const QString p = part.trimmed();
        if (p.startsWith(u"charset=", Qt::CaseInsensitive)) {
            QString value = p.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

QString decodeBody(const QByteArray& body, const QString& charset) {
    // No charset named: XML's own default is UTF-8, so a body that reads whole as UTF-8 is taken
    // as such (its byte order mark dropped); anything else is read leniently as Latin-1.
    if (charset.isEmpty()) {
        if (QByteArrayView(body).isValidUtf8()) return QString::fromUtf8(body);
        return QString::fromLatin1(body);
    }
    // Stateless makes a sequence cut off at the end of the body an error instead of keeping it for
    // a next call. The error flag is set by the conversion itself, so hasError has to come after
    // it.
    QStringDecoder decoder(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) throw ZelvError(QStringLiteral("VAST body in an unknown charset: ") + charset);
    QString text = decoder(body);
    if (decoder.hasError()) throw ZelvError(QStringLiteral("VAST body does not decode as ") + charset);
    return text;
}

} // namespace

QByteArray VastClient::bodyUtf8(QByteArray body, const QString& charset) {
    // Where decoding and writing UTF-8 again gives the same bytes, the body is read as it stands:
    // ASCII, and UTF-8 (named, or with no charset at all) that the decoder takes whole and that
    // starts with no BOM (which decoding drops).
    const bool utf8 = charset.isEmpty() || charset.compare(u"utf-8", Qt::CaseInsensitive) == 0;
    if (utf8 && !body.startsWith("\xEF\xBB\xBF") && QByteArrayView(body).isValidUtf8()) return body;
    // With no charset, a lone byte 0xE9 is not valid UTF-8, so it is read as Latin-1 and leaves
    // here as the two bytes C3 A9.
    return decodeBody(body, charset).toUtf8();
}

namespace {

// Needs a full address: a relative one, or one that starts with two slashes, has no scheme and is
// refused rather than resolved against the wrapper it came from.
bool isHttpTag(const QString& tag) {
    const QUrl url(tag.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Carries over what the answers gathered for mergeWrapper to put into an ad. The ads and tags
// themselves stay behind.
VastWrapperChain chainOf(const VastDocument& merged) {
    VastWrapperChain chain;
    chain.blockedCategories = merged.hints.blockedCategories;
    chain.clickThrough = merged.hints.clickThrough;
    chain.clickTracking = merged.clickTracking;
    chain.companions = merged.companions;
    chain.errorUrls = merged.errorUrls;
    chain.icons = merged.icons;
    chain.impressions = merged.impressions;
    chain.notViewable = merged.notViewable;
    chain.progressCues = merged.progressCues;
    chain.tracking = merged.tracking;
    chain.verifications = merged.verifications;
    chain.viewUndetermined = merged.viewUndetermined;
    chain.viewable = merged.viewable;
    return chain;
}

} // namespace

// The ping queue outlives the client while requests are in flight.
struct VastClient::Pings {
    HttpClientPtr http;
    std::chrono::milliseconds timeout{};
    std::deque<QUrl> queue;
    int inFlight = 0;
    TaskScope scope;

    // The address leaves the queue and the slot is counted before the task starts, because a send
    // that ends at once calls pump again from inside this loop and must find both up to date.
    void pump(const std::shared_ptr<Pings>& self) {
        while (inFlight < kMaxPingsInFlight && !queue.empty()) {
            QUrl url = std::move(queue.front());
            queue.pop_front();
            ++inFlight;
            scope.start(send(self, std::move(url)));
        }
    }

    // Takes the shared pointer by value, so the coroutine itself keeps the queue and the count
    // alive until it ends.
    static QCoro::Task<> send(std::shared_ptr<Pings> self, QUrl url) {
        try {
            HttpFullResponse answer =
                co_await sendAndRead(self->http, VastClient::requestFor(url, self->timeout), 64 * 1024);
            Q_UNUSED(answer);
        } catch (...) {
            // A ping's failure is nobody's business.
        }
        // Runs after a failure too: a slot not given back would stay taken, and after 8 of those
        // no ping would go out any more.
        --self->inFlight;
        if (!self->scope.isDisposed()) self->pump(self);
    }
};

VastClient::VastClient(HttpClientPtr http, std::chrono::milliseconds requestTimeout)
    : m_http(std::move(http)), m_timeout(requestTimeout), m_pings(std::make_shared<Pings>()) {
    // Copied from the member, since the constructor's parameter has been moved from by now.
    m_pings->http = m_http;
    m_pings->timeout = m_timeout;
}

// Waiting pings are dropped. A request that still ends later finds the scope disposed and starts
// no further one.
VastClient::~VastClient() {
    m_pings->queue.clear();
    m_pings->scope.dispose();
}

HttpRequest VastClient::requestFor(const QUrl& url, std::chrono::milliseconds timeout) {
    HttpHeaders headers;
    headers.set(QStringLiteral("User-Agent"), QStringLiteral("ZELV"));
    headers.set(QStringLiteral("Accept"),
                QStringLiteral("application/xml, application/vast+xml, text/xml, */*"));
    HttpRequest request = HttpRequest::get(url, headers);
    request.totalTimeout = timeout;
    request.headTimeout = timeout;
    request.bodySilenceTimeout = timeout;
    // The viewer waits for a pre-roll decision; pings ride along at the same priority.
    request.context = RequestContext::background(BackgroundPriority::high, QStringLiteral("vast"));
    return request;
}

int VastClient::pingsInFlight() const {
    return m_pings->inFlight;
}

int VastClient::pingsQueued() const {
    return int(m_pings->queue.size());
}

void VastClient::ping(const QUrl& url) {
    // Counts waiting pings only: with 8 in flight, 264 can be pending before one is dropped.
    if (int(m_pings->queue.size()) >= kMaxQueuedPings) return;
    m_pings->queue.push_back(url);
    m_pings->pump(m_pings);
}

void VastClient::pingAll(const QStringList& urls, const std::optional<QString>& errorCode,
                         const VastMacroContext& context, VastDuration playhead,
                         const std::optional<QString>& reason) {
    int sent = 0;
    for (const QString& url : urls) {
        // Counts the entries looked at, not the pings sent: unusable addresses use up the limit
        // too, and the 65th entry ends the loop.
        if (sent++ >= kMaxUrlsPerEvent) break;
        // Macros are replaced before the address is checked, since the check must see the address
        // that would be requested.
        const QUrl expanded(replaceVastMacros(url, context, errorCode, playhead, reason), QUrl::StrictMode);
        if (!expanded.isValid() || expanded.host().isEmpty()) continue;
        const QString scheme = expanded.scheme().toLower();
        if (scheme != u"http" && scheme != u"https") continue;
        ping(expanded);
    }
}

void VastClient::report(const QStringList& errorUrls, int code, const VastMacroContext& context) {
    pingAll(errorUrls, QString::number(code), context);
}

QCoro::Task<VastSchedule> VastClient::fetchSchedule(QString tagUrl, VastMacroContext context) {
    try {
        co_return co_await resolveTag(tagUrl, true, context, 0, true, VastDocument());
    } catch (const std::exception& e) {
        // resolveTag turns failed requests into empty schedules itself; what arrives here is what
        // it lets through, such as a body that does not decode.
        ZelvLog::w(kTag, QStringLiteral("fetch failed url=") + loggable(tagUrl), QString::fromUtf8(e.what()));
    }
    co_return VastSchedule();
}

QCoro::Task<QList<VastLinearAd>> VastClient::resolveLaterTags(QStringList tagUrls,
                                                              std::shared_ptr<const VastDocument> parent,
                                                              VastMacroContext context) {
    QList<VastLinearAd> ads;
    // A copy of its own, kept in the coroutine across the waits below. Without a parent the tags
    // are resolved with no inherited error URLs.
    const VastDocument above = parent ? *parent : VastDocument();
    for (const QString& tag : std::as_const(tagUrls)) {
        // The try sits inside the loop, so a tag that throws costs only its own ads and the next
        // tag is still asked.
        try {
            // Depth 1, as these tags stand below the answer that named them; their failures are
            // therefore reported to the parent's error URLs.
            const VastSchedule below = co_await resolveTag(tag, true, context, 1, true, above);
            ads += below.preroll;
        } catch (const std::exception& e) {
            ZelvLog::w(kTag, QStringLiteral("fetch failed url=") + loggable(tag),
                       QString::fromUtf8(e.what()));
        }
    }
    co_return ads;
}

// parent is the merge of the answers above this tag, and allowMultipleAds and
// followAdditionalWrappers are what the answer directly above permits. The arguments are values
// because the coroutine outlives the call's temporaries once it suspends. From fetchSchedule the
// parent is empty, so a report against it sends nothing.
QCoro::Task<VastSchedule> VastClient::resolveTag(QString tagUrl, bool allowMultipleAds,
                                                 VastMacroContext context, int depth,
                                                 bool followAdditionalWrappers, VastDocument parent) {
    // The tag itself is depth 0 and wrappers at depths 1 to 5 are fetched; one at depth 6 gets 302
    // without a request.
    if (depth > kMaxWrapperDepth) {
        report(parent.errorUrls, 302, context);
        co_return VastSchedule();
    }
    if (!isHttpTag(tagUrl)) {
        if (depth > 0) report(parent.errorUrls, 300, context);
        co_return VastSchedule();
    }
    HttpFullResponse answer;
    try {
        answer = co_await sendAndRead(m_http, requestFor(QUrl(tagUrl.trimmed()), m_timeout), kMaxBodyBytes);
    } catch (const TimeoutException&) {
        // Caught ahead of the general case so that a timeout is reported as 301 and other request
        // failures as 300.
        report(parent.errorUrls, 301, context);
        co_return VastSchedule();
    } catch (const std::exception&) {
        if (depth > 0) report(parent.errorUrls, 300, context);
        co_return VastSchedule();
    }
    if (answer.head.statusCode < 200 || answer.head.statusCode > 299) {
        if (depth > 0) report(parent.errorUrls, 300, context);
        co_return VastSchedule();
    }
    const VastDocument doc = parseVastBytes(bodyUtf8(std::move(answer.body), charsetOf(answer.head)));
    if (doc.parseFailed) {
        // Only the parent's error URLs are used, as the failed answer has not been merged yet.
        report(parent.errorUrls, 100, context);
        co_return VastSchedule();
    }
    // From here on reports go to merged, which adds this answer's own error URLs to those above
    // it.
    const VastDocument merged = mergeVastDocuments(parent, doc);
    if (doc.noAds) {
        report(merged.errorUrls, 303, context);
        co_return VastSchedule();
    }
    if (!doc.adBreaks.isEmpty()) co_return co_await resolveVmap(doc, context, merged);

    VastSchedule schedule;
    if (!doc.wrapperTagUrls.isEmpty()) {
        // The flag speaks for the level above: a wrapper that forbids further wrappers may still
        // have its own tag fetched, but if that answer is a wrapper again, it ends here.
        if (!followAdditionalWrappers && depth > 0) {
            report(merged.errorUrls, 302, context);
            co_return VastSchedule();
        }
        QList<VastLinearAd> collected;
        for (const QString& next : doc.wrapperTagUrls) {
            const VastSchedule below =
                co_await resolveTag(next, doc.hints.allowMultipleAds, context, depth + 1,
                                    doc.hints.followAdditionalWrappers, merged);
            collected += below.preroll;
            // Without allowMultipleAds the tags act as alternatives: the next one is asked only
            // while those before it gave no ad.
            if (!doc.hints.allowMultipleAds && !collected.isEmpty()) break;
        }
        // An unplayable ad in this answer matters only if its wrappers brought nothing to play
        // instead. 409 goes out in addition to 403, not in its place.
        if (collected.isEmpty() && doc.hadUnplayableLinear) {
            report(merged.errorUrls, 403, context);
            if (doc.hadInteractiveLinear) report(merged.errorUrls, 409, context);
        }
        // The limit of the level above holds even where this answer allows more: three collected
        // ads become the first one.
        if (!allowMultipleAds && collected.size() > 1) collected = collected.mid(0, 1);
        schedule.preroll = collected;
        co_return schedule;
    }

    if (doc.hadUnplayableLinear && doc.linearAds.isEmpty()) {
        report(merged.errorUrls, 403, context);
        if (doc.hadInteractiveLinear) report(merged.errorUrls, 409, context);
        co_return VastSchedule();
    }
    const VastWrapperChain chain = chainOf(merged);
    for (const VastLinearAd& own : doc.linearAds) {
        const VastLinearAd ad = own.mergeWrapper(chain);
        // Sent ahead of the category check, so the verifications of an ad that is then blocked are
        // reported as well.
        for (const VastVerification& v : ad.verifications)
            pingAll(v.notExecutedUrls, QStringLiteral("410"), context, VastDuration(0), QStringLiteral("2"));
        // A blocked ad is skipped without reaching the break below, so where one ad is allowed the
        // next one can still take its place.
        if (ad.blockedByWrapper) {
            report(ad.errorUrls, 205, context);
            continue;
        }
        // The ad is kept all the same; the missing companion is only reported.
        if (ad.requiredCompanionUnavailable) report(ad.errorUrls, 604, context);
        schedule.preroll.append(ad);
        if (!allowMultipleAds) break;
    }
    co_return schedule;
}

QCoro::Task<VastSchedule> VastClient::resolveVmap(VastDocument answer, VastMacroContext context,
                                                  VastDocument merged) {
    VastSchedule schedule;
    for (const VastAdBreak& adBreak : answer.adBreaks) {
        QList<VastLinearAd> ads = adBreak.ads;
        switch (adBreak.offset.kind) {
        case VastBreakKind::start:
            // Start breaks are needed at once, so their tags are fetched here one after another,
            // and their ads follow those the break carries itself.
            for (const QString& tag : adBreak.tagUrls) {
                const VastSchedule below = co_await resolveTag(tag, true, context, 1, true, merged);
                ads += below.preroll;
            }
            schedule.preroll += ads;
            break;
        case VastBreakKind::end:
            schedule.postroll += ads;
            schedule.postrollTagUrls += adBreak.tagUrls;
            break;
        case VastBreakKind::linear:
            // A break with neither ads nor tags could never play, so it gets no entry.
            if (ads.isEmpty() && adBreak.tagUrls.isEmpty()) break;
            schedule.midrolls.append({adBreak.offset, ads, adBreak.tagUrls});
            break;
        }
    }
    // The merged document is kept only if a tag is left to fetch; resolveLaterTags needs it as
    // parent for the error URLs and tracking.
    if (schedule.hasLaterTags()) schedule.laterTagsParent = std::make_shared<const VastDocument>(merged);
    co_return schedule;
}

VastDocument mergeVastDocuments(const VastDocument& parent, const VastDocument& child) {
    if (parent.linearAds.isEmpty() && parent.wrapperTagUrls.isEmpty() && parent.impressions.isEmpty() &&
        parent.errorUrls.isEmpty() && parent.tracking.isEmpty())
        return child;
    VastDocument out;
    out.linearAds = child.linearAds;
    out.wrapperTagUrls = child.wrapperTagUrls;
    out.adBreaks = child.adBreaks;
    // In the URL lists the parent's entries come first, and this order decides what pingAll's
    // limit cuts: with 60 error URLs from the parent and 10 from the child, the child's last 6 are
    // not pinged.
    out.impressions = parent.impressions + child.impressions;
    out.clickTracking = parent.clickTracking + child.clickTracking;
    out.errorUrls = parent.errorUrls + child.errorUrls;
    out.progressCues = parent.progressCues + child.progressCues;
    out.viewable = parent.viewable + child.viewable;
    out.notViewable = parent.notViewable + child.notViewable;
    out.viewUndetermined = parent.viewUndetermined + child.viewUndetermined;
    out.verifications = parent.verifications + child.verifications;
    out.tracking = mergeVastTracking(parent.tracking, child.tracking);
    // For icons and companions the order is reversed: the child is nearer to the ad, so its icon
    // wins over the parent's for the same program.
    out.icons = mergeVastIcons(child.icons, parent.icons);
    out.companions = child.companions + parent.companions;
    // These two hints apply only to the child's own tags and are not inherited. Blocked categories
    // add up along the chain, and the click-through nearest to the ad wins.
    out.hints.followAdditionalWrappers = child.hints.followAdditionalWrappers;
    out.hints.allowMultipleAds = child.hints.allowMultipleAds;
    out.hints.blockedCategories = parent.hints.blockedCategories + child.hints.blockedCategories;
    out.hints.clickThrough = child.hints.clickThrough ? child.hints.clickThrough : parent.hints.clickThrough;
    // The flags describe the latest answer alone; one inherited from a parent would make
    // resolveTag report a fault this answer does not have.
    out.noAds = child.noAds;
    out.parseFailed = child.parseFailed;
    out.hadUnplayableLinear = child.hadUnplayableLinear;
    out.hadInteractiveLinear = child.hadInteractiveLinear;
    return out;
}

} // namespace zelv
