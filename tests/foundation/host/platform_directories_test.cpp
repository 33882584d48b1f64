/*
 * Checks that asking a PlatformDirectories provider for a folder creates it with owner-only
 * access, or throws PathError if that cannot be done. The portable provider keeps its folders
 * under one root and the standard one takes a separate root for each, and a single table of
 * requests drives both. An installed provider serves the whole process, so the test that installs
 * one removes it again. The remaining tests cover makeFilePrivate and the rules for ids that
 * become part of a file name.
 */
#include "foundation/files/file_id.h"
#include "foundation/files/private_files.h"
#include "foundation/host/platform_directories.h"
#include "foundation/host/portable_path_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Equal to mode 0700.
constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kAllBits =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
    QFileDevice::ExeOther;

QFileDevice::Permissions modeOf(const QString& path) {
    // Qt also reports flags for the current user, which repeat some of the others. Masking them
    // out lets the result be compared directly with an owner-only mode.
    return QFileInfo(path).permissions() & kAllBits;
}

using Request = std::function<QString(const PlatformDirectories&)>;
// The order matters: the portable test pairs these entries by index with its list of folder names.
const std::pair<const char*, Request> kRequests[] = {
    {"documents", [](const PlatformDirectories& p) { return p.documentsDirectory(); }},
    {"support", [](const PlatformDirectories& p) { return p.supportDirectory(); }},
    {"cache", [](const PlatformDirectories& p) { return p.cacheDirectory(); }},
    {"temporary", [](const PlatformDirectories& p) { return p.temporaryDirectory(); }},
};

} // namespace

TEST(PlatformDirectories, PortableFoldersAreCreatedPrivate) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Neither app nor data exists yet, so the first request has to create both, and both are
    // checked at the end.
    const QString root = tmp.path() + u"/app/data"_s;
    const PortablePathProvider provider(root);
    // Same order as kRequests. The temporary folder is the one whose name on disk, tmp, differs
    // from its label.
    const char16_t* expected[] = {u"documents", u"support", u"cache", u"tmp"};
    for (size_t i = 0; i < std::size(kRequests); ++i) {
        const QString path = kRequests[i].second(provider);
        EXPECT_EQ(path, root + QChar(u'/') + QString::fromUtf16(expected[i])) << kRequests[i].first;
        EXPECT_TRUE(QFileInfo(path).isDir()) << kRequests[i].first;
        EXPECT_EQ(modeOf(path), kOwnerOnly) << kRequests[i].first;
        // Asking again finds it.
        EXPECT_EQ(kRequests[i].second(provider), path);
    }
    EXPECT_EQ(modeOf(root), kOwnerOnly);
    EXPECT_EQ(modeOf(tmp.path() + u"/app"_s), kOwnerOnly);
}

TEST(PlatformDirectories, StandardFoldersAreCreatedPrivate) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString base = tmp.path();
    const StandardPlatformDirectories provider({
        .documents = base + u"/share/zelv"_s,
        .support = base + u"/share/zelv/support"_s,
        .cache = base + u"/cache/zelv"_s,
        .temporary = base + u"/tmp"_s,
    });
    for (const auto& [name, request] : kRequests) {
        const QString path = request(provider);
        EXPECT_TRUE(QFileInfo(path).isDir()) << name;
        EXPECT_EQ(modeOf(path), kOwnerOnly) << name;
    }
    // No request names this folder. It appears only as the parent of the documents folder and must
    // be just as private.
    EXPECT_EQ(modeOf(base + u"/share"_s), kOwnerOnly);
}

TEST(PlatformDirectories, ExistingFoldersAreMadePrivateButTheTemporaryOneIsNot) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString docs = tmp.path() + u"/docs"_s;
    const QString shared = tmp.path() + u"/shared-tmp"_s;
    for (const QString& folder : {docs, shared}) {
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                      QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
    }
    // The mode is read back from disk, so the last check compares with what the folder really had.
    const auto open = modeOf(shared);
    // Support and cache stay unset, as this test asks for neither.
    const StandardPlatformDirectories provider({.documents = docs, .temporary = shared});
    EXPECT_EQ(provider.documentsDirectory(), docs);
    EXPECT_EQ(modeOf(docs), kOwnerOnly);
    // A temporary folder may be in use by other programs, so an existing one is left as found. The
    // previous test shows that a missing one is still created private.
    EXPECT_EQ(provider.temporaryDirectory(), shared);
    EXPECT_EQ(modeOf(shared), open);
}

TEST(PlatformDirectories, FailuresCarryTheReason) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString blocker = tmp.path() + u"/data"_s;
    {
        // The inner block closes the file at once; all that matters is that a plain file now sits
        // at this path.
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A file where the data root should be: every request fails, nothing falls back.
    const PortablePathProvider portable(blocker);
    for (const auto& [name, request] : kRequests)
        EXPECT_THROW(request(portable), PathError) << name;
    // The loop above has already shown that this request throws, so only the wording of the
    // message is left to check.
    try {
        portable.cacheDirectory();
    } catch (const PathError& e) {
        EXPECT_TRUE(e.message().contains(u"not a folder"_s)) << e.message().toStdString();
    }

    // With no roots given there is no folder to create, and the request throws rather than
    // choosing a place of its own.
    const StandardPlatformDirectories empty(StandardPlatformDirectories::Roots{});
    EXPECT_THROW(empty.supportDirectory(), PathError);
    EXPECT_THROW(ensurePrivateDirectory(blocker), PathError);
    EXPECT_THROW(ensurePrivateDirectory(QString()), PathError);
}

TEST(PlatformDirectories, SystemRootsFollowTheApplicationData) {
    const auto roots = StandardPlatformDirectories::systemRoots();
    // The expected paths come from Qt's own lookup, so the test holds whatever the platform or
    // application name.
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    EXPECT_EQ(roots.documents, appData);
    EXPECT_EQ(roots.support, appData + u"/support"_s);
    EXPECT_EQ(roots.cache, QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    EXPECT_EQ(roots.temporary, QDir::tempPath());
}

TEST(PlatformDirectories, InstalledProviderServesTheProcess) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    PlatformDirectories::install(std::make_shared<PortablePathProvider>(tmp.path()));
    EXPECT_EQ(PlatformDirectories::current().supportDirectory(), tmp.path() + u"/support"_s);
    // Installing null brings back the standard provider, which also keeps later tests from using a
    // folder that is deleted when this one ends.
    PlatformDirectories::install(nullptr);
    EXPECT_NE(dynamic_cast<const StandardPlatformDirectories*>(&PlatformDirectories::current()), nullptr);
}

TEST(PrivateFiles, FilesBecomeOwnerOnly) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString file = tmp.path() + u"/secret.json"_s;
    {
        // The block closes the file before its permissions are changed.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(makeFilePrivate(file));
    // Equal to mode 0600: unlike a folder, a file gets no execute bit.
    EXPECT_EQ(modeOf(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A missing file is reported by the return value, whereas ensurePrivateDirectory throws on
    // failure.
    EXPECT_FALSE(makeFilePrivate(tmp.path() + u"/missing"_s));
}

TEST(FileId, OnlySafeIdsNameFiles) {
    // The longest id allowed. One more letter, 65 in all, is refused below.
    const QString max = QString(64, QChar(u'a'));
    // ASCII letters, digits, underscore and hyphen pass. A dot is refused even inside a name,
    // which rules out ".." and leaves the extension to the caller's suffix. The id with a null
    // character is built with an explicit length of 3, since the text would otherwise end at the
    // null.
    const struct {
        QString id;
        bool safe;
    } cases[] = {
        {u"default"_s, true}, {u"abc_DEF-09"_s, true},
        {max, true},          {max + u"a"_s, false},
        {QString(), false},   {u".."_s, false},
        {u"../etc"_s, false}, {u"a/b"_s, false},
        {u"a\\b"_s, false},   {u"a.b"_s, false},
        {u"a b"_s, false},    {u" abc"_s, false},
        {u"é"_s, false},      {QString::fromUtf16(u"a\u0000b", 3), false},
        {u"a\nb"_s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSafeFileId(c.id), c.safe) << c.id.toStdString();
        if (c.safe) {
            EXPECT_NO_THROW(requireSafeFileId(c.id));
        } else {
            EXPECT_THROW(requireSafeFileId(c.id), InvalidFileIdError) << c.id.toStdString();
            // The id is checked here as well, so a caller cannot get a path from a bad id by
            // skipping requireSafeFileId.
            EXPECT_THROW(safeChildPath(u"/base"_s, c.id, u".jpg"), InvalidFileIdError);
        }
    }
    EXPECT_EQ(safeChildPath(u"/base"_s, u"p-1", u".jpg"), u"/base/p-1.jpg"_s);
    try {
        // The 200 letters test the bound on the message and the line break tests the quoting. The
        // whole message, not just the quoted part, must stay under 120 characters.
        requireSafeFileId(QString(QString(200, QChar(u'x')) + u"\n"_s));
        FAIL();
    } catch (const InvalidFileIdError& e) {
        // The refused text is quoted, bounded and printable.
        EXPECT_LT(e.message().size(), 120);
        EXPECT_FALSE(e.message().contains(QChar(u'\n')));
    }
}
