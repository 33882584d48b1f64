// Checks the language files themselves: every key of every language is a key of the English
// catalogue with the same arguments, and every argument appears in the text. A language file may
// leave the arguments undeclared: they are the English ones.

#include "base/json.h"
#include "l10n/app_localizations.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace zelv {
namespace {

// The two lists run in parallel: index i in both describes the same argument.
struct Entry {
    QString text;
    QStringList argumentNames;
    QStringList argumentTypes;
};

// Opens app_<code>.json in the data directory. A file that cannot be opened is recorded as a
// failure, but reading goes on, and the callers' own checks then see the missing entries.
QMap<QString, Entry> readLanguage(const QString& code) {
    QFile file(QStringLiteral(ZELV_L10N_DATA_DIR "/app_") + code + QStringLiteral(".json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const JsonDocument doc = JsonDocument::parse(file.readAll());
    const JsonObject root = doc.root().toObject();
    // The file has to name its own language, which catches a copy saved under another code.
    EXPECT_EQ(root.stringOr("@@locale", QString()), code);
    QMap<QString, Entry> entries;
    for (const JsonObject::Member& m : root.members()) {
        const QString key = QString::fromUtf8(m.key.data(), qsizetype(m.key.size()));
        // Names with a leading @ describe a text or the file and are not texts themselves.
        if (key.startsWith(u'@')) continue;
        Entry e{m.value.toString(), {}, {}};
        // The description of a key is stored under its name with @ in front, so nSources is
        // described by @nSources. Without one, both argument lists stay empty.
        const JsonObject meta = root.value("@" + std::string(m.key)).toObject();
        const JsonObject placeholders = meta.value("placeholders").toObject();
        for (const JsonObject::Member& p : placeholders.members()) {
            e.argumentNames.append(QString::fromUtf8(p.key.data(), qsizetype(p.key.size())));
            e.argumentTypes.append(p.value.toObject().stringOr("type", QString()));
        }
        entries.insert(key, e);
    }
    return entries;
}

TEST(CatalogueData, EveryLanguageMatchesEnglish) {
    const QMap<QString, Entry> english = readLanguage(QStringLiteral("en"));
    ASSERT_EQ(english.size(), AppLocalizations::kKeyCount);
    const QStringList files =
        QDir(QStringLiteral(ZELV_L10N_DATA_DIR)).entryList({QStringLiteral("app_*.json")});
    // A language file without a matching supported language makes the two counts differ.
    ASSERT_EQ(files.size(), AppLocalizations::kLanguageCount);
    for (const QString& code : AppLocalizations::supportedLanguageCodes()) {
        const QMap<QString, Entry> entries = readLanguage(code);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            SCOPED_TRACE(QString(code + u':' + it.key()).toStdString());
            // Stops before the lookup below, which would give an empty entry for an unknown key.
            // On a const QMap that lookup returns a value, and the reference keeps it alive.
            ASSERT_TRUE(english.contains(it.key()));
            const Entry& en = english[it.key()];
            if (!it->argumentNames.isEmpty() || !it->argumentTypes.isEmpty()) {
                EXPECT_EQ(it->argumentNames, en.argumentNames);
                EXPECT_EQ(it->argumentTypes, en.argumentTypes);
            }
            for (const QString& name : en.argumentNames)
                EXPECT_TRUE(it->text.contains(u'{' + name + u'}')) << name.toStdString();
            // The catalogue answers this language's own text.
            QStringList samples;
            for (qsizetype i = 0; i < en.argumentNames.size(); ++i)
                samples.append(QStringLiteral("<") + QString::number(i) + QStringLiteral(">"));
            // Builds the expected text independently of the catalogue: the first argument becomes
            // <0>, the second <1>, so swapped arguments show up. "{x} of {y}" would become "<0> of
            // <1>".
            QString expected = it->text;
            for (qsizetype i = 0; i < samples.size(); ++i)
                expected.replace(u'{' + en.argumentNames[i] + u'}', samples[i]);
            // The pointer needs no check, because code comes from the list of supported languages.
            EXPECT_EQ(AppLocalizations::forLanguageCode(code)->message(it.key(), samples), expected);
        }
    }
}

TEST(CatalogueData, EnglishTextsAreComplete) {
    const QMap<QString, Entry> english = readLanguage(QStringLiteral("en"));
    for (auto it = english.begin(); it != english.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_FALSE(it->text.isEmpty());
        // Ties the argument count in the program to the data file, key by key.
        EXPECT_EQ(AppLocalizations::argumentCount(it.key()), it->argumentNames.size());
        for (const QString& type : it->argumentTypes)
            EXPECT_TRUE(type == u"text" || type == u"int" || type == u"any") << type.toStdString();
    }
}

} // namespace
} // namespace zelv
