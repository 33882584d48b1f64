// Local and packaged catalogues: which locations are packaged and which resource they name,
// the packaged demo catalogue read from the compiled-in resources, and local files read within
// the cap with their relative play URLs made absolute.

#include "../core/library_test_env.h"
#include "fake_catalog_client.h"
#include "library/sources/source_sync_theme.h"
#include "source_fixtures.h"

#include <QDir>
#include <QFile>

namespace zelv::test {
namespace {

// Gives each test a fresh provider wired to a fake client and an empty folder on disk. What the
// library reads shows up in the client's parsed lists, and what it does with the parser's answer
// shows up in the returned result.
class LocalCatalogs : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        // The fixture and the provider share this client, so a test can still change
        // client->result after the provider is built.
        o.customCatalogs = client;
        lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
        // Checked last on purpose of order: a fatal failure here skips the test body, but TearDown
        // still runs and needs lib to exist.
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        // The dispose task is run to its end before the provider is destroyed, and both happen
        // before the base fixture tears down what options() came from.
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    // Creates parent folders as needed, so "lib/catalog.json" makes lib first. The file is closed
    // when f goes out of scope, which flushes the bytes before the caller hands the path on.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a QString.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Turns the outcome into text that a table can compare. Only ZelvError is caught; another
    // exception type escapes and fails the test. Success gives "(no failure)", which tests also
    // use as an expected value.
    QString failureOfLocal(const QString& location) {
        try {
            runTask(lib->sync().parseLocalCatalog(location, std::nullopt, {}, QStringLiteral("c1")));
        } catch (const ZelvError& e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }

    std::shared_ptr<FakeCatalogClient> client = std::make_shared<FakeCatalogClient>();
    std::unique_ptr<LibraryProvider> lib;
    QTemporaryDir dir;
};

// Only "asset://" exactly is packaged, and only plain relative segments name a resource: a
// location can never reach outside the compiled-in assets.
TEST(AssetCatalogUrl, PackagedLocationsAndTheirResources) {
    struct Case {
        const char* location;
        bool packaged;
        std::optional<QString> resource;
    };
    const Case cases[] = {
        {"asset://demo/catalog.json", true, QStringLiteral(":/assets/demo/catalog.json")},
        {"asset://packs/x.json", true, QStringLiteral(":/assets/packs/x.json")},
        {"ASSET://demo/catalog.json", false, std::nullopt},
        {" asset://demo/catalog.json", false, std::nullopt},
        {"https://example.test/catalog.json", false, std::nullopt},
        {"asset://../secret.json", true, std::nullopt},
        {"asset://demo/../../etc/passwd", true, std::nullopt},
        {"asset:///etc/passwd", true, std::nullopt},
        {"asset://demo//catalog.json", true, std::nullopt},
        {"asset://demo/.hidden.json", true, std::nullopt},
        {"asset://demo/a%2e%2e.json", true, std::nullopt},
        {"asset://demo/catalog.json?x=1", true, std::nullopt},
    };
    for (const Case& c : cases) {
        const QString location = QString::fromUtf8(c.location);
        EXPECT_EQ(SourceSyncTheme::isAssetCatalogUrl(location), c.packaged) << c.location;
        EXPECT_EQ(SourceSyncTheme::assetCatalogResourcePath(location), c.resource) << c.location;
    }
}

TEST_F(LocalCatalogs, TheDemoCatalogueIsReadFromTheCompiledInResources) {
    CustomCatalogParseResult parsed = runTask(
        lib->sync().parseAssetCatalog(QStringLiteral("asset://demo/catalog.json"), QStringLiteral("1.2.0"),
                                      {}, QStringLiteral("demo-open-movies")));
    // Fatal on a mismatch, since the lines below index element 0.
    ASSERT_EQ(client->parsedTexts.size(), 1u);
    EXPECT_TRUE(client->parsedTexts[0].contains(u"Big Buck Bunny"));
    // The dash lies outside ASCII, so this would fail if the resource's UTF-8 bytes were decoded
    // as Latin-1.
    EXPECT_TRUE(client->parsedTexts[0].contains(QStringLiteral("Demo — open media")));
    EXPECT_EQ(client->parsedSourceIds[0], QStringLiteral("demo-open-movies"));
    EXPECT_TRUE(client->parsedBodies.empty()); // parsed on the loop, no packed plan
    // The fake's untouched result has no plan, so this shows that the asset path adds none itself.
    EXPECT_FALSE(parsed.vodPlan);
}

TEST_F(LocalCatalogs, PackagedLocationsThatNameNoResourceFail) {
    struct Case {
        const char* location;
        const char* message;
    };
    // The two rows fail at different steps. The first has a valid form but no such resource; the
    // second is refused for its ".." segment before a resource path exists.
    const Case cases[] = {
        {"asset://packs/x.json", "Packaged catalog not found: asset://packs/x.json"},
        {"asset://../profile/sources.json", "Not a packaged catalog: asset://../profile/sources.json"},
    };
    for (const Case& c : cases) {
        // Declared outside the try, so it stays empty when nothing is thrown and the comparison
        // below then fails.
        QString message;
        try {
            runTask(lib->sync().parseAssetCatalog(QString::fromUtf8(c.location), std::nullopt, {},
                                                  QStringLiteral("c1")));
        } catch (const ZelvError& e) {
            message = e.message();
        }
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
    EXPECT_TRUE(client->parsedTexts.empty());
}

TEST_F(LocalCatalogs, RelativePlayUrlsBecomeFilesInTheCatalogueFolder) {
    // The file's text only has to arrive unchanged; the entries come from client->result, which
    // the fake returns without reading the bytes.
    const QString path = writeFile(QStringLiteral("lib/catalog.json"), "{\"items\":[]}");
    const QString folder = QFileInfo(path).absolutePath();
    client->result.name = QStringLiteral("Home films");
    client->result.entries = {
        itemOf(QStringLiteral("a"), MediaOrigin::customCatalog, QStringLiteral("c1"),
               QStringLiteral("movies/a.mp4")),
        itemOf(QStringLiteral("b"), MediaOrigin::customCatalog, QStringLiteral("c1"),
               QStringLiteral("https://cdn.example.test/b.mp4")),
    };
    // The same play URL is held twice, in the entries and in the plan's rows, and both must be
    // rewritten. The fake hands out this very plan object, so the rewrite has to work on a copy.
    auto plan = std::make_shared<VodIngestPlan>();
    VodCatalogRow row;
    row.id = QStringLiteral("a");
    row.playUrl = QStringLiteral("movies/a.mp4");
    plan->rows.append(row);
    client->result.vodPlan = plan;

    CustomCatalogParseResult parsed = runTask(lib->sync().parseLocalCatalog(
        QStringLiteral("file://") + path, std::nullopt, {}, QStringLiteral("c1")));
    ASSERT_EQ(client->parsedBodies.size(), 1u);
    EXPECT_EQ(client->parsedBodies[0], QByteArray("{\"items\":[]}"));
    ASSERT_EQ(parsed.entries.size(), 2);
    EXPECT_EQ(parsed.entries[0].playUrl(), folder + QStringLiteral("/movies/a.mp4"));
    EXPECT_EQ(parsed.entries[1].playUrl(), QStringLiteral("https://cdn.example.test/b.mp4"));
    ASSERT_TRUE(parsed.vodPlan);
    EXPECT_EQ(parsed.vodPlan->rows[0].playUrl, folder + QStringLiteral("/movies/a.mp4"));
    EXPECT_EQ(plan->rows[0].playUrl, QStringLiteral("movies/a.mp4")); // the parser's plan is left alone
    EXPECT_EQ(parsed.name, QStringLiteral("Home films"));
}

TEST_F(LocalCatalogs, UnusableFilesFailBeforeAnythingIsParsed) {
    const QString empty = writeFile(QStringLiteral("empty.json"), {});
    // One byte over the cap of 16 set below, so the size is the reason for the refusal.
    const QString big = writeFile(QStringLiteral("big.json"), QByteArray(17, ' '));
    lib->sync().setLocalCatalogByteCap(16);
    struct Case {
        QString location;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("https://example.test/catalog.json"),
         QStringLiteral("Enter a valid catalog URL or local .json file path")},
        {dir.filePath(QStringLiteral("missing.json")),
         QStringLiteral("Catalog file not found: ") + dir.filePath(QStringLiteral("missing.json"))},
        {empty, QStringLiteral("Catalog file is empty")},
        {big, QStringLiteral("Catalog is too large")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOfLocal(c.location), c.message) << c.location.toStdString();
    // Holds after all four rows: neither the wrong scheme, the missing file, the empty one nor the
    // large one got as far as the client.
    EXPECT_TRUE(client->parsedBodies.empty());
}

TEST_F(LocalCatalogs, AQueryCatalogueWithoutTitlesNeedsAHostedUrl) {
    const QString path = writeFile(QStringLiteral("v2.json"), "{\"version\":2}");
    // The refusal rests on the parsed answer, version 2 with no entries, so this file does reach
    // the parser, unlike the unusable ones above.
    client->result.version = 2;
    EXPECT_EQ(failureOfLocal(path),
              QStringLiteral("Local catalogs must be a v1 bulk dump with an \"items\" array. Query API (v2) "
                             "needs a hosted URL."));
    // With titles the same document is usable from a file.
    client->result.entries = {itemOf(QStringLiteral("a"), MediaOrigin::customCatalog, QStringLiteral("c1"))};
    // The version is still 2 here, so the version alone is not what gets a local file refused.
    EXPECT_EQ(failureOfLocal(path), QStringLiteral("(no failure)"));
}

} // namespace
} // namespace zelv::test
