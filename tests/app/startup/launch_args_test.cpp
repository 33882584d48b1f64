/*
 * Runs captureLaunchLink over a table of argument lists and checks which argument, if any, comes
 * back as the link to open.
 */
#include "app/startup/launch_args.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(LaunchArgs, TakesTheFirstLinkOrExistingFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString film = dir.filePath(u"film.mkv"_s);
    const QString torrent = dir.filePath(u"show.torrent"_s);
    // Opening for writing creates both files empty, so their paths exist when the table runs. An
    // existing path is expected back as a file URL, whereas missing.mkv is passed over and the
    // pairing link after it wins.
    for (const QString& path : {film, torrent}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QStringList args;
        std::optional<QString> link;
    };
    // Order decides between two usable links: magnet comes before zelv and is returned. The https
    // row also expects its surrounding spaces trimmed.
    const Case cases[] = {
        {{}, std::nullopt},
        {{u"--version"_s}, std::nullopt},
        {{u"zelv://add?url=x"_s}, u"zelv://add?url=x"_s},
        {{u"--fullscreen"_s, u" https://127.0.0.1/a.mkv "_s}, u"https://127.0.0.1/a.mkv"_s},
        {{u"magnet:?xt=urn:btih:abc"_s, u"zelv://pair?code=1"_s}, u"magnet:?xt=urn:btih:abc"_s},
        {{film}, QUrl::fromLocalFile(film).toString()},
        {{torrent}, QUrl::fromLocalFile(torrent).toString()},
        {{dir.filePath(u"missing.mkv"_s), u"zelv://pair?code=1"_s}, u"zelv://pair?code=1"_s},
        {{dir.path()}, std::nullopt}, // a folder is no file
        {{u"ftp://127.0.0.1/a"_s, u"plain words"_s}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(captureLaunchLink(c.args), c.link) << c.args.join(u" "_s).toStdString();
}
