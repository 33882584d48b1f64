/*
 * Turns each playback command into one short HTTP exchange with the receiver. Commands go through
 * post(), which sets the headers, the timeouts and the answer limit, while the status query builds
 * its own GET and hands the body to the property list parser. Only load() and playbackInfo() check
 * the status; for the other commands a refusal passes silently, though a transport error thrown by
 * the send still reaches the caller. No session is kept here: each call names its device.
 */
#include "services/cast/airplay/airplay_client.h"

#include <pugixml.hpp>

#include <cstring>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zelv {

namespace {

// Bounds what is read from a device on the network; the answers used here are small.
constexpr int64_t kMaxAnswerBytes = 64 * 1024;

// Six decimals with a point in every locale: 12345 ms becomes "12.345000".
QString seconds(std::chrono::milliseconds ms) {
    return QString::number(double(ms.count()) / 1000.0, 'f', 6);
}

} // namespace

QByteArray AirPlayClient::playBody(const QString& url, double startFraction) {
    // The body is one "name: value" pair per line, so a line break inside the URL would start a
    // further pair.
    QString clean = url;
    clean.remove(u'\r');
    clean.remove(u'\n');
    return (u"Content-Location: "_s + clean + u"\nStart-Position: "_s +
            QString::number(startFraction, 'f', 4) + u'\n')
        .toUtf8();
}

QCoro::Task<HttpFullResponse> AirPlayClient::post(AirPlayDevice device, QString pathAndQuery, QByteArray body,
                                                  std::chrono::milliseconds timeout, bool parameters) {
    QUrl url = device.baseUri();
    // Path and query are set apart because setPath() would encode the question mark as part of the
    // path. "/rate?value=1.000000" becomes path "/rate" and query "value=1.000000".
    const qsizetype q = pathAndQuery.indexOf(u'?');
    url.setPath(q < 0 ? pathAndQuery : pathAndQuery.left(q));
    if (q >= 0) url.setQuery(pathAndQuery.mid(q + 1));
    HttpHeaders headers;
    headers.set(u"User-Agent"_s, kUserAgent);
    if (parameters) headers.set(u"Content-Type"_s, u"text/parameters"_s);
    HttpRequest request = HttpRequest::post(url, std::move(body), std::move(headers));
    request.totalTimeout = timeout;
    request.headTimeout = timeout;
    // A redirect is not followed, so the command stays with the chosen device, and load() sees the
    // 3xx status as a failure.
    request.followRedirects = false;
    request.context = RequestContext().withLabel(u"airplay"_s);
    co_return co_await sendAndRead(m_http, std::move(request), kMaxAnswerBytes);
}

QCoro::Task<> AirPlayClient::load(AirPlayDevice device, CastRequest request) {
    // The receiver takes the start as a fraction of the length, so the request's start and
    // duration are converted first.
    const QByteArray body = playBody(request.url, airPlayStartFraction(request.start, request.duration));
    const HttpFullResponse answer = co_await post(device, u"/play"_s, body, kPlayTimeout, true);
    if (answer.head.statusCode < 200 || answer.head.statusCode > 299)
        throw std::runtime_error(
            QString(u"AirPlay play failed ("_s + QString::number(answer.head.statusCode) + u")"_s)
                .toStdString());
}

QCoro::Task<> AirPlayClient::stop(AirPlayDevice device) {
    co_await post(device, u"/stop"_s, {}, kStopTimeout, false);
}

QCoro::Task<> AirPlayClient::setRate(AirPlayDevice device, double rate) {
    co_await post(device, u"/rate?value="_s + QString::number(rate, 'f', 6), {}, kStopTimeout, false);
}

QCoro::Task<> AirPlayClient::scrub(AirPlayDevice device, std::chrono::milliseconds position) {
    co_await post(device, u"/scrub?position="_s + seconds(position), {}, kStopTimeout, false);
}

QCoro::Task<AirPlayPlaybackInfo> AirPlayClient::playbackInfo(AirPlayDevice device) {
    QUrl url = device.baseUri();
    url.setPath(u"/playback-info"_s);
    HttpRequest request = HttpRequest::get(url, HttpHeaders{{u"User-Agent"_s, kUserAgent}});
    request.totalTimeout = kStopTimeout;
    request.followRedirects = false;
    request.context = RequestContext().withLabel(u"airplay"_s);
    const HttpFullResponse answer = co_await sendAndRead(m_http, std::move(request), kMaxAnswerBytes);
    if (answer.head.statusCode < 200 || answer.head.statusCode > 299)
        throw std::runtime_error(
            QString(u"AirPlay playback-info failed ("_s + QString::number(answer.head.statusCode) + u")"_s)
                .toStdString());
    // An answer with a good status can still be unparsable, and that is thrown as an error rather
    // than reported as a stopped player.
    const std::optional<AirPlayPlaybackInfo> info = parsePlaybackInfo(answer.body);
    if (!info) throw std::runtime_error("AirPlay playback-info unreadable");
    co_return *info;
}

// Reads only the top-level dictionary, where a key element is followed by its value element. Keys
// that are absent keep the defaults, so a list without any of them still gives a result: not
// playing, not ready, both times 0.
std::optional<AirPlayPlaybackInfo> AirPlayClient::parsePlaybackInfo(const QByteArray& plist) {
    pugi::xml_document doc;
    if (!doc.load_buffer(plist.constData(), size_t(plist.size()))) return std::nullopt;
    const pugi::xml_node dict = doc.child("plist").child("dict");
    if (!dict) return std::nullopt;
    AirPlayPlaybackInfo info;
    double rate = 0;
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
        // The very next node is the value, since pugixml drops text made only of white space by
        // default.
        const pugi::xml_node value = key.next_sibling();
        const char* name = key.child_value();
        // Computed for every key; text that is no number gives 0. A position of "12.5" becomes
        // 12500 ms below, and fractions of a millisecond are cut off.
        const double number = QString::fromUtf8(value.child_value()).toDouble();
        // The numbers stand in the element's text, but a boolean is the element itself, so
        // readyToPlay looks at the element's name.
        if (std::strcmp(name, "duration") == 0)
            info.duration = std::chrono::milliseconds(qint64(number * 1000));
        else if (std::strcmp(name, "position") == 0)
            info.position = std::chrono::milliseconds(qint64(number * 1000));
        else if (std::strcmp(name, "rate") == 0)
            rate = number;
        else if (std::strcmp(name, "readyToPlay") == 0)
            info.readyToPlay = std::strcmp(value.name(), "true") == 0;
    }
    // Decided after the loop, so the order of keys doesn't matter; a rate of 0 or no rate at all
    // means not playing.
    info.playing = rate > 0;
    return info;
}

} // namespace zelv
