// The folder remote: compare-and-swap by fingerprint, listing, probes, and two processes
// writing one document through it at once.

#include "services/profile_sync/local_folder_remote.h"

#include "support/child_test.h"
#include "support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Environment variables carry the folder and the tag to the writer children, which run as separate
// processes and share no memory with the test that starts them.
const char* const kFolderVariable = "ZELV_TEST_FOLDER_REMOTE";
const char* const kTagVariable = "ZELV_TEST_FOLDER_TAG";
constexpr int kWrites = 200;
// In a fresh temporary folder neither "zelv" nor "profiles" exists, so the first write has to
// create both.
const QString kDoc = u"zelv/profiles/p.json"_s;

TEST(LocalFolderRemote, CompareAndSwapByFingerprint) {
    QTemporaryDir dir;
    LocalFolderRemote remote(dir.path());
    // A missing document reads as no text; it is not an error.
    EXPECT_EQ(runTask(remote.readWithRevision(kDoc)).text, std::nullopt);
    // No revision: only while there is no document.
    EXPECT_TRUE(runTask(remote.writeIfUnchanged(kDoc, u"abc"_s, std::nullopt)));
    // The document exists by now, so expecting none is a lost race: the call returns false and
    // "abc" stays, as the read below confirms.
    EXPECT_FALSE(runTask(remote.writeIfUnchanged(kDoc, u"x"_s, std::nullopt)));
    const RemoteRead read = runTask(remote.readWithRevision(kDoc));
    EXPECT_EQ(read.text, u"abc"_s);
    // Pinned as a literal, so a change in how the fingerprint is made from the text fails here.
    EXPECT_EQ(read.revision, u"3-e71fa2190541574b"_s);
    // The refused write must leave the document alone; otherwise read.revision would no longer
    // match on the next line.
    EXPECT_FALSE(runTask(remote.writeIfUnchanged(kDoc, u"y"_s, u"3-0"_s)));
    EXPECT_TRUE(runTask(remote.writeIfUnchanged(kDoc, u"é"_s, read.revision)));
    EXPECT_EQ(runTask(remote.read(kDoc)), u"é"_s);
    // No temporary file is left beside the document.
    const QStringList names = runTask(remote.list(u"zelv/profiles"_s));
    for (const QString& n : names)
        EXPECT_FALSE(n.endsWith(u".tmp"_s)) << n.toStdString();
    EXPECT_TRUE(names.contains(u"p.json"_s));
    EXPECT_TRUE(runTask(remote.list(u"zelv/missing"_s)).isEmpty());
    // The path steps into zelv and then up twice, which ends one level above the remote's folder.
    EXPECT_THROW(remote.resolve(u"zelv/../../etc"_s), SyncRemoteException);
}

TEST(LocalFolderRemote, Probes) {
    QTemporaryDir dir;
    try {
        runTask(LocalFolderRemote(dir.path() + u"/nope"_s).probe(true));
        FAIL();
    } catch (const SyncRemoteException& e) {
        EXPECT_EQ(e.message(), u"Folder not found: "_s + dir.path() + u"/nope"_s);
    }
    runTask(LocalFolderRemote(dir.path()).probe(true));
    // The write probe has to remove its own test file.
    EXPECT_FALSE(QFile::exists(dir.path() + u"/.zelv-write-test"_s));
    // Permission bits don't stop root, so the probes below could not fail as expected. The checks
    // above have already run by then.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const QString ro = dir.path() + u"/ro"_s;
    QDir().mkpath(ro);
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner);
    runTask(LocalFolderRemote(ro).probe(false));
    try {
        runTask(LocalFolderRemote(ro).probe(true));
        FAIL();
    } catch (const SyncRemoteException& e) {
        EXPECT_TRUE(e.message().startsWith(u"Folder is not writable: "_s)) << e.message().toStdString();
    }
    // Write permission is given back so that the temporary folder can be removed at the end.
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Neither writable nor listable: the read's own error is named.
    const QString closed = dir.path() + u"/closed"_s;
    QDir().mkpath(closed);
    // Execute permission alone lets a process enter the folder but not list it.
    QFile::setPermissions(closed, QFile::ExeOwner);
    try {
        runTask(LocalFolderRemote(closed).probe(false));
        FAIL();
    } catch (const SyncRemoteException& e) {
        EXPECT_EQ(e.message(), u"Folder is not readable: Permission denied"_s);
    }
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// One writer: appends its tag to the document's list 200 times, each by read, change and
// compare-and-swap, retrying a lost race.
TEST(LocalFolderRemoteWriterChild, AppendsItsTag) {
    // The child is an ordinary test in the same binary, so a normal run meets it too, without a
    // folder or a tag.
    if (!isChildTestRun()) GTEST_SKIP() << "started by LocalFolderRemote.TwoProcessesLoseNothing only";
    LocalFolderRemote remote(qEnvironmentVariable(kFolderVariable));
    const QString tag = qEnvironmentVariable(kTagVariable);
    for (int i = 0; i < kWrites; ++i) {
        for (;;) {
            const RemoteRead read = runTask(remote.readWithRevision(kDoc));
            // The first tag stands alone, later ones follow a comma: "a", then "a,b". If both
            // children find no document, both expect none and one of them has to read again.
            const QString next = read.text ? *read.text + u',' + tag : tag;
            if (runTask(remote.writeIfUnchanged(kDoc, next, read.revision))) break;
        }
    }
}

TEST(LocalFolderRemote, TwoProcessesLoseNothing) {
    QTemporaryDir dir;
    QProcessEnvironment a = QProcessEnvironment::systemEnvironment();
    a.insert(QString::fromLatin1(kFolderVariable), dir.path());
    // Copied after the folder is set and before the tag, so both children share the folder and
    // differ in their tag.
    QProcessEnvironment b = a;
    a.insert(QString::fromLatin1(kTagVariable), u"a"_s);
    b.insert(QString::fromLatin1(kTagVariable), u"b"_s);
    // Both children are created before either is waited for, which gives their writes the chance
    // to overlap.
    ChildTest first(u"LocalFolderRemoteWriterChild.AppendsItsTag"_s, a);
    ChildTest second(u"LocalFolderRemoteWriterChild.AppendsItsTag"_s, b);
    ASSERT_EQ(first.finish(), 0) << first.outputText().toStdString();
    ASSERT_EQ(second.finish(), 0) << second.outputText().toStdString();
    const QStringList tags =
        runTask(LocalFolderRemote(dir.path()).read(kDoc)).value_or(QString()).split(u',');
    // An overwritten append would leave fewer than 200 of one tag. A missing document becomes an
    // empty string and counts zero of both.
    EXPECT_EQ(tags.count(u"a"_s), kWrites);
    EXPECT_EQ(tags.count(u"b"_s), kWrites);
}

} // namespace
} // namespace zelv::test
