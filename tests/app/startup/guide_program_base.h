#pragma once

// What the guide's program tests share: hourly guides in XMLTV, files served by nginx, the two
// load modes (the built program as the sync worker, or this process) and the guide reload that
// follows a sync.

#include "app/startup/program_library.h"
#include "library/guide/library_epg.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <optional>

namespace zelv::test {

// Hourly programmes on one channel from startMs on, titled the prefix and their number (by
// default the channel's id and a space: "one 0", "one 1" …).
inline QByteArray hourlyGuideXml(const QString& channel, int count, int64_t startMs,
                                 const std::optional<QString>& titlePrefix = std::nullopt) {
    constexpr int64_t kHourMs = 3600000;
    auto stamp = [](int64_t ms) -> QString {
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(u"yyyyMMddHHmmss"_s) +
               u" +0000"_s;
    };
    const QString prefix = titlePrefix.value_or(channel + u' ');
    QStringList xml{
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"_s, u"<tv>"_s,
        QStringLiteral("<channel id=\"%1\"><display-name>%1</display-name></channel>").arg(channel)};
    for (int i = 0; i < count; ++i) {
        const int64_t start = startMs + int64_t(i) * kHourMs;
        xml.append(QStringLiteral(
                       "<programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>%4%5</title></programme>")
                       .arg(stamp(start), stamp(start + kHourMs), channel, prefix, QString::number(i)));
    }
    xml.append(u"</tv>"_s);
    return xml.join(u'\n').toUtf8();
}

// true: in this process; false: the built program as the worker.
class GuideProgramBase : public ProgramLibrary, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ProgramLibrary::SetUp();
        if (IsSkipped()) return;
        if (GetParam()) qputenv("ZELV_SYNC_INPROCESS", "1");
    }
    void TearDown() override {
        ProgramLibrary::TearDown();
        qunsetenv("ZELV_SYNC_INPROCESS");
    }

    void write(const QString& name, const QByteArray& body) {
        QFile f(nginx->root() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }

    // The sync asked for the guide: the debounce passes on the injected clock, then the load runs.
    bool guideSettles(const QString& id) {
        if (!spinUntil([&] { return lib->epg().reloadPending() || lib->epg().mergedGuideReloadInFlight(); }))
            return false;
        timers.advance(LibraryEpg::kReloadDebounce);
        return spinUntil([&] { return synced(id) && !lib->epg().mergedGuideReloadInFlight(); });
    }
};

} // namespace zelv::test
