// The PIN key exchange: a right PIN proves the named key both ways; a wrong PIN, another key
// named, a changed message or proof, and messages that are no point all fail.

#include "services/pairing/pin_key_exchange.h"

#include <QList>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

const QString kKey = QString(43, u'k');
const QString kOtherKey = QString(43, u'o');

} // namespace

TEST(PinKeyExchange, TheRightPinProvesTheNamedKeyOnly) {
    struct Case {
        const char* name;
        QString phonePin;
        QString tvPin;
        // The key the answer names, and the one the phone checks it against.
        QString answeredKey;
        QString checkedKey;
        bool tamperMessage;
        bool tamperProof;
        bool proven;
    };
    const QList<Case> cases = {
        {"right PIN", u"ABC234"_s, u"ABC234"_s, kKey, kKey, false, false, true},
        {"typed in lower case", u" abc234 "_s, u"ABC234"_s, kKey, kKey, false, false, true},
        {"wrong PIN", u"ABC235"_s, u"ABC234"_s, kKey, kKey, false, false, false},
        // A relay that shows the phone its own key cannot reuse the television's proof.
        {"another key", u"ABC234"_s, u"ABC234"_s, kKey, kOtherKey, false, false, false},
        {"changed answer", u"ABC234"_s, u"ABC234"_s, kKey, kKey, true, false, false},
        {"changed proof", u"ABC234"_s, u"ABC234"_s, kKey, kKey, false, true, false},
    };
    for (const Case& c : cases) {
        PinKeyExchange phone(c.phonePin);
        ASSERT_EQ(phone.message().size(), 65) << c.name;
        auto answer = answerPinKeyExchange(c.tvPin, c.answeredKey, phone.message());
        ASSERT_TRUE(answer) << c.name;
        QByteArray message = answer->message;
        QByteArray proof = answer->proof;
        if (c.tamperMessage) message = PinKeyExchange(u"ZZZZZZ"_s).message();
        if (c.tamperProof) proof[0] = char(proof[0] ^ 1);
        EXPECT_EQ(phone.verify(message, c.checkedKey, proof), c.proven) << c.name;
        // The television counts the run as a right code only on the phone's matching proof.
        EXPECT_EQ(!phone.confirmation().isEmpty() && phone.confirmation() == answer->expectedConfirmation,
                  c.proven)
            << c.name;
    }
}

TEST(PinKeyExchange, EachRunIsFresh) {
    PinKeyExchange a(u"ABC234"_s), b(u"ABC234"_s);
    EXPECT_NE(a.message(), b.message());
    const auto one = answerPinKeyExchange(u"ABC234"_s, kKey, a.message());
    const auto two = answerPinKeyExchange(u"ABC234"_s, kKey, a.message());
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->message, two->message);
    EXPECT_NE(one->proof, two->proof);
    // A proof from another run does not verify.
    EXPECT_FALSE(b.verify(one->message, kKey, one->proof));
}

TEST(PinKeyExchange, MessagesThatAreNoPointGetNoAnswer) {
    const QByteArray valid = PinKeyExchange(u"ABC234"_s).message();
    QByteArray offCurve = valid;
    offCurve[64] = char(offCurve[64] ^ 1);
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},          {"the point at infinity", QByteArray(1, '\0')},
        {"off the curve", offCurve},      {"cut short", valid.left(40)},
        {"garbage", QByteArray(65, 'x')},
    };
    for (const auto& [name, message] : cases) {
        EXPECT_FALSE(answerPinKeyExchange(u"ABC234"_s, kKey, message)) << name;
        PinKeyExchange phone(u"ABC234"_s);
        EXPECT_FALSE(phone.verify(message, kKey, QByteArray(32, 'p'))) << name;
    }
}
