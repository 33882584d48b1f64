// The add/edit source form's own rules, without a library: names from picked files, the texts
// each location mode remembers, prefills, pasted add-source links and the guide fields.

#include "models/deep_links/scoped_web_host.h"
#include "ui/screens/sources/add_source_form.h"

#include "l10n/app_localizations.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using Location = AddSourceForm::Location;

// Fills in only a blank id and name, so a case sets just the fields it checks, and a check for
// "Stored" or "s1" proves the default came through. The creation time is fixed so that no result
// depends on the clock. The fields come in by value, so the caller's copy is left as it was.
IptvSource sourceOf(IptvSource::Fields f) {
    if (f.id.isEmpty()) f.id = QStringLiteral("s1");
    if (f.name.isEmpty()) f.name = QStringLiteral("Stored");
    f.createdAt = DateTime::fromMillis(1'700'000'000'000, true);
    return IptvSource(std::move(f));
}

TEST(AddSourceForm, NamesFromPickedFiles) {
    struct Case {
        const char* file;
        Location location;
        const char* name;
    };
    // The suffixes taken off depend on the location and ignore case, and they count only at the
    // end of the name. A guide can lose two, so "Guide.XML.GZ" becomes "Guide". "mixed.m3u8.txt"
    // stays whole because ".txt" is no playlist suffix and the ".m3u8" before it is not last.
    const Case cases[] = {
        {"Guide.XML.GZ", Location::epg, "Guide"},
        {"guide.gz", Location::epg, "guide"},
        {"tv.xml", Location::epg, "tv"},
        {"list.m3u8", Location::playlist, "list"},
        {"list.M3U", Location::playlist, "list"},
        {"mixed.m3u8.txt", Location::playlist, "mixed.m3u8.txt"},
        {"shelf.JSON", Location::catalog, "shelf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddSourceForm::displayNameFromFile(QString::fromUtf8(c.file), c.location),
                  QString::fromUtf8(c.name))
            << c.file;

    // A pick names a blank form only; a typed name stays.
    AddSourceForm form;
    form.chooseKind(QStringLiteral("m3u"));
    // No mode is chosen before this call, so the check for "file" below shows that picking
    // switches the playlist to file mode by itself.
    form.pickedFile(QStringLiteral("playlist"),
                    QUrl::fromLocalFile(QStringLiteral("/media/lists/list.m3u8")));
    EXPECT_EQ(form.nameField(), QStringLiteral("list"));
    EXPECT_EQ(form.playlistMode(), QStringLiteral("file"));
    EXPECT_EQ(form.playlistField(), QStringLiteral("/media/lists/list.m3u8"));
    form.setNameField(QStringLiteral("Mine"));
    // This file alone would propose "other". The name has to stay "Mine" while the path is still
    // replaced, which the check after the cancelled pick relies on.
    form.pickedFile(QStringLiteral("playlist"), QUrl::fromLocalFile(QStringLiteral("/media/other.m3u")));
    EXPECT_EQ(form.nameField(), QStringLiteral("Mine"));
    // A cancelled pick changes nothing.
    form.pickedFile(QStringLiteral("playlist"), QUrl());
    EXPECT_EQ(form.playlistField(), QStringLiteral("/media/other.m3u"));
}

TEST(AddSourceForm, EachModeRemembersItsText) {
    AddSourceForm form;
    form.chooseKind(QStringLiteral("m3u"));
    form.setPlaylistField(QStringLiteral("https://lists.example/a.m3u"));
    form.switchLocationMode(QStringLiteral("playlist"), QStringLiteral("file"));
    // File mode has no text of its own yet, so it shows an empty field and not the URL typed in
    // the other mode.
    EXPECT_EQ(form.playlistField(), QString());
    form.switchLocationMode(QStringLiteral("playlist"), QStringLiteral("url"));
    EXPECT_EQ(form.playlistField(), QStringLiteral("https://lists.example/a.m3u"));

    // A picked file, then back to URL: the earlier URL, not the path.
    form.switchLocationMode(QStringLiteral("playlist"), QStringLiteral("file"));
    // The pick writes only the text of file mode. If both modes shared one text, the switch below
    // would show "/tmp/x.m3u" as a URL.
    form.pickedFile(QStringLiteral("playlist"), QUrl::fromLocalFile(QStringLiteral("/tmp/x.m3u")));
    form.switchLocationMode(QStringLiteral("playlist"), QStringLiteral("url"));
    EXPECT_EQ(form.playlistField(), QStringLiteral("https://lists.example/a.m3u"));
    form.switchLocationMode(QStringLiteral("playlist"), QStringLiteral("file"));
    // Memory works both ways: the path also survives a visit to URL mode.
    EXPECT_EQ(form.playlistField(), QStringLiteral("/tmp/x.m3u"));
}

TEST(AddSourceForm, EditingFillsFromTheSourceAndWinsOverAPrefill) {
    IptvSource::Fields f;
    f.type = IptvSourceType::m3u;
    // The two locations differ in kind on purpose: a web address must open the playlist in URL
    // mode, and the absolute path below must open the guide in file mode, within the same form.
    f.playlistUrl = QStringLiteral("https://lists.example/a.m3u");
    f.epgUrl = QStringLiteral("/home/me/guide.xml");
    f.password = QStringLiteral("kept-secret");
    f.color = QStringLiteral("#AA3344");
    AddSourceForm form;
    form.prefillFromSource(sourceOf(f));
    // Comes after the source has filled the form, since the rule under test is that a prefill
    // cannot override an edit. Were it applied, the kind would turn from m3u to xtream.
    form.applyPrefill({{QStringLiteral("type"), QStringLiteral("xtream")},
                       {QStringLiteral("url"), QStringLiteral("http://other.example")}});
    EXPECT_TRUE(form.isEditing());
    EXPECT_EQ(form.kind(), QStringLiteral("m3u"));
    // The name was left blank above, so this is the default that sourceOf put in.
    EXPECT_EQ(form.nameField(), QStringLiteral("Stored"));
    EXPECT_EQ(form.playlistMode(), QStringLiteral("url"));
    // A local guide path opens in file mode; the guide input follows the stored fields.
    EXPECT_EQ(form.epgMode(), QStringLiteral("file"));
    EXPECT_EQ(form.epgInputName(), QStringLiteral("urlOrFile"));
    // Secrets start empty: an empty one keeps the stored secret.
    EXPECT_EQ(form.secretField(), QString());
    EXPECT_EQ(form.colorText(), QStringLiteral("#AA3344"));
    EXPECT_EQ(form.formTitle(), AppLocalizations::english().editSource());

    // Back in edit mode closes the sheet with false.
    bool closed = false;
    // Starts as the opposite of the expected value, as does the flag before it, so both checks
    // fail if the signal never comes.
    bool result = true;
    QObject::connect(&form, &AddSourceForm::finished, [&](bool added) {
        closed = true;
        result = added;
    });
    form.back();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result);
}

// The catalogue's access-token section says a key is stored whether it is open or not, and
// only while editing a catalogue that has one.
TEST(AddSourceForm, TheTokenSubtitleFollowsTheStoredToken) {
    const zelv::test::ScopedWebHost webHost(QStringLiteral("zelv-web.test"));
    struct Case {
        const char* name;
        // No value means that no password is stored, while a string of spaces is a stored but
        // blank one. Both must read as having no key.
        std::optional<QString> token;
        bool editing;
        QString subtitle;
    };
    const QString optional = QStringLiteral("Optional \u00b7 Authorization: Bearer \u2026");
    const Case cases[] = {
        {"stored key", QStringLiteral("key-1"), true, AppLocalizations::english().apiKeySet()},
        {"blank key", QStringLiteral("  "), true, optional},
        {"no key", std::nullopt, true, optional},
        {"adding", std::nullopt, false, optional},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh form for each case, so a token prefilled by one case cannot show up in the next.
        // The "adding" case leaves it without any source.
        AddSourceForm form;
        if (c.editing) {
            IptvSource::Fields f;
            f.type = IptvSourceType::custom;
            f.playlistUrl = QStringLiteral("https://catalog.example/catalog.json");
            // A catalogue keeps its access token in the source's password field, so this is what
            // decides the subtitle.
            f.password = c.token;
            form.prefillFromSource(sourceOf(f));
        }
        // Open first and then closed on the same form: the subtitle must not change with the
        // section's state.
        for (const bool open : {true, false}) {
            form.setTokenExpanded(open);
            EXPECT_EQ(form.tokenSubtitle(), c.subtitle) << "open=" << open;
        }
    }
    EXPECT_TRUE(AddSourceForm::catalogApiUrl().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(AddSourceForm::catalogApiUrl().endsWith(QStringLiteral("/catalog-api.html")));
    // A build without a web host links to no site.
    const zelv::test::ScopedWebHost none{QString()};
    // Both scoped hosts are still alive here, and the one made last, with the empty host, decides
    // the result.
    EXPECT_EQ(AddSourceForm::catalogApiUrl(), QString());
}

TEST(AddSourceForm, PrefillsOfOtherTypesKeepThePicker) {
    AddSourceForm form;
    // This type is not taken from a prefill, so the kind stays empty. The same form then accepts
    // the next prefill, so the ignored one does not block it.
    form.applyPrefill({{QStringLiteral("type"), QStringLiteral("jellyfin")},
                       {QStringLiteral("url"), QStringLiteral("http://host:8096")}});
    EXPECT_EQ(form.kind(), QString());
    form.applyPrefill({{QStringLiteral("type"), QStringLiteral("stalker")},
                       {QStringLiteral("url"), QStringLiteral("http://portal.example/c/")},
                       {QStringLiteral("username"), QStringLiteral("00:1A:79:00:00:01")}});
    EXPECT_EQ(form.kind(), QStringLiteral("stalker"));
    EXPECT_EQ(form.serverField(), QStringLiteral("http://portal.example/c/"));
    EXPECT_EQ(form.userField(), QStringLiteral("00:1A:79:00:00:01"));
}

TEST(AddSourceForm, APastedLinkSwitchesTheKindAndATypedNameStays) {
    const QString link = QStringLiteral(
        "zelv://add?type=xtream&name=Panel&url=http%3A%2F%2Fpanel.example%3A8080&username=ann&password=pw1"
        "&alternateServerUrl=http%3A%2F%2Falt.example");
    {
        AddSourceForm form;
        form.chooseKind(QStringLiteral("custom"));
        // Setting the text is enough; no save or other call follows. The link moves the form from
        // custom to xtream and spreads its values over that kind's fields.
        form.setCatalogField(link);
        EXPECT_EQ(form.kind(), QStringLiteral("xtream"));
        EXPECT_EQ(form.nameField(), QStringLiteral("Panel"));
        EXPECT_EQ(form.serverField(), QStringLiteral("http://panel.example:8080"));
        EXPECT_EQ(form.userField(), QStringLiteral("ann"));
        EXPECT_EQ(form.secretField(), QStringLiteral("pw1"));
        EXPECT_EQ(form.altServerField(), QStringLiteral("http://alt.example"));
    }
    {
        AddSourceForm form;
        form.chooseKind(QStringLiteral("custom"));
        // Typed before the link is pasted, so the link's own name, "Panel", must give way while
        // the kind still switches.
        form.setNameField(QStringLiteral("My panel"));
        form.setCatalogField(link);
        EXPECT_EQ(form.kind(), QStringLiteral("xtream"));
        EXPECT_EQ(form.nameField(), QStringLiteral("My panel"));
    }
    {
        // In file mode the text is a path, never a link.
        AddSourceForm form;
        form.chooseKind(QStringLiteral("custom"));
        // The mode has to change before the text is set. In URL mode the same text would switch
        // the kind, as in the first block.
        form.switchLocationMode(QStringLiteral("catalog"), QStringLiteral("file"));
        form.setCatalogField(link);
        EXPECT_EQ(form.kind(), QStringLiteral("custom"));
    }
}

TEST(AddSourceForm, GuideFields) {
    AddSourceForm form;
    form.chooseKind(QStringLiteral("m3u"));
    // Set once for all the cases below. The spaces at both ends are deliberate: the save fields
    // hand the text back untrimmed.
    form.setEpgField(QStringLiteral(" https://guide.example/epg.xml "));
    struct Case {
        const char* input;
        const char* id;
        bool enabled;
        const char* savedId;
        const char* savedUrl;
    };
    // An attachment to a guide source that is gone is saved as the provider's guide.
    const Case cases[] = {
        {"provider", "", true, "", ""},
        {"urlOrFile", "", true, "", " https://guide.example/epg.xml "},
        {"attached", "gone", true, "", ""},
        {"off", "", false, "gone", " https://guide.example/epg.xml "},
    };
    // The cases share one form and their order matters. The "off" case passes an empty id yet
    // expects "gone", which can only be left over from the "attached" case before it. It also gets
    // the URL back after a case that saved an empty one, so turning the guide off keeps both
    // values.
    for (const Case& c : cases) {
        form.setEpgChoice(QString::fromUtf8(c.input), QString::fromUtf8(c.id));
        const LiveEpgSaveFields saved = form.epgSaveFields();
        EXPECT_EQ(saved.epgEnabled, c.enabled) << c.input;
        EXPECT_EQ(saved.epgSourceId, QString::fromUtf8(c.savedId)) << c.input;
        EXPECT_EQ(saved.epgUrl, QString::fromUtf8(c.savedUrl)) << c.input;
    }
}

TEST(AddSourceForm, MismatchTexts) {
    using E = SourceContentExpectation;
    using D = SourceContentKind;
    const AppLocalizations& l10n = AppLocalizations::english();
    struct Case {
        E expected;
        D detected;
        QString text;
    };
    // The first four pairs each have a suggestion text of their own. The last has none and falls
    // back to the general message, whose function takes the detected kind first, the reverse of
    // the exception's order.
    const Case cases[] = {
        {E::m3uPlaylist, D::jsonCatalog, l10n.looksLikeJsonCatalogSuggest()},
        {E::jsonCatalog, D::iptvM3u, l10n.looksLikeM3uPlaylistSuggest()},
        {E::m3uPlaylist, D::hlsPlaylist, l10n.looksLikeHlsStreamSuggest()},
        {E::m3uPlaylist, D::xtreamCodes, l10n.looksLikeXtreamSuggest()},
        {E::xmltvEpg, D::html, mismatchMessageFor(D::html, E::xmltvEpg)},
    };
    // The exception is only built and passed in, never thrown, because the text depends on nothing
    // but its two kinds and the language.
    for (const Case& c : cases)
        EXPECT_EQ(AddSourceForm::localizedMismatch(l10n, SourceKindMismatchException(c.expected, c.detected)),
                  c.text);
}

} // namespace
} // namespace zelv
