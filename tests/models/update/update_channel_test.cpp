/*
 * Checks how a channel name becomes an update channel, and how a blank name is told apart from one
 * that means stable.
 */
#include "models/update/update_channel.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(UpdateChannel, ParseAndBaked) {
    struct Row {
        QString name;
        UpdateChannel channel;
        bool baked;
    };
    // Names are trimmed and compared without case, so " Development " is dev. A name that is not a
    // dev one, such as "nightly", falls to stable. Blank names parse as stable too, but
    // bakedUpdateChannelOrNull gives none for them.
    const Row rows[] = {
        {u"dev"_s, UpdateChannel::dev, true},     {u" Development "_s, UpdateChannel::dev, true},
        {u"DEV"_s, UpdateChannel::dev, true},     {u"stable"_s, UpdateChannel::stable, true},
        {u"main"_s, UpdateChannel::stable, true}, {u"nightly"_s, UpdateChannel::stable, true},
        {u""_s, UpdateChannel::stable, false},    {u" \t"_s, UpdateChannel::stable, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        EXPECT_EQ(parseUpdateChannel(r.name), r.channel);
        EXPECT_EQ(bakedUpdateChannelOrNull(r.name).has_value(), r.baked);
        if (r.baked) {
            EXPECT_EQ(*bakedUpdateChannelOrNull(r.name), r.channel);
        }
    }
    EXPECT_EQ(toName(UpdateChannel::dev), u"dev"_s);
    EXPECT_EQ(toDiagnosticString(UpdateChannel::stable), u"UpdateChannel.stable"_s);
}

TEST(UpdateChannel, BuildTimeChannel) {
    // The name comes from the build configuration ("stable" unless configured otherwise).
    const QString baked = bakedUpdateChannelName();
    EXPECT_FALSE(baked.trimmed().isEmpty());
    // The overloads without an argument must agree with passing the build's own name explicitly.
    EXPECT_EQ(parseUpdateChannel(), parseUpdateChannel(baked));
    EXPECT_EQ(bakedUpdateChannelOrNull(), bakedUpdateChannelOrNull(baked));
}
