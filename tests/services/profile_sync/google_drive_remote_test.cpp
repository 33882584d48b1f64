// The Google Drive remote and its sign-in parts against fakes of Drive and Google's token
// endpoint on 127.0.0.1: folders made on the way, one file per path, the oldest of two folders
// of one name, escaped names, compare-and-swap, one renewal after a 401, and PKCE and token
// answers.

#include "services/profile_sync/google_drive_remote.h"

#include "services/profile_sync/google_pkce.h"
#include "services/profile_sync/profile_sync_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_google_drive.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QUrlQuery>

#include <future>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// The Drive remote, the sign-in and the token parsing run against a local fake whose addresses the
// fixture installs as process-wide settings. Each fixture test starts with one code exchange, and
// its tokens go to the remotes made by the helper, which therefore share an account and its files.
// Tests make a second remote to play another device or to look a file up afresh. The sign-in test
// catches the consent address meant for the browser and sends the redirect from a second thread
// while the test's own thread turns the event loop.
const QString kDoc = u"zelv/profiles/p.json"_s;

// GoogleTest builds a new fixture object for each test, so the fake Drive starts empty and its
// counters at zero, apart from the exchange made in SetUp.
class GoogleDriveRemoteTest : public ::testing::Test {
protected:
    // The fake is a member and already has its addresses here. They must be installed before the
    // exchange below, which would otherwise go to the default endpoints.
    void SetUp() override {
        ProfileSyncServiceSettings s;
        s.driveApiBase = QUrl(drive.apiBase());
        s.tokenEndpoint = QUrl(drive.tokenEndpoint());
        s.authorizeEndpoint = QUrl(drive.authorizeEndpoint());
        s.googleClientId = u"client-1"_s;
        s.googleClientSecret = u"secret-1"_s;
        ProfileSyncServiceSettings::install(s);
        // A signed-in account: the code exchange gives the first tokens.
        drive.expectCode("code-1");
        GoogleDriveAuth auth;
        // No consent request comes first, so the verifier is just a fresh random string and the
        // redirect address only a parameter. This exchange is the one that the sign-in test counts
        // at its end.
        tokens = runTask(auth.exchangeAuthorizationCode(
            u"client-1"_s, u"code-1"_s, GooglePkce::randomUrlSafe(64), u"http://127.0.0.1:1/"_s));
        auth.close();
    }
    // The settings outlive the fixture. Without this, later tests in the same process would be
    // pointed at a fake that is gone.
    void TearDown() override { ProfileSyncServiceSettings::restoreDefaults(); }

    // Each call gives a new remote that starts from the same tokens. A renewal inside one remote
    // does not change the fixture's copy, so tests can compare against the first tokens.
    std::unique_ptr<GoogleDriveRemote> remote(GoogleDriveRemote::TokenListener listener = {}) {
        return std::make_unique<GoogleDriveRemote>(
            GoogleDriveRemote::Tokens{.accessToken = tokens.accessToken, .refreshToken = tokens.refreshToken},
            u"client-1"_s, u"secret-1"_s, std::move(listener));
    }

    // The same id and secret as in SetUp and in the helper above; the three places have to agree.
    FakeGoogleDrive drive{"client-1", "secret-1"};
    GoogleOAuthTokens tokens;
};

TEST_F(GoogleDriveRemoteTest, APathBecomesFoldersAndOneFileThatLaterWritesPatch) {
    auto r = remote();
    // Before the first write neither the file nor its folders exist. Reading gives no text and
    // listing gives an empty list; neither throws.
    EXPECT_EQ(runTask(r->readWithRevision(kDoc)).text, std::nullopt);
    EXPECT_TRUE(runTask(r->list(u"zelv/profiles"_s)).isEmpty());
    runTask(r->write(kDoc, u"{\"a\":1}"_s));
    const std::optional<FakeGoogleDrive::File> file = drive.at("zelv/profiles/p.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->content, "{\"a\":1}");
    EXPECT_TRUE(drive.at("zelv")->folder);
    EXPECT_EQ(drive.at("zelv")->parent, "root");
    EXPECT_EQ(drive.count("POST", "/upload/drive/v3/files"), 1);
    runTask(r->write(kDoc, u"{\"a\":2}"_s));
    // Drive allows several files of one name in a folder, so a second upload by POST would leave a
    // duplicate. The count stays at 1 and the new content goes to the existing file as a PATCH.
    EXPECT_EQ(drive.count("POST", "/upload/drive/v3/files"), 1);
    EXPECT_EQ(drive.count("PATCH", "/upload/drive/v3/files/"), 1);
    EXPECT_EQ(drive.at("zelv/profiles/p.json")->content, "{\"a\":2}");

    // Another remote finds the same file; its revision is the content's MD5.
    auto other = remote();
    const RemoteRead read = runTask(other->readWithRevision(kDoc));
    EXPECT_EQ(read.text, u"{\"a\":2}"_s);
    // An MD5 is 16 bytes, hence 32 characters in hex.
    EXPECT_EQ(read.revision->size(), 32);
    EXPECT_EQ(runTask(other->list(u"zelv/profiles"_s)), QStringList{u"p.json"_s});
    EXPECT_EQ(runTask(other->list(u"zelv"_s)), QStringList{}); // folders are left out
}

// While the file keeps the validator a read gave, only its metadata is asked for; another
// device's write brings the new text.
TEST_F(GoogleDriveRemoteTest, AReadOfAnUnchangedDocumentFetchesNoContent) {
    auto r = remote();
    runTask(r->write(kDoc, u"{\"a\":1}"_s));
    const RemoteRead first = runTask(r->readWithRevision(kDoc));
    ASSERT_TRUE(first.validator);
    // The count is taken after the first read, so the difference below covers the conditional read
    // alone.
    const size_t before = drive.requests().size();
    const RemoteRead same = runTask(r->readIfChanged(kDoc, *first.validator));
    EXPECT_TRUE(same.unchanged);
    EXPECT_EQ(same.text, std::nullopt);
    EXPECT_EQ(drive.requests().size(), before + 1); // the metadata alone
    auto other = remote();
    runTask(other->write(kDoc, u"{\"a\":2}"_s));
    // The old validator is sent again, now after the other remote's write. The answer carries the
    // text and a new validator in one go, so no second read is needed.
    const RemoteRead changed = runTask(r->readIfChanged(kDoc, *first.validator));
    EXPECT_FALSE(changed.unchanged);
    EXPECT_EQ(changed.text, u"{\"a\":2}"_s);
    ASSERT_TRUE(changed.validator);
    EXPECT_NE(*changed.validator, *first.validator);
}

TEST_F(GoogleDriveRemoteTest, OfTwoFoldersOfOneNameTheOlderHoldsTheDocument) {
    const std::string zelv = drive.add({.name = "zelv", .parent = "root", .folder = true});
    // Drive lets two folders share a name and a parent. The newer one is added first, so picking
    // by order of creation in the fake would fail: 2024-11-30 has to win over 2025-03-02.
    const std::string newer = drive.add(
        {.name = "profiles", .parent = zelv, .folder = true, .createdTime = "2025-03-02T10:00:00.000Z"});
    const std::string older = drive.add(
        {.name = "profiles", .parent = zelv, .folder = true, .createdTime = "2024-11-30T10:00:00.000Z"});
    auto r = remote();
    runTask(r->write(kDoc, u"{}"_s));
    // This stops the test on an empty list, because front() on the next line needs an element.
    ASSERT_EQ(drive.children(older).size(), 1u);
    EXPECT_EQ(drive.children(older).front().name, "p.json");
    EXPECT_TRUE(drive.children(newer).empty());
}

TEST_F(GoogleDriveRemoteTest, NamesAreEscapedInQueries) {
    // Drive queries put names in single quotes. The quote gains a backslash and a backslash is
    // doubled, so a name can neither end the string early nor change what follows it.
    EXPECT_EQ(GoogleDriveRemote::escapeQueryName(u"it's a \\ name"_s), u"it\\'s a \\\\ name"_s);
    runTask(remote()->write(u"zelv/it's \\ odd.json"_s, u"{}"_s));
    // Another remote looks the file up by its name.
    EXPECT_EQ(runTask(remote()->read(u"zelv/it's \\ odd.json"_s)), u"{}"_s);
    bool seen = false;
    for (const FakeGoogleDrive::Seen& s : drive.requests())
        seen = seen || s.query.find("name='it\\'s \\\\ odd.json'") != std::string::npos;
    EXPECT_TRUE(seen);
    // The escapes belong to the query only: the file itself is stored under its plain name.
    EXPECT_TRUE(drive.at("zelv/it's \\ odd.json"));
}

TEST_F(GoogleDriveRemoteTest, CompareAndSwapOnRevisions) {
    auto r = remote();
    // No revision means that the file is expected not to exist. The first such write creates it,
    // and the same call on the next line is refused because it now does.
    EXPECT_TRUE(runTask(r->writeIfUnchanged(kDoc, u"{\"n\":1}"_s, std::nullopt)));
    EXPECT_FALSE(runTask(r->writeIfUnchanged(kDoc, u"{\"n\":2}"_s, std::nullopt)));
    const RemoteRead now = runTask(r->readWithRevision(kDoc));
    // A revision that does not match is refused, while the one just read is accepted. Each write
    // has its own number, so the final 4 shows that the refused 2 and 3 left nothing behind.
    EXPECT_FALSE(runTask(r->writeIfUnchanged(kDoc, u"{\"n\":3}"_s, u"stale"_s)));
    EXPECT_TRUE(runTask(r->writeIfUnchanged(kDoc, u"{\"n\":4}"_s, now.revision)));
    EXPECT_EQ(drive.at("zelv/profiles/p.json")->content, "{\"n\":4}");
}

TEST_F(GoogleDriveRemoteTest, A401BringsExactlyOneRenewalWhoseTokensReachTheListener) {
    std::vector<GoogleOAuthTokens> heard;
    auto r = remote([&](const GoogleOAuthTokens& t) { heard.push_back(t); });
    runTask(r->write(kDoc, u"{}"_s));
    drive.expireAccessToken();
    // The caller sees only the text: the 401, the renewal and the repeated request all happen
    // inside the read.
    EXPECT_EQ(runTask(r->read(kDoc)), u"{}"_s);
    EXPECT_EQ(drive.refreshes(), 1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].accessToken, tokens.accessToken);
    // The answer held no refresh token: the old one stays.
    EXPECT_EQ(heard[0].refreshToken, tokens.refreshToken);
    // A token that keeps failing: one renewal per request, then the probe's own message.
    auto stuck = std::make_unique<GoogleDriveRemote>(
        GoogleDriveRemote::Tokens{.accessToken = u"wrong"_s, .refreshToken = u"not-the-refresh-token"_s},
        u"client-1"_s, u"secret-1"_s);
    // Both tokens are wrong here, so the 401 leads to a renewal that the token endpoint refuses
    // with 400. That status is the one in the message, not the 401.
    try {
        runTask(stuck->probe(true));
        ADD_FAILURE() << "a rejected refresh passed";
    } catch (const SyncRemoteException& e) {
        EXPECT_TRUE(e.message().startsWith(u"Google token refresh failed (400)"_s))
            << e.message().toStdString();
    }
}

TEST_F(GoogleDriveRemoteTest, NoTokensMeansAnExpiredSessionBeforeAnyRequest) {
    // Taken after SetUp, whose exchange already talked to the fake, so only requests made by the
    // probe would change the count.
    const int before = int(drive.requests().size());
    GoogleDriveRemote r(GoogleDriveRemote::Tokens{}, u"client-1"_s, u"secret-1"_s);
    try {
        runTask(r.probe(true));
        ADD_FAILURE() << "no tokens passed";
    } catch (const SyncRemoteException& e) {
        EXPECT_EQ(e.message(), u"Google Drive session expired. Sign in again."_s);
    }
    EXPECT_EQ(int(drive.requests().size()), before);
}

// Takes the addresses handed to the system browser.
class ConsentCatcher : public QObject {
    Q_OBJECT
public:
    // Qt hands http addresses to the slot by its name, so "open" must match a slot known to the
    // meta-object system. The handler is process-wide, and the fake's authorize address has to be
    // http for it to apply.
    ConsentCatcher() { QDesktopServices::setUrlHandler(u"http"_s, this, "open"); }
    // Qt keeps a pointer to this object, so the handler has to go before the object does.
    ~ConsentCatcher() override { QDesktopServices::unsetUrlHandler(u"http"_s); }
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

// Turns the event loop in slices of about 10 ms until the condition holds or 20 s have passed.
// Running out of time is not reported, so callers check the result themselves.
void turnUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The browser's request to the redirect with these parameters: status and page.
std::pair<int, std::string> redirect(const QUrl& consent, const QString& query) {
    // The address to call back is taken from the consent request itself, decoded, just as a
    // browser would receive it from Google.
    const QUrl back(QUrlQuery(consent).queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
    // The blocking request runs on another thread so that this one can keep processing events
    // meanwhile. A connection that gives no answer becomes status -1.
    std::future<std::pair<int, std::string>> answer = std::async(std::launch::async, [back, query] {
        httplib::Client client(back.host().toStdString(), back.port());
        const httplib::Result r = client.Get(QString(u"/?"_s + query).toStdString());
        return r ? std::make_pair(r->status, r->body) : std::make_pair(-1, std::string());
    });
    turnUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return answer.get();
}

TEST_F(GoogleDriveRemoteTest, SignInWaitsPastAForeignStateAndEndsOnAnErrorOrACancel) {
    ConsentCatcher browser;
    GoogleDriveAuth auth;
    // A QCoro task starts when it is called, so the sign-in is already under way while the test
    // turns the loop for the browser's address.
    QCoro::Task<GoogleOAuthTokens> denied = auth.signInWithLoopbackPkce({});
    turnUntil([&] { return !browser.urls.isEmpty(); });
    ASSERT_EQ(browser.urls.size(), 1);
    const QUrl consent = browser.urls.last();
    const QString state = QUrlQuery(consent).queryItemValue(u"state"_s, QUrl::FullyDecoded);
    // With a foreign state neither an error nor a code may end the sign-in. That it still waits
    // shows in the next redirect, which carries the right state and gets 200.
    EXPECT_EQ(redirect(consent, u"error=access_denied&state=other"_s).first, 400);
    EXPECT_EQ(redirect(consent, u"code=c&state=other"_s).first, 400);
    const auto page = redirect(consent, u"error=access_denied&state="_s + state);
    EXPECT_EQ(page.first, 200);
    EXPECT_NE(page.second.find("<title>Sign-in failed</title>"), std::string::npos);
    EXPECT_NE(page.second.find("Google returned an error: access_denied"), std::string::npos);
    try {
        runTask(std::move(denied));
        ADD_FAILURE() << "a denied sign-in passed";
    } catch (const GoogleAuthError& e) {
        EXPECT_EQ(e.message(), u"Google sign-in failed: access_denied"_s);
    }
    // The listener is gone with the sign-in.
    EXPECT_EQ(redirect(consent, u"code=c&state="_s + state).first, -1);

    bool cancelled = false;
    QCoro::Task<GoogleOAuthTokens> waiting = auth.signInWithLoopbackPkce([&] { return cancelled; });
    // Waits for the second consent address, so the sign-in is under way before the flag changes.
    // The callback reads the flag by reference and sees the new value.
    turnUntil([&] { return browser.urls.size() == 2; });
    cancelled = true;
    try {
        runTask(std::move(waiting));
        ADD_FAILURE() << "a cancelled sign-in passed";
    } catch (const GoogleAuthError& e) {
        EXPECT_EQ(e.message(), u"Google sign-in cancelled"_s);
    }
    // Neither the denied nor the cancelled attempt went on to exchange a code.
    EXPECT_EQ(drive.exchanges(), 1); // the fixture's own
}

TEST(GooglePkceTest, LengthsAlphabetAndTheStandardsVector) {
    // These are the unreserved characters RFC 7636 allows in a verifier, which must be 43 to 128
    // long; 64 lies inside that range.
    const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"_s;
    for (int i = 0; i < 20; ++i) {
        const GooglePkce pair = GooglePkce::generate();
        EXPECT_EQ(pair.verifier.size(), 64);
        // A SHA-256 digest is 32 bytes, 256 bits. At 6 bits a character, base64url needs 43
        // characters, and the padding sign is left off.
        EXPECT_EQ(pair.challenge.size(), 43);
        EXPECT_FALSE(pair.challenge.contains(u'='));
        for (QChar c : QString(pair.verifier + GooglePkce::randomUrlSafe(32)))
            EXPECT_TRUE(alphabet.contains(c)) << int(c.unicode());
    }
    // The argument counts characters, not bytes: 32 random bytes in base64url would come out as 43
    // characters.
    EXPECT_EQ(GooglePkce::randomUrlSafe(32).size(), 32);
    // RFC 7636, appendix B.
    EXPECT_EQ(GooglePkce::challengeS256(u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s),
              u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);
}

TEST(GoogleTokenAnswers, ParsedWithTheirDefaultsAndFailures) {
    const DateTime now = DateTime::utc(2025, 1, 1);
    const GoogleOAuthTokens hour = GoogleDriveAuth::parseTokens(R"({"access_token":"a"})", false, now);
    // Without expires_in the token is taken to last an hour. In microseconds that is
    // 3,600,000,000, more than a 32-bit int holds, hence the wide type.
    EXPECT_EQ(hour.expiresAt.micros() - now.micros(), int64_t(3600) * 1000000);
    EXPECT_EQ(hour.refreshToken, QString());
    struct Bad {
        const char* body;
        bool requireRefresh;
        const char* message;
    };
    // The last body is the one accepted above; only the demand for a refresh token turns it into a
    // failure.
    for (const Bad& b :
         {Bad{"not json", false, "Google token response was not JSON"},
          Bad{R"({"refresh_token":"r"})", false, "Google token response had no access_token"},
          Bad{R"({"access_token":"a"})", true, "Google token response had no refresh_token"}}) {
        try {
            GoogleDriveAuth::parseTokens(b.body, b.requireRefresh, now);
            ADD_FAILURE() << b.body;
        } catch (const GoogleAuthError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(b.message));
        }
    }
}

} // namespace
} // namespace zelv::test

#include "google_drive_remote_test.moc"
