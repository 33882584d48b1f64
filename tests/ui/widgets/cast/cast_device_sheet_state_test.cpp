// The cast sheet's texts: the failure dialog's title and body by the failure kind (the tried
// rungs after a blank line), the service's English "cannot be cast" text in the user's language,
// the protocol labels, the skip labels and the speeds the picker offers.

#include "l10n/app_localizations.h"
#include "models/playback_speed_cycle.h"
#include "ui/widgets/cast/cast_device_sheet_state.h"
#include "ui/widgets/cast/cast_transport_extras.h"
#include "ui/widgets/ui_localization.h"

#include <QScopeGuard>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;
using Sheet = CastDeviceSheetState;

// Asks for the catalogue at each call, so a text requested after a change of locale comes in the
// new language.
const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// The service's exact English text. It serves as an input message and also as the English title
// expected for content failures.
const QString kCannot = u"This content cannot be cast to this device"_s;

// The function depends only on its arguments, so no sheet and no device is needed. The tried line
// lists the modes in the order given, and an empty list adds neither the line nor the blank one
// before it.
TEST(CastSheetTexts, FailureBodiesFollowTheKind) {
    using K = CastFailureKind;
    using M = CastLoadMode;
    const QString video = u"This TV cannot decode this video (HEVC / H.265 / AV1). Chromecast needs H.264."_s;
    // The content kinds get the message "x", which appears in none of the expected bodies: for
    // them the kind alone chooses the text, and the message is dropped.
    const struct {
        std::optional<K> kind;
        QList<M> modes;
        QString message;
        QString body;
    } cases[] = {
        // No kind, or a failure to connect: the message alone, never a tried line.
        {std::nullopt, {}, u"DLNA failed: refused"_s, u"DLNA failed: refused"_s},
        {K::connect, {M::direct, M::proxy}, u"No route"_s, u"No route"_s},
        {K::connect, {}, kCannot, kCannot},
        {K::codecVideo, {M::direct, M::proxy}, u"x"_s, video + u"\n\nTried: direct play, phone proxy"_s},
        {K::codecVideo, {}, u"x"_s, video},
        {K::codecAudio,
         {M::proxy},
         u"x"_s,
         u"This TV cannot decode this audio (TrueHD, Atmos, or DTS-HD).\n\nTried: phone proxy"_s},
        {K::fetch,
         {},
         u"x"_s,
         u"The TV could not fetch this stream (often a CORS or CDN block). Direct play and a phone proxy were both tried."_s},
        {K::rejected,
         {M::proxy, M::serverTranscode, M::direct},
         u"x"_s,
         u"Chromecast rejected this stream after trying the available playback paths. The TV may not support "
         u"this "
         u"codec or container.\n\nTried: phone proxy, server transcode, direct play"_s},
    };
    // Prints the expected body on a mismatch, because the cases have no names of their own.
    for (const auto& c : cases)
        EXPECT_EQ(Sheet::castFailureBody(l10n(), c.message, c.kind, c.modes), c.body) << c.body.toStdString();
}

// A failure to connect says nothing about the content, so it is treated like an unknown kind and
// gets no title. The four content kinds share one title and differ only in the body.
TEST(CastSheetTexts, OnlyAContentFailureHasATitle) {
    EXPECT_EQ(Sheet::castFailureTitle(l10n(), std::nullopt), QString());
    EXPECT_EQ(Sheet::castFailureTitle(l10n(), CastFailureKind::connect), QString());
    for (CastFailureKind kind : {CastFailureKind::codecVideo, CastFailureKind::codecAudio,
                                 CastFailureKind::fetch, CastFailureKind::rejected})
        EXPECT_EQ(Sheet::castFailureTitle(l10n(), kind), kCannot);
}

TEST(CastSheetTexts, TheServicesCannotCastTextIsShownInTheUsersLanguage) {
    // The locale belongs to the one shared localization object, so a change would reach later
    // tests that expect English. The guard is set up before the change and puts English back
    // however the test ends.
    auto restore = qScopeGuard([] { uiLocalization().setRequestedLocale(u"en"_s); });
    uiLocalization().setRequestedLocale(u"de"_s);
    // The English text acts as a key here: the function recognises it and returns the catalogue's
    // translation.
    EXPECT_EQ(Sheet::castErrorLabel(l10n(), kCannot),
              u"Dieser Inhalt kann nicht auf dieses Gerät gestreamt werden"_s);
    // Any other message stays as the service gave it.
    EXPECT_EQ(Sheet::castErrorLabel(l10n(), u"DLNA failed: timed out"_s), u"DLNA failed: timed out"_s);
    // The message of a connect failure passes through the same translation on its way into the
    // body.
    EXPECT_EQ(Sheet::castFailureBody(l10n(), kCannot, CastFailureKind::connect, {}),
              u"Dieser Inhalt kann nicht auf dieses Gerät gestreamt werden"_s);
    EXPECT_EQ(l10n().castingTo(u"Wohnzimmer"_s), u"Streamt auf Wohnzimmer"_s);
}

TEST(CastSheetTexts, ProtocolAndSkipLabels) {
    EXPECT_EQ(Sheet::protocolLabel(l10n(), CastProtocol::chromecast), u"Google Cast"_s);
    EXPECT_EQ(Sheet::protocolLabel(l10n(), CastProtocol::dlna), u"DLNA"_s);
    EXPECT_EQ(Sheet::protocolLabel(l10n(), CastProtocol::airplay), u"AirPlay"_s);
    // Pairs each segment type with its English label, so these checks depend on the locale being
    // English when the test runs.
    const std::pair<MediaSegmentType, QString> skips[] = {{MediaSegmentType::intro, u"Skip Intro"_s},
                                                          {MediaSegmentType::recap, u"Skip Recap"_s},
                                                          {MediaSegmentType::credits, u"Skip Credits"_s},
                                                          {MediaSegmentType::preview, u"Skip Preview"_s}};
    for (const auto& [type, label] : skips)
        EXPECT_EQ(CastTransportExtrasState::skipSegmentLabel(l10n(), type), label);
}

// Reads the label from each row's map. A row without one gives an empty string, which then shows
// up in the comparison.
QStringList labelsOf(const QVariantList& rows) {
    QStringList out;
    for (const QVariant& row : rows)
        out << row.toMap().value(u"label"_s).toString();
    return out;
}

// The rows are made from the speeds of the cycle and the current rate, without a device. The three
// calls cover a partly usable list, an unusable one, and a rate slightly off a listed speed.
TEST(CastSpeedPicker, OffersTheCycleSpeedsAReceiverTakes) {
    // 3x is past what receivers take; with nothing left the usual five.
    EXPECT_EQ(labelsOf(CastTransportExtrasState::speedRowsFor({0.5, 1.0, 3.0}, 1.0)),
              (QStringList{u"0.5x"_s, u"1x"_s}));
    // 3x is the only speed given and is dropped, which empties the list and brings in the five
    // standard speeds.
    EXPECT_EQ(labelsOf(CastTransportExtrasState::speedRowsFor({3.0}, 1.0)),
              (QStringList{u"0.75x"_s, u"1x"_s, u"1.25x"_s, u"1.5x"_s, u"2x"_s}));
    // The current rate is ticked within the tolerance.
    const QVariantList rows = CastTransportExtrasState::speedRowsFor({3.0}, 1.2505);
    // Gathers each ticked label, so a second tick would fail as well. The rate 1.2505 is 0.0005
    // away from 1.25 and must tick that row alone.
    QStringList ticked;
    for (const QVariant& row : rows)
        if (row.toMap().value(u"current"_s).toBool()) ticked << row.toMap().value(u"label"_s).toString();
    EXPECT_EQ(ticked, QStringList{u"1.25x"_s});
}

} // namespace
} // namespace zelv
