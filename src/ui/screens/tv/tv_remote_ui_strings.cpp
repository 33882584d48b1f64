/*
 * Copies messages from the catalogue into the plain struct of texts that the phone remote's server
 * takes.
 */
#include "ui/screens/tv/tv_remote_ui_strings.h"

#include "l10n/app_localizations.h"

namespace zelv {

// The result is a snapshot in the catalogue's current language; after a language change it has to
// be built again and handed to the server. Fields are assigned by name, so one added to the struct
// but not here compiles and keeps its default value.
TvRemoteUiStrings tvRemoteUiStringsFor(const AppLocalizations& l) {
    TvRemoteUiStrings s;
    s.language = l.languageCode();
    s.title = l.phoneRemoteTitle();
    s.subtitle = l.phoneRemotePageSubtitle();
    // This tab, the next one and the search label reuse general messages of the app, so rewording
    // those also changes the phone's page.
    s.searchTab = l.search();
    s.channelTab = l.channel();
    s.pasteTab = l.phoneRemoteTabPasteUrl();
    s.searchLabel = l.searchLibrary();
    s.searchHelp = l.phoneRemoteSearchHelp();
    s.searchHint = l.phoneRemoteSearchHint();
    s.searchButton = l.phoneRemoteSendToTv();
    s.channelLabel = l.phoneRemoteChannelLabel();
    s.channelHelp = l.phoneRemoteChannelHelp();
    s.channelHint = l.phoneRemoteChannelHint();
    s.channelButton = l.phoneRemoteTuneOnTv();
    s.pasteLabel = l.phoneRemotePasteLabel();
    s.pasteHelp = l.phoneRemotePasteHelp();
    s.pasteHint = l.phoneRemotePasteHint();
    s.pasteButton = l.phoneRemoteSendUrl();
    s.sending = l.phoneRemoteSending();
    s.sent = l.phoneRemoteSent();
    s.lastSent = l.phoneRemoteLastSent();
    s.expiredTitle = l.phoneRemoteSessionExpiredTitle();
    s.expiredBody = l.phoneRemoteSessionExpiredBody();
    s.errorFailed = l.phoneRemoteErrorFailed();
    s.errorSearchRequired = l.phoneRemoteErrorSearchRequired();
    s.errorChannelRequired = l.phoneRemoteErrorChannelRequired();
    s.errorChannelInvalid = l.phoneRemoteErrorChannelInvalid();
    s.errorUrlRequired = l.phoneRemoteErrorUrlRequired();
    s.errorUrlInvalid = l.phoneRemoteErrorUrlInvalid();
    s.errorBadToken = l.phoneRemoteErrorBadToken();
    s.errorInvalidJson = l.phoneRemoteErrorInvalidJson();
    return s;
}

} // namespace zelv
