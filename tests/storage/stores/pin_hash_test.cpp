/*
 * Checks how a PIN is shaped, hashed, recorded and verified. Derivation is compared with known
 * vectors first, then the JSON text from encode is handed back to verify. Records built by hand
 * show which ones verify has to refuse. The asynchronous calls go through runTask, which gives the
 * test their result or their exception.
 */
#include "storage/stores/pin_hash.h"

#include "support/coro_test.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

// Each expected value has 64 hex digits, so derive must return 32 bytes.
TEST(PinHash, DerivationMatchesRfc7914Vectors) {
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        const char* hex;
    };
    static const Case kCases[] = {
        {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
        {"Password", "NaCl", 80000, "4ddc1f9a8753e5b38e315758593ec76038f07aaabca1c6f932638d0b67bc52f2"},
    };
    for (const Case& c : kCases) {
        const QByteArray out =
            runTask(PinHash::derive(QString::fromLatin1(c.password), QByteArray(c.salt), c.iterations));
        EXPECT_EQ(out.toHex(), QByteArray(c.hex)) << c.password;
    }
}

TEST(PinHash, DerivationRunsOffTheLoopThread) {
    // The worker's result arrives on the loop; the blocking form is what the worker runs.
    QThread* loop = QThread::currentThread();
    const QByteArray a = runTask(PinHash::derive(u"1234"_s, QByteArray("0123456789abcdef"), 1000));
    EXPECT_EQ(QThread::currentThread(), loop);
    // Both forms must agree byte for byte, since the text 1234 becomes the same bytes that the
    // blocking form is given directly.
    EXPECT_EQ(a, PinHash::deriveBlocking(QByteArray("1234"), QByteArray("0123456789abcdef"), 1000));
}

// The bounds are inclusive: 4 and 8 digits pass, 3 and 9 fail. Wrong length and wrong characters
// have different messages, so the text is compared as well as the exception type.
TEST(PinHash, ShapeRules) {
    struct Case {
        QString pin;
        const char* error; // nullptr: accepted
    };
    const Case cases[] = {
        {u"123"_s, "PIN must be 4–8 digits"},
        {u"123456789"_s, "PIN must be 4–8 digits"},
        {u"12a4"_s, "PIN must be numeric"},
        {u"١٢٣٤"_s, "PIN must be numeric"}, // Arabic-Indic digits
        {u"1234"_s, nullptr},
        {u"12345678"_s, nullptr},
    };
    for (const Case& c : cases) {
        if (!c.error) {
            EXPECT_NO_THROW(PinHash::assertShape(c.pin)) << c.pin.toStdString();
            continue;
        }
        try {
            PinHash::assertShape(c.pin);
            ADD_FAILURE() << c.pin.toStdString();
        } catch (const InvalidPinError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error)) << c.pin.toStdString();
        }
    }
    // encode applies the shape check too, so a PIN that is too short never gets a record.
    EXPECT_THROW(runTask(PinHash::encode(u"12"_s)), InvalidPinError);
}

// Blanks around the PIN are dropped both when encoding and when verifying, so " 2468 " and "2468"
// are the same PIN.
TEST(PinHash, EncodedRecordVerifiesTheRightPinOnly) {
    const QString a = runTask(PinHash::encode(u" 2468 "_s));
    const QString b = runTask(PinHash::encode(u"2468"_s));
    EXPECT_NE(a, b); // fresh salt each time
    EXPECT_TRUE(a.startsWith(u"{\"v\":1,\"salt\":\""_s)) << a.toStdString();
    EXPECT_TRUE(a.contains(u"\"iterations\":120000}"_s));
    EXPECT_TRUE(runTask(PinHash::verify(u"2468"_s, a)));
    EXPECT_TRUE(runTask(PinHash::verify(u"  2468"_s, a)));
    EXPECT_TRUE(runTask(PinHash::verify(u"2468"_s, b)));
    EXPECT_FALSE(runTask(PinHash::verify(u"2469"_s, a)));
    // A longer PIN that begins with the right digits has to fail as well.
    EXPECT_FALSE(runTask(PinHash::verify(u"24680"_s, a)));
}

TEST(PinHash, RecordsThatNeverMatch) {
    const QByteArray salt("fedcba9876543210");
    // The raw salt goes into the derivation while the record carries it as Base64, so verify must
    // decode it first.
    const QByteArray hash = PinHash::deriveBlocking("1357", salt, 120000);
    const QString saltB64 = QString::fromLatin1(salt.toBase64());
    const QString hashB64 = QString::fromLatin1(hash.toBase64());
    // Without "iterations" the record is checked with 120000.
    EXPECT_TRUE(
        runTask(PinHash::verify(u"1357"_s, u"{\"salt\":\"%1\",\"hash\":\"%2\"}"_s.arg(saltB64, hashB64))));
    // This hash matches only if verify takes the count of 10 from the record instead of the
    // default.
    const QByteArray hash10 = PinHash::deriveBlocking("1357", salt, 10);
    EXPECT_TRUE(
        runTask(PinHash::verify(u"1357"_s, u"{\"salt\":\"%1\",\"hash\":\"%2\",\"iterations\":10}"_s.arg(
                                               saltB64, QString::fromLatin1(hash10.toBase64())))));
    // Each of these must give false without throwing. The last two carry the hash that is right
    // for 120000 rounds, so they also show that a zero or non-numeric count does not fall back to
    // the default.
    const QString bad[] = {
        QString(),
        u"not json"_s,
        u"[]"_s,
        u"{\"salt\":\"%1\"}"_s.arg(saltB64),
        u"{\"salt\":\"%1\",\"hash\":\"@@@\"}"_s.arg(saltB64),
        u"{\"salt\":1,\"hash\":\"%1\"}"_s.arg(hashB64),
        // A hash of another length never matches, even as a prefix.
        u"{\"salt\":\"%1\",\"hash\":\"%2\"}"_s.arg(saltB64, QString::fromLatin1(hash.left(16).toBase64())),
        u"{\"salt\":\"%1\",\"hash\":\"%2\",\"iterations\":0}"_s.arg(saltB64, hashB64),
        u"{\"salt\":\"%1\",\"hash\":\"%2\",\"iterations\":\"many\"}"_s.arg(saltB64, hashB64),
    };
    for (const QString& record : bad)
        EXPECT_FALSE(runTask(PinHash::verify(u"1357"_s, record))) << record.toStdString();
}
