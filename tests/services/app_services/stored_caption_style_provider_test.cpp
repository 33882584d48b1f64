// The stored caption style: presets and tweaks, fonts added by name, imported font files and
// their stems, removal, what it hands the player, persistence across instances and profiles.

#include "services/app_services/stored_caption_style_provider.h"

#include "../../storage/stores/store_test_env.h"
#include "foundation/files/file_id.h"
#include "storage/stores/library_store.h"

#include <QDir>
#include <QFile>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Builds tiny font files in memory and runs the stored caption style through presets, named fonts,
// imports, removals and profile switches. The two put functions append big-endian numbers, the
// byte order of font files, and fontNamed assembles a file from them. The fixture writes such
// files to a temporary folder and creates providers that have finished loading. Several tests then
// open a second provider or list the fonts folder, so that what was saved is checked along with
// what is in memory.
void put16(QByteArray& out, uint32_t v) {
    out.append(static_cast<char>(v >> 8 & 0xff));
    out.append(static_cast<char>(v & 0xff));
}
// High half first, so the four bytes come out big-endian as well.
void put32(QByteArray& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xffff);
}

// A font file whose only table worth reading is a name table giving that family.
QByteArray fontNamed(const QString& family) {
    QByteArray name, text;
    // Names on this platform id are stored as UTF-16 units, two bytes each, which is what QChar
    // holds.
    for (QChar c : family)
        put16(text, c.unicode());
    // Header of the name table: format 0, one record, and the offset of the text, 6 bytes of
    // header plus 12 of record = 18.
    put16(name, 0);
    put16(name, 1);
    put16(name, 6 + 12);
    // The record's keys: Windows platform, Unicode encoding, US English, and name id 1, the font
    // family.
    for (uint32_t v : {3u, 1u, 0x0409u, 1u})
        put16(name, v);
    // The length counts bytes, not letters: "My Font" has 7 letters and takes 14. The offset 0
    // after it is relative to the start of the text.
    put16(name, static_cast<uint32_t>(text.size()));
    put16(name, 0);
    name += text;
    QByteArray out;
    // The file header takes 12 bytes: the TrueType version, one table, and three search fields
    // left at 0.
    put32(out, 0x00010000);
    put16(out, 1);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    // The 16-byte table entry: tag, a checksum of 0, the offset 12 + 16 = 28 right behind this
    // entry, and the length.
    out += "name";
    put32(out, 0);
    put32(out, 12 + 16);
    put32(out, static_cast<uint32_t>(name.size()));
    return out + name;
}

class StoredCaptionStyleTest : public StoreTestEnv {
protected:
    // The constructor starts the load and returns before it ends, so events are processed here
    // until loading() turns false. A load that never finished would hang the test. The callback
    // counts saves in the fixture, across all providers made by one test.
    std::unique_ptr<StoredCaptionStyleProvider> make(QString profile = {}) {
        auto p = std::make_unique<StoredCaptionStyleProvider>([this] { ++changes; }, std::move(profile));
        while (p->loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return p;
    }
    // The file is closed when f goes out of scope, so its bytes are on disk before a provider
    // reads the returned path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_files.path() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    // One text per font, "family|file", with "-" for a font added by name, which has no file.
    static QStringList families(const CaptionStyleProvider& p) {
        QStringList out;
        for (const CustomCaptionFont& f : p.customFonts())
            out.append(f.family() + u'|' + f.fileName().value_or(u"-"_s));
        return out;
    }

    int changes = 0;
    QTemporaryDir m_files;
};

TEST_F(StoredCaptionStyleTest, StartsWithTheOutlineStyleAndKeepsEveryChangeForTheNextStart) {
    auto p = make();
    EXPECT_EQ(p->settings().preset(), CaptionPreset::outline);
    EXPECT_TRUE(p->settings().preferAss());
    EXPECT_EQ(p->settings().fontFamily(), u"Trebuchet MS"_s);

    runTask(p->setPreferAss(false));
    runTask(p->applyPreset(CaptionPreset::boxed));
    // The preset keeps prefer-ASS as it was.
    EXPECT_FALSE(p->settings().preferAss());
    EXPECT_TRUE(p->settings().backgroundEnabled());
    // The font family belongs to the preset: boxed names none, so the one from outline is gone.
    EXPECT_EQ(p->settings().fontFamily(), std::nullopt);
    runTask(p->tweak([](CaptionStyleSettings s) { return s.copyWith({.fontSize = 44}); }));
    // Changing one value turns the preset into custom, while the rest of boxed, such as its
    // background, stays.
    EXPECT_EQ(p->settings().preset(), CaptionPreset::custom);
    EXPECT_TRUE(p->settings().backgroundEnabled());
    // The change callback runs after each save.
    EXPECT_EQ(changes, 3);

    // A second provider on the same store stands for the next start.
    auto again = make();
    EXPECT_EQ(again->settings().preset(), CaptionPreset::custom);
    EXPECT_DOUBLE_EQ(again->settings().fontSize(), 44);
    EXPECT_FALSE(again->settings().preferAss());
}

TEST_F(StoredCaptionStyleTest, FontsAddedByName) {
    auto p = make();
    // A built-in family in other case and with blanks: selected in its own letters, nothing added.
    EXPECT_TRUE(runTask(p->addCustomFontByName(u"  arial "_s)));
    EXPECT_EQ(p->settings().fontFamily(), u"Arial"_s);
    EXPECT_EQ(p->settings().preset(), CaptionPreset::custom);
    EXPECT_TRUE(p->customFonts().isEmpty());

    EXPECT_TRUE(runTask(p->addCustomFontByName(u"My Font"_s)));
    // The same name in other case adds no second entry and selects the first one in its stored
    // spelling.
    EXPECT_TRUE(runTask(p->addCustomFontByName(u"my font"_s)));
    EXPECT_EQ(families(*p), QStringList{u"My Font|-"_s});
    EXPECT_EQ(p->settings().fontFamily(), u"My Font"_s);
    EXPECT_FALSE(runTask(p->addCustomFontByName(u"   "_s)));
    // Only named fonts: no folder for the player.
    EXPECT_EQ(p->extraFontsDir(), std::nullopt);
    EXPECT_EQ(families(*make()), QStringList{u"My Font|-"_s});
}

TEST_F(StoredCaptionStyleTest, ImportedFilesAreNamedAfterTheirFamilyAndReplaceOlderOnes) {
    auto p = make();
    // A provider made without a profile id keeps its files in the folder of the profile "default".
    const QString folder = LibraryStore(u"default"_s).captionFontsDirectory();
    // An import returns nothing on success and an error code otherwise.
    EXPECT_EQ(runTask(p->importFontFile(writeFile(u"My Font!.TTF"_s, fontNamed(u"My Font"_s)))),
              std::nullopt);
    // The stored name comes from the family inside the font, not from the imported file's name.
    // The blank becomes an underscore and the extension is lower-cased.
    EXPECT_EQ(filesIn(folder), QStringList{u"My_Font.ttf"_s});
    EXPECT_EQ(p->settings().fontFamily(), u"My Font"_s);
    EXPECT_EQ(p->extraFontsDir(), folder);

    // Another file of the same family while My_Font.ttf exists.
    EXPECT_EQ(runTask(p->importFontFile(writeFile(u"other.ttf"_s, fontNamed(u"My Font"_s)))), std::nullopt);
    // The new file takes the suffix _2 because My_Font.ttf is still there when it is named. The
    // older file goes afterwards, and the family keeps a single entry.
    EXPECT_EQ(filesIn(folder), QStringList{u"My_Font_2.ttf"_s});
    EXPECT_EQ(families(*p), QStringList{u"My Font|My_Font_2.ttf"_s});

    // Family names that don't fit a file name as they stand: "!!!" leaves no usable letter and
    // falls back to caption_font, and the Japanese letters are dropped without leaving an
    // underscore at the end.
    struct Case {
        QString family, file;
    };
    for (const Case& c :
         {Case{u"!!!"_s, u"caption_font.otf"_s}, Case{u"Noto Sans 日本"_s, u"Noto_Sans.otf"_s}}) {
        EXPECT_EQ(runTask(p->importFontFile(writeFile(u"x.otf"_s, fontNamed(c.family)))), std::nullopt);
        EXPECT_TRUE(filesIn(folder).contains(c.file))
            << c.family.toStdString() << filesIn(folder).join(u',').toStdString();
    }
}

TEST_F(StoredCaptionStyleTest, RefusedImportsChangeNothing) {
    auto p = make();
    const QString folder = LibraryStore(u"default"_s).captionFontsDirectory();
    // The content is a readable font, so the extension alone is what gets this file refused.
    const QString woff = writeFile(u"font.woff"_s, fontNamed(u"Web"_s));
    // Here the extension is accepted and the 64 zero bytes hold no name table.
    const QString nameless = writeFile(u"nameless.ttf"_s, QByteArray(64, '\0'));
    struct Case {
        QString path, code;
    };
    for (const Case& c : {Case{woff, u"badFormat"_s}, Case{m_files.path() + u"/gone.ttf"_s, u"notFound"_s},
                          Case{nameless, u"noFamily"_s}}) {
        EXPECT_EQ(runTask(p->importFontFile(c.path)), c.code) << c.path.toStdString();
    }
    // A refused file must leave no copy behind, no list entry and no changed style.
    EXPECT_TRUE(filesIn(folder).isEmpty());
    EXPECT_TRUE(p->customFonts().isEmpty());
    EXPECT_EQ(p->settings().preset(), CaptionPreset::outline);
}

TEST_F(StoredCaptionStyleTest, RemovingTheFontInUseFallsBackToTheDefault) {
    auto p = make();
    const QString folder = LibraryStore(u"default"_s).captionFontsDirectory();
    runTask(p->importFontFile(writeFile(u"a.ttf"_s, fontNamed(u"Alpha"_s))));
    runTask(p->addCustomFontByName(u"Beta"_s));
    // Adding Beta selected it. The preset takes it out of use, so that its removal below must not
    // touch the style.
    runTask(p->applyPreset(CaptionPreset::shadow));

    // Another font: the style stays.
    runTask(p->removeCustomFont(CustomCaptionFont(u"Beta"_s)));
    EXPECT_EQ(p->settings().preset(), CaptionPreset::shadow);

    // Selects the imported font through its name, in other case, and so puts it in use again.
    runTask(p->addCustomFontByName(u"alpha"_s));
    ASSERT_EQ(p->settings().fontFamily(), u"Alpha"_s);
    runTask(p->removeCustomFont(p->customFonts().first()));
    EXPECT_EQ(p->settings().fontFamily(), std::nullopt);
    EXPECT_EQ(p->settings().preset(), CaptionPreset::custom);
    // Removing an imported font deletes its file too, and with no file left the player gets no
    // folder.
    EXPECT_TRUE(filesIn(folder).isEmpty());
    EXPECT_EQ(p->extraFontsDir(), std::nullopt);
}

TEST_F(StoredCaptionStyleTest, StoredFileNamesNeverReachOutsideTheFontsFolder) {
    // A synced list naming a file outside the folder.
    const QString victim = writeFile(u"victim.ttf"_s, "keep");
    {
        LibraryStore store(u"default"_s);
        // Saved straight through the store, since an import would pick its own file name and never
        // produce this one.
        runTask(store.saveCustomCaptionFonts({CustomCaptionFont(u"Evil"_s, u"../../../"_s + victim)}));
    }
    auto p = make();
    // The entry has to be in the list even though its file name is unfit: first() needs a font to
    // return.
    runTask(p->removeCustomFont(p->customFonts().first()));
    EXPECT_TRUE(QFile::exists(victim));
    // One name for each reason: a folder separator, leading dots, an extension that is no font,
    // and a blank.
    for (const QString& name : {u"a/b.ttf"_s, u"..ttf"_s, u"x.exe"_s, u"a b.ttf"_s})
        EXPECT_FALSE(StoredCaptionStyleProvider::isSafeFontFileName(name)) << name.toStdString();
    EXPECT_TRUE(StoredCaptionStyleProvider::isSafeFontFileName(u"My_Font_2.ttf"_s));
    // 100 letters are cut to 64, which leaves room for a suffix and the extension.
    EXPECT_EQ(StoredCaptionStyleProvider::safeFileStem(QString(100, u'a')).size(), 64);
}

TEST_F(StoredCaptionStyleTest, AProfileSwitchShowsTheOtherProfilesStyle) {
    auto p = make();
    runTask(p->applyPreset(CaptionPreset::boxed));
    runTask(p->bindProfile(u"kid"_s));
    // Nothing is stored for this profile yet, so it starts with the default style and not with the
    // boxed one of the other profile.
    EXPECT_EQ(p->settings().preset(), CaptionPreset::outline);
    runTask(p->applyPreset(CaptionPreset::standard));
    // An empty id leads back to the default profile, whose style the change made under "kid" has
    // not touched.
    runTask(p->bindProfile({}));
    EXPECT_EQ(p->settings().preset(), CaptionPreset::boxed);
    // An id unfit for a folder ends the load with the defaults.
    EXPECT_THROW(runTask(p->bindProfile(u"../x"_s)), InvalidFileIdError);
    // The failed load must still end, or a loop waiting on loading(), like the one in make, would
    // never return.
    EXPECT_FALSE(p->loading());
    EXPECT_EQ(p->settings().preset(), CaptionPreset::outline);
}

} // namespace
} // namespace zelv::test
