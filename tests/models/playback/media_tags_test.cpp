#include "models/playback/media_tags.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(MediaTagsIndicateAudioOnly, Table) {
    struct Case {
        QStringList tags;
        bool audioOnly;
    };
    const Case cases[] = {
        {{}, false},
        {{QStringLiteral("audio-only")}, true},
        {{QStringLiteral("  AUDIO-Only\t")}, true},
        {{QString::fromUtf16(u"\u00A0audio-only\uFEFF")}, true},
        {{QStringLiteral("x"), QStringLiteral("audio-only")}, true},
        {{QStringLiteral("audio only")}, false},
        {{QStringLiteral("audio-only,live")}, false},
        {{QStringLiteral("")}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mediaTagsIndicateAudioOnly(c.tags), c.audioOnly) << c.tags.join(u'|').toStdString();
}
