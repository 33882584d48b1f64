#pragma once

// Small media files made by ffmpeg for the tests that play something: a test pattern with a tone.

#include <QSize>
#include <QString>

namespace zelv::test {

bool hasFfmpeg();
// An H.264/AAC MP4 of ffmpeg's test pattern and a sine tone, seconds long, written to path
// (folders made); false when ffmpeg fails.
bool makeTestClip(const QString& path, int seconds, QSize size = {160, 120});

} // namespace zelv::test
