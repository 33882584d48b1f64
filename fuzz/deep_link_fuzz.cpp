// Add-source and pair links handed over from outside: any text gives an answer without a crash;
// an add request names only http(s) addresses and a summary with no lines beyond its kind's; a
// pair request is complete and reads back the same from the links built from it.

#include "fuzz_support.h"
#include "services/deep_links/zelv_pair_link.h"
#include "services/deep_links/zelv_source_link.h"

using namespace zelv;

namespace {

// Feeds one text to two independent parsers and checks what each accepts; a refusal ends that
// check quietly. For a source request the type decides which fields must be present and how long
// the confirmation text may be. For a pair request the fields go through both link builders and
// the parser again, and the result must equal the first one.
void checkSourceLink(const QString& input) {
    const std::optional<ZelvSourceAddRequest> r = parseZelvSourceAddLinkText(input);
    if (!r) return;
    fuzz::check(isAllowedHttpUrl(r->url), "the source address is http(s) with a host", r->url);
    fuzz::check(!r->name || (!r->name->isEmpty() && !r->name->contains(u'\n')), "a name is one line", input);
    // Counts line breaks, not lines: 2 allows a text of three lines. Kinds without a case of their
    // own keep this value.
    int lines = 2;
    switch (r->type) {
    case IptvSourceType::xtream:
        fuzz::check(r->username && !r->username->isEmpty() && r->password && !r->password->isEmpty(),
                    "an Xtream request has its user and password", input);
        fuzz::check(!r->alternateServerUrl || isAllowedHttpUrl(*r->alternateServerUrl),
                    "the alternate server is http(s)", input);
        // An alternate server earns one more break, so its address can take a line but cannot
        // bring in further ones.
        lines = r->alternateServerUrl ? 4 : 3;
        break;
    case IptvSourceType::stalker:
        fuzz::check(r->username && !r->username->isEmpty(), "a Stalker request has its MAC", input);
        lines = 3;
        break;
    case IptvSourceType::m3u:
        fuzz::check(!r->epgUrl || isAllowedHttpUrl(*r->epgUrl), "the guide is http(s)", input);
        lines = r->epgUrl ? 4 : 2;
        break;
    default:
        fuzz::check(!r->epgUrl, "only M3U keeps a guide", input);
        break;
    }
    const QString summary = r->confirmSummary();
    // Carriage returns count as well, so a "\r\n" inside a field uses up two of the allowed
    // breaks.
    fuzz::check(summary.count(u'\n') + summary.count(u'\r') <= lines, "the summary has its lines only",
                summary);
}

void checkPairLink(const QString& input) {
    const std::optional<ZelvPairRequest> r = parseZelvPairLink(QUrl(input.trimmed()));
    if (!r) return;
    fuzz::check(!r->host.isEmpty() && r->port >= 1 && r->port <= 65535, "host and port are usable", input);
    fuzz::check(!r->authSecret().isEmpty(), "a token or a PIN is there", input);
    fuzz::check(!r->pin || !r->pin->isEmpty(), "a PIN is never empty", input);
    // A missing PIN goes to the builders as an empty string and has to come back as missing, or
    // the comparison below fails.
    const QString pin = r->pin.value_or(QString());
    for (const QString& link : {buildZelvPairLink(r->host, pin, r->port, r->token),
                                buildZelvPairHttpsLink(r->host, pin, r->port, r->token)})
        fuzz::check(parseZelvPairLink(QUrl(link)) == r, "a built link reads back", link);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = fuzz::text(data, size);
    checkSourceLink(input);
    checkPairLink(input);
    (void)isExternalDeepLink(QUrl(input));
    return 0;
}
