/*
 * Runs ensurePrivateDirectory on real folders in a temporary directory and compares their mode
 * bits with what each case expects. Starting modes are set with an explicit chmod, so the process
 * umask has no say in them. Ownership by another user is tried in two ways: by passing a different
 * expected user id, which needs no privileges, and by a real chown, which runs only as root.
 */
#include "foundation/files/private_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

int modeOf(const QString& path) {
    struct stat st {};
    // lstat describes a link itself, not what it points to, so the link test below asks for the
    // mode of the target's path.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // The mask drops the file type but keeps the sticky bit, so 01777 can be told from 0777.
    return int(st.st_mode & 07777);
}

void makeFolder(const QString& path, int mode) {
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

TEST(PrivateFolders, NewAndExistingFoldersOfOursEndPrivate) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    struct Case {
        const char* name;
        QString folder;
        int before; // -1: missing
        int after;
    };
    // Group and other access is taken away but owner access is never added: 0755 ends as 0700,
    // while 0500 stays 0500. A sticky folder stays shared.
    const Case cases[] = {
        {"missing, with a missing parent", root + u"/new/deeper"_s, -1, 0700},
        {"ours at 0755", root + u"/open"_s, 0755, 0700},
        {"ours at 0777", root + u"/wide"_s, 0777, 0700},
        {"ours at 0700", root + u"/closed"_s, 0700, 0700},
        {"ours and read-only to us", root + u"/readonly"_s, 0500, 0500},
        {"shared with the sticky bit", root + u"/shared"_s, 01777, 01777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before >= 0) makeFolder(c.folder, c.before);
        ensurePrivateDirectory(c.folder);
        EXPECT_EQ(modeOf(c.folder), c.after);
    }
    // The parent created on the way must be private too, not just the requested leaf.
    EXPECT_EQ(modeOf(root + u"/new"_s), 0700);
}

TEST(PrivateFolders, ALinkIsLeftAsItIsAndAnotherUsersFolderIsRefused) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString target = tmp.path() + u"/target"_s;
    makeFolder(target, 0755);
    const QString link = tmp.path() + u"/link"_s;
    ASSERT_TRUE(QFile::link(target, link));
    // The user's own arrangement: used, not re-permissioned.
    ensurePrivateDirectory(link);
    EXPECT_EQ(modeOf(target), 0755);

    // As seen by another user, the folder (or the one a link leads to) belongs to someone else.
    const uint other = uint(::geteuid()) + 1;
    for (const QString& folder : {target, link}) {
        SCOPED_TRACE(folder.toStdString());
        try {
            ensurePrivateDirectory(folder, other);
            ADD_FAILURE() << "accepted";
        } catch (const PathError& e) {
            EXPECT_EQ(e.message(), u"Refusing folder "_s + folder + u": owned by another user"_s);
        }
        // A refusal must come before any change of mode.
        EXPECT_EQ(modeOf(target), 0755);
    }
}

TEST(PrivateFolders, AFolderOwnedByAnotherUserIsRefusedForReal) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder away needs root";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = tmp.path() + u"/theirs"_s;
    makeFolder(folder, 0755);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    EXPECT_THROW(ensurePrivateDirectory(folder), PathError);
    EXPECT_EQ(modeOf(folder), 0755);
}

} // namespace
} // namespace zelv
