// One interface per data folder: the lock, the hand-off over the private socket, what the
// running side refuses, and a socket file left behind by a dead instance.

#include "app/lifecycle/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// handOver blocks; the running side answers on this thread's loop meanwhile.
bool handOverWhileServing(const SingleInstance& later, const QStringList& links, int timeoutMs = 10000) {
    std::atomic<int> result{-1};
    std::thread client([&] { result = later.handOver(links, timeoutMs) ? 1 : 0; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.load() >= 0; }, 60000));
    client.join();
    return result.load() == 1;
}

struct Folders {
    QTemporaryDir root;
    QString data() const { return root.path() + u"/data/ZELV"_s; }
    QString runtime() const { return root.path() + u"/run"_s; }
    Folders() { QDir(root.path()).mkpath(u"run"_s); }
};

TEST(SingleInstance, ALaterStartHandsItsLinksToTheRunningOne) {
    Folders f;
    SingleInstance first(f.data(), f.runtime());
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(first.listen());
    EXPECT_TRUE(QFileInfo(f.data() + u"/instance.lock"_s).isFile());
    // The socket is in the runtime folder, named from the data folder, and only the user's.
    EXPECT_TRUE(first.socketPath().startsWith(f.runtime() + u"/zelv-"_s)) << first.socketPath().toStdString();
    EXPECT_EQ(QFileInfo(first.socketPath()).ownerId(), ::getuid());

    SingleInstance later(f.data(), f.runtime());
    QString error;
    EXPECT_FALSE(later.tryLock(&error));
    EXPECT_EQ(error, QString()) << "a held lock is no failure";
    EXPECT_EQ(later.socketPath(), first.socketPath());

    QSignalSpy received(&first, &SingleInstance::linksReceived);
    const QStringList links{u"zelv://add?type=m3u&url=http://127.0.0.1:9/x.m3u&password=p\"q"_s,
                            u"/tmp/film.mkv"_s};
    EXPECT_TRUE(handOverWhileServing(later, links));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 10000));
    EXPECT_EQ(received[0][0].toStringList(), links);
    // A start with nothing to open only brings the window forward.
    EXPECT_TRUE(handOverWhileServing(later, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 10000));
    EXPECT_EQ(received[1][0].toStringList(), QStringList{});

    // Another data folder is another instance.
    SingleInstance elsewhere(f.root.path() + u"/other/ZELV"_s, f.runtime());
    EXPECT_TRUE(elsewhere.tryLock());
    EXPECT_NE(elsewhere.socketPath(), first.socketPath());

    // Released, the folder can be taken again and the socket is gone.
    first.release();
    EXPECT_FALSE(QFileInfo::exists(first.socketPath()));
    EXPECT_TRUE(later.tryLock());
}

TEST(SingleInstance, WithoutARuntimeFolderTheSocketIsInTheDataFolder) {
    Folders f;
    SingleInstance first(f.data(), QString());
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(first.listen());
    EXPECT_EQ(first.socketPath(), f.data() + u"/instance.sock"_s);
    SingleInstance later(f.data(), QString());
    EXPECT_TRUE(handOverWhileServing(later, {u"zelv://pair?x=1"_s}));
}

// A dead instance leaves its socket file: the next one to take the lock listens in its place,
// while a start that finds nobody answering reports that.
TEST(SingleInstance, ALeftoverSocketIsClearedAndNobodyAnsweringIsNoHandOver) {
    Folders f;
    const QString path = SingleInstance::socketPathFor(f.data(), f.runtime());
    // A bound socket whose owner never listens or answers, as a killed process leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(addr.sun_path, bytes.constData(), size_t(bytes.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    SingleInstance lockHolder(f.data(), f.runtime());
    ASSERT_TRUE(lockHolder.tryLock());
    SingleInstance later(f.data(), f.runtime());
    EXPECT_FALSE(later.handOver({u"zelv://add?x"_s}, 2000));

    ASSERT_TRUE(lockHolder.listen());
    EXPECT_TRUE(handOverWhileServing(later, {u"zelv://add?x"_s}));
}

TEST(SingleInstance, TheRunningSideRefusesWhatIsNoLinkList) {
    Folders f;
    SingleInstance first(f.data(), f.runtime());
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::linksReceived);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not JSON", "links please\n"},
        {"no link list", "{\"links\":\"zelv://add\"}\n"},
        {"an array, not an object", "[\"zelv://add\"]\n"},
        {"one byte past the cap without a newline", QByteArray(SingleInstance::kMaxLine + 1, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket peer;
        peer.connectToServer(first.socketPath());
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::ConnectedState; }, 10000));
        peer.write(c.bytes);
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 10000));
        EXPECT_EQ(peer.readAll(), QByteArray()) << "no acknowledgement";
    }
    EXPECT_EQ(received.size(), 0);
    // Still listening for a proper start.
    SingleInstance later(f.data(), f.runtime());
    EXPECT_TRUE(handOverWhileServing(later, {u"zelv://add?y"_s}));
}

} // namespace
} // namespace zelv
