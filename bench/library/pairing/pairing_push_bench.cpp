// The phone's push of 500 sources with their passwords to a pairing server on loopback, over
// the pinned TLS the program uses: the pairing client's whole push (document text, request,
// the server's merge and answer) beside a plain libcurl POST of the same body to the same
// server, pinned the same way, in the same rounds (limit: 1.3 times). The loop that runs the
// client and the server stays within a frame under the 5 ms loop probe while the push runs.

#include "base/json.h"
#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_library_open.h"
#include "bench_loop_probe.h"
#include "foundation/async/worker.h"
#include "foundation/network/curl_http_client.h"
#include "library/pairing/source_pairing_server.h"
#include "library/profiles/profile_provider.h"
#include "services/deep_links/zelv_pair_link.h"
#include "services/pairing/device_pairing_client.h"
#include "storage/stores/sources_export_text.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QTcpServer>

#include <cstdio>
#include <stdexcept>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kSources = 500;
constexpr int kRuns = 15;

// Stands in for the profile store the pairing server's constructor takes. The active id is fixed,
// the list is empty and both coroutines finish without suspending, so no profile work enters the
// timings.
class BenchProfiles final : public ProfileProvider {
public:
    QCoro::Task<> bootstrap() override { co_return; }
    QString activeProfileId() const override { return QStringLiteral("bench"); }
    QList<Profile> profiles() const override { return {}; }
    QCoro::Task<> syncNow() override { co_return; }
};

// Ids, names and dates depend only on the index, so each call gives the same list. Source 7, for
// example, is src-7 on port 20007, and the last, src-499, is on port 20499, within the port range.
QList<IptvSource> sources() {
    QList<IptvSource> out;
    const DateTime at = DateTime::utc(2026, 1, 2, 3, 4, 5);
    for (int i = 0; i < kSources; ++i) {
        IptvSource::Fields f;
        f.id = QStringLiteral("src-%1").arg(i);
        f.name = QStringLiteral("Provider %1").arg(i);
        f.type = IptvSourceType::xtream;
        f.createdAt = at;
        f.serverUrl = QStringLiteral("http://127.0.0.1:%1").arg(20000 + i);
        f.username = QStringLiteral("user%1").arg(i);
        f.password = QStringLiteral("secret-%1-pw").arg(i);
        out.append(IptvSource(std::move(f)));
    }
    return out;
}

// Listening on port 0 lets the system choose a port. The probe closes as it leaves scope, which
// frees the number for the pairing server to bind.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// libcurl may deliver a reply in several pieces, so each is appended. Returning anything but the
// full byte count would make libcurl abort the transfer.
size_t keep(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One blocking POST with libcurl alone: TLS pinned to the server's key, the body as it stands.
long plainPost(const std::string& url, const std::string& pin, const QByteArray& body) {
    CURL* e = curl_easy_init();
    std::string reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps this pointer and does not copy the bytes, so the body must stay alive until
    // the transfer returns.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    // The pin is still checked with the certificate chain and host name checks off, so the key
    // alone identifies the server.
    curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, pin.c_str());
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply);
    const CURLcode rc = curl_easy_perform(e);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(e);
    // Thrown only after the header list and the handle are released, so a failed transfer leaks
    // neither.
    if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
    return status;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    LibraryBenchEnv env(false);
    auto tv = openBenchLibrary(env, {});
    BenchProfiles profiles;
    SourcePairingServerOptions o;
    o.lanAddress = [] { return std::optional<LanAddress>(LanAddress::loopback()); };
    o.firstPort = freePort();
    o.certificateFile = env.path() + QStringLiteral("/pairing.pem");
    SourcePairingServer server(*tv, profiles, o);
    runOnLoop(server.start());
    const ZelvPairRequest link = *parseZelvPairLink(QUrl(*server.appPairUri()));

    const SourcesExportDocument document(1, DateTime::utc(2026, 1, 1), SourcesSecretsMode::plaintext,
                                         sources(), std::nullopt);
    // The body the client sends, for the plain POST.
    const QByteArray documentJson = encodeSourcesExport(document).toUtf8();
    // The document is already JSON, so it goes in raw; written as a value it would become a quoted
    // string. The body is built once, before the rounds, so the plain POST's time holds no
    // encoding.
    JsonWriter w;
    w.beginObject().key("token").value(link.authSecret()).key("mode").value("merge");
    w.key("document").raw(std::string_view(documentJson.constData(), size_t(documentJson.size())));
    w.endObject();
    const QByteArray body = w.toByteArray();
    const std::string url =
        QStringLiteral("https://127.0.0.1:%1/api/import").arg(server.port()).toStdString();
    // The link carries the digest in the URL alphabet of Base64, while libcurl expects the
    // standard one after its prefix. Decoding and encoding again turns "-" into "+" and "_" into
    // "/".
    const QByteArray digest =
        QByteArray::fromBase64(link.fingerprint->toLatin1(), QByteArray::Base64UrlEncoding);
    const std::string pin = "sha256//" + digest.toBase64().toStdString();
    std::printf("pairing push: %d Xtream sources with passwords, %lld bytes, merge, pinned TLS on loopback\n",
                kSources, static_cast<long long>(body.size()));

    Runs push, plain;
    LatenessRuns late;
    int count = 0;
    for (int i = 0; i < kRuns; ++i) {
        {
            // Made anew each round and before the clock starts, so construction is not timed.
            DevicePairingClient client(link, std::make_shared<CurlHttpClient>());
            LoopProbe probe;
            const auto start = std::chrono::steady_clock::now();
            count = runOnLoop(client.pushSources(document, SourcesImportMode::merge, false, std::nullopt,
                                                 std::nullopt))
                        .count;
            push.values.push_back(msSince(start));
            probe.stop();
            late.add(probe.lateness());
        }
        {
            // The blocking POST has to run on a worker: the server answers from this thread's
            // loop, and a call made here would wait for a reply that the loop could never send.
            // The captured references stay valid because runOnLoop returns only after the task
            // ends.
            const auto start = std::chrono::steady_clock::now();
            const long status =
                runOnLoop(runOnWorkerThread<long>([&url, &pin, &body] { return plainPost(url, pin, body); }));
            plain.values.push_back(msSince(start));
            if (status != 200) {
                std::printf("  the plain POST answered %ld\n", status);
                return 1;
            }
        }
    }
    std::printf("  the television holds %d sources after each push\n", count);
    printBeside("pairing client push, whole (text, pinned TLS, server merge)", push,
                "plain libcurl POST of the same body", plain, 1.3);
    printLateness("during the push", late);
    // The server holds a reference to the library, so it stops before the library is disposed of.
    // libcurl's global state goes last, after every transfer.
    server.stop();
    runOnLoop(tv->dispose());
    curl_global_cleanup();
    return 0;
}
