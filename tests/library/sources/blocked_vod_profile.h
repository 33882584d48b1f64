#pragma once

// A profile folder that is a plain file: the library's on-demand database can't open there, so
// titles stay in the in-memory catalogue, where the tests read them.

#include "library/core/library_provider.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelv::test {

inline void useBlockedVodProfile(LibraryProviderOptions& o, const QTemporaryDir& dir) {
    ASSERT_TRUE(dir.isValid());
    o.profileFolder = dir.filePath(QStringLiteral("profile"));
    QFile blocker(o.profileFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
}

} // namespace zelv::test
