/*
 * Exercises the sync settings record through its JSON form, its copyWith changes and the answers
 * derived from it. Most records here start as the defaults and gain their values through copyWith,
 * or are read from literal JSON by the helper. Reading has two grades of tolerance: absent, null
 * or unknown values fall back to defaults, while a value of the wrong JSON type throws. Stored
 * texts keep their blanks, and trimming happens where a derived answer needs it.
 */
#include "models/sync_settings.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

// The settings outlive the document parsed here, so they must own whatever texts they take from
// it.
SyncSettings read(const char* json) {
    const JsonDocument doc = JsonDocument::parse(json);
    return SyncSettings::fromJson(doc.root().toObject());
}

} // namespace

TEST(SyncSettings, DefaultRecordWritesAllTwelveKeysInOrder) {
    // The comparison is on the exact text, so renaming or moving a key breaks it. Empty texts are
    // written as "" and a missing expiry as null; no key is left out.
    EXPECT_EQ(
        SyncSettings().toJson(),
        R"({"backend":"none","folderPath":"","webdavUrl":"","username":"","password":"",)"
        R"("syncOnOpen":true,"showActivityStatusBar":false,"googleClientId":"","googleClientSecret":"",)"
        R"("googleAccessToken":"","googleRefreshToken":"","googleTokenExpiresAt":null})");
}

TEST(SyncSettings, RoundTripKeepsEveryFieldAsHeld) {
    // The flags are set opposite to their defaults, and the other fields differ from theirs too,
    // so a field lost in writing or reading cannot pass unnoticed as a default.
    const SyncSettings s =
        SyncSettings().copyWith({.backend = SyncBackend::googleDrive,
                                 .folderPath = QStringLiteral(" /mnt/sync "),
                                 .webdavUrl = QStringLiteral("https://dav.example/x"),
                                 .username = QStringLiteral("u"),
                                 .password = QStringLiteral(" p w "),
                                 .syncOnOpen = false,
                                 .showActivityStatusBar = true,
                                 .googleClientId = QStringLiteral("cid"),
                                 .googleClientSecret = QStringLiteral("sec"),
                                 .googleAccessToken = QStringLiteral("at"),
                                 .googleRefreshToken = QStringLiteral("rt"),
                                 .googleTokenExpiresAt = DateTime::utc(2024, 5, 1, 10, 0, 0)});
    const std::string json = s.toJson();
    EXPECT_EQ(json,
              R"({"backend":"googleDrive","folderPath":" /mnt/sync ","webdavUrl":"https://dav.example/x",)"
              R"("username":"u","password":" p w ","syncOnOpen":false,"showActivityStatusBar":true,)"
              R"("googleClientId":"cid","googleClientSecret":"sec","googleAccessToken":"at",)"
              R"("googleRefreshToken":"rt","googleTokenExpiresAt":"2024-05-01T10:00:00.000Z"})");
    const SyncSettings back = read(json.c_str());
    // Writing the reread record again compares all twelve fields at once.
    EXPECT_EQ(back.toJson(), json);
    EXPECT_EQ(back.password(), QStringLiteral(" p w ")); // texts are not trimmed
}

TEST(SyncSettings, EmptyObjectAndNullsReadAsDefaults) {
    // Null must act like a missing key and not like false or zero, which shows in syncOnOpen: its
    // default is true, so null has to read as true.
    for (const char* json : {"{}", R"({"backend":null,"folderPath":null,"password":null,"syncOnOpen":null,)"
                                   R"("showActivityStatusBar":null,"googleTokenExpiresAt":null})"}) {
        SCOPED_TRACE(json);
        const SyncSettings s = read(json);
        EXPECT_EQ(s.backend(), SyncBackend::none);
        EXPECT_TRUE(s.folderPath().isEmpty());
        EXPECT_TRUE(s.password().isEmpty());
        EXPECT_TRUE(s.syncOnOpen());
        EXPECT_FALSE(s.showActivityStatusBar());
        EXPECT_FALSE(s.googleTokenExpiresAt());
        // Covers the fields not checked one by one above.
        EXPECT_EQ(s.toJson(), SyncSettings().toJson());
    }
}

TEST(SyncSettings, BackendNamesMatchExactly) {
    struct Case {
        const char* json;
        SyncBackend expected;
    };
    // Names are case sensitive, and an unknown name turns syncing off instead of failing the
    // record. A backend that is not a string at all is refused, as a later test shows.
    static const Case cases[] = {
        {R"({"backend":"folder"})", SyncBackend::folder},
        {R"({"backend":"webdav"})", SyncBackend::webdav},
        {R"({"backend":"googleDrive"})", SyncBackend::googleDrive},
        {R"({"backend":"WebDAV"})", SyncBackend::none},
        {R"({"backend":"googledrive"})", SyncBackend::none},
        {R"({"backend":""})", SyncBackend::none},
        {R"({"backend":"dropbox"})", SyncBackend::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read(c.json).backend(), c.expected);
    }
    // No name at all gives the same result as an unknown one.
    EXPECT_EQ(syncBackendFromName(std::nullopt), SyncBackend::none);
    EXPECT_EQ(toDiagnosticString(SyncBackend::googleDrive), QStringLiteral("SyncBackend.googleDrive"));
}

TEST(SyncSettings, ExpiryReadsLenientlyAndBadTextsAreAbsent) {
    // The offset is applied: 12:00 at +02:00 is the instant 10:00 UTC.
    EXPECT_EQ(read(R"({"googleTokenExpiresAt":"2024-05-01T12:00:00+02:00"})").googleTokenExpiresAt(),
              DateTime::utc(2024, 5, 1, 10));
    // Unreadable text costs just the expiry and the rest of the record still loads; a number in
    // this place throws instead.
    EXPECT_FALSE(read(R"({"googleTokenExpiresAt":""})").googleTokenExpiresAt());
    EXPECT_FALSE(read(R"({"googleTokenExpiresAt":"soon"})").googleTokenExpiresAt());
}

TEST(SyncSettings, WrongJsonTypesFailTheRecord) {
    // Nothing is coerced: "yes" and 1 are not booleans, 123 is not a text, and an expiry given as
    // a number is not taken as a timestamp. One bad value rejects the whole record.
    for (const char* json :
         {R"({"backend":1})", R"({"password":123})", R"({"googleAccessToken":{}})", R"({"syncOnOpen":"yes"})",
          R"({"showActivityStatusBar":1})", R"({"googleTokenExpiresAt":1714557600000})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read(json), JsonFormatError);
    }
}

TEST(SyncSettings, TypeErrorsDoNotQuoteTheSecret) {
    // A plain try block is used because the message itself has to be inspected. The secret sits
    // inside an array, so an error that printed the offending value would reveal it.
    try {
        read(R"({"password":["hunter2"]})");
        // Without this the test would pass silently if reading stopped throwing.
        FAIL() << "expected a type error";
    } catch (const JsonFormatError& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("hunter2")));
    }
}

TEST(SyncSettings, IsConfiguredByBackend) {
    struct Case {
        const char* name;
        SyncSettings::Changes changes;
        bool configured;
    };
    // Each backend looks at its own fields. A folder needs a path that is not blank, WebDAV an
    // address that has a scheme once trimmed, and Drive either of its two tokens; a client id
    // alone is not enough. With no backend chosen, a filled folder path changes nothing.
    const Case cases[] = {
        {"none", {.backend = SyncBackend::none, .folderPath = QStringLiteral("/x")}, false},
        {"folder", {.backend = SyncBackend::folder, .folderPath = QStringLiteral("/mnt/sync")}, true},
        {"folder of blanks", {.backend = SyncBackend::folder, .folderPath = QStringLiteral("  \t ")}, false},
        {"webdav https",
         {.backend = SyncBackend::webdav, .webdavUrl = QStringLiteral(" https://dav.example/a ")},
         true},
        {"webdav without scheme",
         {.backend = SyncBackend::webdav, .webdavUrl = QStringLiteral("dav.example/remote.php")},
         false},
        {"webdav empty", {.backend = SyncBackend::webdav}, false},
        {"drive without tokens",
         {.backend = SyncBackend::googleDrive, .googleClientId = QStringLiteral("id")},
         false},
        {"drive refresh token only",
         {.backend = SyncBackend::googleDrive, .googleRefreshToken = QStringLiteral("rt")},
         true},
        {"drive access token only",
         {.backend = SyncBackend::googleDrive, .googleAccessToken = QStringLiteral("at")},
         true},
        // tokens are not trimmed
        {"drive blank token",
         {.backend = SyncBackend::googleDrive, .googleAccessToken = QStringLiteral(" ")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncSettings().copyWith(c.changes).isConfigured(), c.configured);
    }
}

// No client id is built into the settings: without the user's own the build's client (a
// setting of the sync service) is used.
TEST(SyncSettings, EffectiveGoogleClientIsOnlyTheUsersOwn) {
    // The effective getters trim what the user typed, so " mine " is used as "mine".
    const SyncSettings own = SyncSettings().copyWith(
        {.googleClientId = QStringLiteral(" mine "), .googleClientSecret = QStringLiteral(" s ")});
    EXPECT_EQ(own.effectiveGoogleClientId(), QStringLiteral("mine"));
    EXPECT_EQ(own.effectiveGoogleClientSecret(), QStringLiteral("s"));

    // A client id of blanks counts as none and yields an empty text, yet the record is still
    // configured, because for Drive that depends on the tokens and not on the client id.
    const SyncSettings builtIn = SyncSettings().copyWith({.backend = SyncBackend::googleDrive,
                                                          .googleClientId = QStringLiteral("   "),
                                                          .googleRefreshToken = QStringLiteral("rt")});
    EXPECT_EQ(builtIn.effectiveGoogleClientId(), QString());
    EXPECT_EQ(builtIn.effectiveGoogleClientSecret(), QString());
    EXPECT_TRUE(builtIn.isConfigured());
}

TEST(SyncSettings, CopyWithKeepsOmittedFieldsAndClearsTokens) {
    const DateTime expiry = DateTime::utc(2024, 5, 1);
    const SyncSettings s = SyncSettings().copyWith({.backend = SyncBackend::googleDrive,
                                                    .googleClientId = QStringLiteral("cid"),
                                                    .googleClientSecret = QStringLiteral("sec"),
                                                    .googleAccessToken = QStringLiteral("at"),
                                                    .googleRefreshToken = QStringLiteral("rt"),
                                                    .googleTokenExpiresAt = expiry});

    // An empty set of changes must give an equal record, so an omitted field means "keep" and not
    // "reset".
    const SyncSettings same = s.copyWith({});
    EXPECT_EQ(same.toJson(), s.toJson());

    // The clear flag wins over token values and an expiry passed in the same call, so "new" is
    // discarded. It exists because an omitted expiry means "keep", which leaves no way to ask for
    // its removal by omission. The client id and secret are not part of what it clears.
    const SyncSettings cleared = s.copyWith({.googleClientId = QStringLiteral("cid2"),
                                             .googleAccessToken = QStringLiteral("new"),
                                             .googleRefreshToken = QStringLiteral("new"),
                                             .googleTokenExpiresAt = expiry,
                                             .clearGoogleTokens = true});
    EXPECT_TRUE(cleared.googleAccessToken().isEmpty());
    EXPECT_TRUE(cleared.googleRefreshToken().isEmpty());
    EXPECT_FALSE(cleared.googleTokenExpiresAt());
    EXPECT_EQ(cleared.googleClientId(), QStringLiteral("cid2"));
    EXPECT_EQ(cleared.googleClientSecret(), QStringLiteral("sec"));
    EXPECT_EQ(cleared.backend(), SyncBackend::googleDrive);
    // The backend is still Drive, but with both tokens gone it no longer counts as configured.
    EXPECT_FALSE(cleared.isConfigured());

    // Replacing the access token alone leaves the refresh token and the old expiry in place; a
    // caller with a new expiry has to pass it as well.
    const SyncSettings refreshed = s.copyWith({.googleAccessToken = QStringLiteral("at2")});
    EXPECT_EQ(refreshed.googleAccessToken(), QStringLiteral("at2"));
    EXPECT_EQ(refreshed.googleRefreshToken(), QStringLiteral("rt"));
    EXPECT_EQ(refreshed.googleTokenExpiresAt(), expiry);
}

TEST(SyncSettings, BackendLabels) {
    const AppLocalizations& l10n = AppLocalizations::english();
    // The first two labels must follow the localized strings, while the two service names are
    // expected as fixed texts.
    EXPECT_EQ(localizedLabel(SyncBackend::none, l10n), l10n.off());
    EXPECT_EQ(localizedLabel(SyncBackend::folder, l10n), l10n.syncBackendFolder());
    EXPECT_EQ(localizedLabel(SyncBackend::webdav, l10n), QStringLiteral("WebDAV"));
    EXPECT_EQ(localizedLabel(SyncBackend::googleDrive, l10n), QStringLiteral("Google Drive"));
}
