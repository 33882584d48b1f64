// Switches one LocalizationScope through every language at run time and renders texts with
// arguments: each argument lands in the text as given, and no placeholder is left behind.

#include "base/json.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

namespace zelv {
namespace {

// English key -> how often each argument appears in its text, in declaration order.
struct KeyArguments {
    // names, uses and types run in parallel, one element for each declared argument.
    QString key;
    QStringList names;
    QList<int> uses;
    QStringList types;
};

// Reads only the English file, because the other languages may leave their arguments undeclared.
QList<KeyArguments> englishKeys() {
    QFile file(QStringLiteral(ZELV_L10N_DATA_DIR "/app_en.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const JsonObject root = JsonDocument::parse(file.readAll()).root().toObject();
    QList<KeyArguments> keys;
    for (const JsonObject::Member& m : root.members()) {
        const QString key = QString::fromUtf8(m.key.data(), qsizetype(m.key.size()));
        // Skips the descriptions and the file's own data, so the list holds one entry per text.
        if (key.startsWith(u'@')) continue;
        KeyArguments k{key, {}, {}, {}};
        const QString text = m.value.toString();
        const JsonObject placeholders =
            root.value("@" + std::string(m.key)).toObject().value("placeholders").toObject();
        for (const JsonObject::Member& p : placeholders.members()) {
            const QString name = QString::fromUtf8(p.key.data(), qsizetype(p.key.size()));
            k.names.append(name);
            // Counts the marker with its braces, so the same word elsewhere in the text does not
            // count. The result can be more than one when a text repeats an argument.
            k.uses.append(int(text.count(u'{' + name + u'}')));
            k.types.append(p.value.toObject().stringOr("type", QString()));
        }
        keys.append(k);
    }
    return keys;
}

// Either brace alone is enough, so a half-replaced marker is noticed too.
bool hasBrace(const QString& text) {
    return text.contains(u'{') || text.contains(u'}');
}

TEST(LocalizationScopeLanguages, TypedTextsWithArgumentsInEveryLanguage) {
    // Starts in English, so the request for English in the loop must not raise the signal.
    LocalizationScope scope(QStringList{QStringLiteral("en-GB")});
    int changes = 0;
    QObject::connect(&scope, &LocalizationScope::languageChanged, [&] { ++changes; });
    // The apostrophe has to reach the text unchanged.
    const QString name = QStringLiteral("Kids' room");
    const QString date = QStringLiteral("Tue 15 Dec");
    const QString time = QStringLiteral("20:15");
    int switches = 0;
    for (const QString& code : AppLocalizations::supportedLanguageCodes()) {
        SCOPED_TRACE(code.toStdString());
        // A regional identifier, as a user's choice arrives from the settings.
        scope.setRequestedLocale(code + QStringLiteral("_XX"));
        ASSERT_EQ(scope.languageCode(), code);
        // Each language differs from the one before it, except English, which is already shown at
        // the start. The signal must therefore have fired exactly once for each other language so
        // far.
        if (code != u"en") ++switches;
        ASSERT_EQ(changes, switches);
        // Fetched again in each round, after the switch, so that the accessors below read the new
        // language.
        const AppLocalizations& l10n = scope.catalogue();
        EXPECT_EQ(scope.layoutDirection(), code == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // Holds a text with the values that must be found in it.
        struct Rendered {
            const char* key;
            QString text;
            QStringList values;
        };
        // The calls sit in a lambda because the commas inside the braces would be taken as
        // separate arguments of the EXPECT_NO_THROW macro.
        const auto render = [&] {
            return QList<Rendered>{
                {"nSources", l10n.nSources(1234), {QStringLiteral("1234")}},
                {"channelCount", l10n.channelCount(0), {QStringLiteral("0")}},
                {"sleepTimerMinutes", l10n.sleepTimerMinutes(-5), {QStringLiteral("-5")}},
                {"deleteProfileTitle", l10n.deleteProfileTitle(name), {name}},
                {"addedToName", l10n.addedToName(name), {name}},
                {"todayStamp", l10n.todayStamp(date), {date}},
                {"yesterdayStamp", l10n.yesterdayStamp(date), {date}},
                {"startsAt", l10n.startsAt(time), {time}},
                {"nextProgrammeAt", l10n.nextProgrammeAt(time, name), {time, name}},
                {"nItems", l10n.nItems(42), {QStringLiteral("42")}},
            };
        };
        QList<Rendered> rendered;
        EXPECT_NO_THROW(rendered = render());
        for (const Rendered& r : rendered) {
            SCOPED_TRACE(r.key);
            EXPECT_FALSE(r.text.trimmed().isEmpty());
            EXPECT_FALSE(hasBrace(r.text)) << r.text.toStdString();
            // Exactly one occurrence means that the value was neither dropped nor inserted twice.
            // With the sign included, -5 must appear as -5.
            for (const QString& v : r.values)
                EXPECT_EQ(r.text.count(v), 1) << r.text.toStdString();
        }
    }
}

TEST(LocalizationScopeLanguages, EveryKeyRendersByNameInEveryLanguage) {
    const QList<KeyArguments> keys = englishKeys();
    // Stops early if the file and the program disagree on the number of keys, since the loops
    // below would then cover the wrong set.
    ASSERT_EQ(keys.size(), AppLocalizations::kKeyCount);
    // There are no system locales here, so the language comes from the requests in the loop alone.
    LocalizationScope scope(QStringList{});
    for (const QString& code : AppLocalizations::supportedLanguageCodes()) {
        scope.setRequestedLocale(code);
        ASSERT_EQ(scope.languageCode(), code);
        for (const KeyArguments& k : keys) {
            SCOPED_TRACE(QString(code + u':' + k.key).toStdString());
            // Integers as QML passes them; texts that cannot be mistaken for one another.
            QVariantList args;
            QStringList values;
            for (qsizetype i = 0; i < k.names.size(); ++i) {
                // Each argument gets its own value, so a swap changes the counts: integers become
                // 9000, 9001 and so on by position, while other types get their index in angle
                // brackets.
                if (k.types[i] == u"int") {
                    args.append(QVariant(int(9000 + i)));
                    values.append(QString::number(9000 + i));
                } else {
                    values.append(QStringLiteral("\u27e8") + QString::number(i) + QStringLiteral("\u27e9"));
                    args.append(values.back());
                }
            }
            QString text;
            // message() answers an unknown key or a wrong argument count with an empty text and no
            // exception, so the check for empty text below is what catches those cases.
            EXPECT_NO_THROW(text = scope.message(k.key, args));
            EXPECT_FALSE(text.trimmed().isEmpty());
            EXPECT_FALSE(hasBrace(text)) << text.toStdString();
            // Every language has to use each argument as often as the English text does, even
            // where the word order differs.
            for (qsizetype i = 0; i < values.size(); ++i)
                EXPECT_EQ(text.count(values[i]), k.uses[i]) << text.toStdString();
        }
    }
}

} // namespace
} // namespace zelv
