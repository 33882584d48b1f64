#!/usr/bin/python3
"""Writes the catalogue data files (src/l10n/data/app_<code>.json) from an exported message table.

Run by hand when the message tables change, never by the build:

    /usr/bin/python3 src/l10n/tools/import_messages.py ROWS.json [OUT_DIR]

ROWS.json is a list of rows, one per key: {"key", "args": [[name, "text"|"int"|"any"], ...],
"raw_args", "pieces": [["lit", text] | ["arg", name], ...] or null when the text is told in
words, "same_all": bool}. A key may appear in several rows with the same text.

The tables give every key with its English text; a few texts are only told in words, and some
keys are used by callers without a row of their own. Both are filled in from the tables below,
as are the texts of other languages that are fixed.

Data file format (one JSON object per language, keys sorted):
    "@@locale": the language code
    "<key>": the text; "{name}" stands for an argument, "{{" and "}}" for literal braces
    "@<key>": {"placeholders": {name: {"type": "text"|"int"|"any", "description": ...}},
               "sameInAllLanguages": true}   (English only; other languages must not differ)
The other languages' files hold their texts and, in "@@translatedFrom", the hash of the English
text each was made from. Texts already in OUT_DIR are kept with that record, so importing new
tables never loses a translation; where a key's English changed, the build names the translation
as made from an earlier text until it is redone and stamped (generate_catalogue.py --stamp).
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_catalogue import (  # noqa: E402
    TRANSLATED_FROM, english_hash, with_made_from, write_language_file)

LANGUAGES = ["ar", "de", "en", "es", "fr", "hi", "id", "it", "ja", "ko", "nl", "pl", "pt", "ru",
             "sv", "tr", "uk", "vi", "zh"]

# Texts that the tables describe in words instead of quoting them.
WORDED_TEXTS = {
    "googleClientIdMissing":
        "Add a Google OAuth client ID in Settings, or build ZELV with the build-time define "
        "GOOGLE_OAUTH_CLIENT_ID set.",
    "registerBetaseriesApiKey":
        "Register an API key on the BetaSeries API page, or supply it as the build-time define "
        "BETASERIES_API_KEY. The API secret is only needed for Connect (device login).",
    "registerTraktApiApp":
        "Register an API app on the Trakt website, or supply the client ID as the build-time "
        "define TRAKT_CLIENT_ID. The client secret is only needed for Connect (device login).",
    "macosUpdateSummary":
        "Checks the ZELV update server for newer macOS builds and applies them in place.",
    "minutesShort": "{minutes} min",
    "sportsApiKeyHelp":
        "Optional. Leave blank to use the free demo key (rate-limited). Get your own at "
        "https://www.thesportsdb.com.",
    "traktNeedsClientId":
        "Trakt needs a client id (Developer section or TRAKT_CLIENT_ID) before enrichment works.",
    "diagnosticsShareLog": "Share",
}

# Keys that callers read but that have no table row.
EXTRA_KEYS = {
    "sleepTimerOff": ([], "Off"),
    "tvLiveWatchHintPhone": ([], "← channels · → recent · ↑↓ zap · OK menu · type on phone"),
    "episodesAiredAndUpcoming": ([("aired", "int", "number of aired episodes"),
                                  ("upcoming", "int", "number of upcoming episodes")],
                                 "{aired} episodes · {upcoming} upcoming"),
    "adLabel": ([], "Ad"),
}

# Keys whose English text serves in every language (besides the rows marked "same_all").
SAME_IN_ALL_LANGUAGES = [
    "deinterlace", "deinterlaceAlways", "deinterlaceAutoSubtitle", "deinterlaceAlwaysSubtitle",
    "deinterlaceOffSubtitle",
    "capabilityIptv", "xtreamCodes", "stalkerPortal", "xmltvEpg", "plexLiveTv",
    "plexLiveTvFastSubtitle", "plexAccountSignInHelp",
    "noChannelsMatchedLanguage", "streamStats", "streamStatsOn",
    "videoAspect", "aspectFit", "aspectFill", "aspectZoom", "aspect16x9", "aspect4x3",
    "pictureInPictureFailed",
    "notAiredYet",
    "myListSourceTrakt", "myListSourcePlex", "myListSourceLetterboxd", "myListPlexEmptyHelp",
    "addRadioUrlHint",
    "appTitle",
    "playlistOrder", "nameAZ", "homeFirstSyncTitle", "homeFirstSyncHint",
    "googleCast", "dlna", "airPlay",
    "discordPresenceEpisodeStatus", "discordPresenceEpisodeTitleStatus",
    "phoneRemotePasteHint",
    "devicePairPortHint",
    "deinterlaceHelp", "castServerTranscodeFallbackHelp", "castServerTranscodeFallback",
    "proxyTypeHttp", "proxyTypeSocks5", "proxyRouteDownloadsSubtitle",
    "layoutMode", "layoutModeSubtitle", "layoutModeEnvForced", "layoutModeDesktop",
    "layoutModeRestartRequired",
    "episodesAiredAndUpcoming", "adLabel",
]

# Texts of other languages that are fixed.
TRANSLATIONS = {
    "retry": {
        "ar": "إعادة المحاولة", "de": "Erneut versuchen", "es": "Reintentar", "fr": "Réessayer",
        "hi": "पुनः प्रयास", "id": "Coba lagi", "it": "Riprova", "ja": "再試行", "ko": "다시 시도",
        "nl": "Opnieuw", "pl": "Ponów", "pt": "Tentar de novo", "ru": "Повторить",
        "sv": "Försök igen", "tr": "Yeniden dene", "uk": "Повторити", "vi": "Thử lại", "zh": "重试",
    },
    "nSources": {"de": "{count} Quellen", "ko": "소스 {count}개"},
    "minutesShort": {"de": "{minutes} Min", "sv": "{minutes} min", "ru": "{minutes} мин"},
    "sleepTimerOff": {"fr": "Désactivé"},
    "diagnosticsShareLog": {"hi": "शेयर करें"},
}


def read_texts(path):
    """The texts of a data file already written, by key, and its record of the English texts they
    were made from; both empty when there is no file."""
    try:
        with open(path, encoding="utf-8") as fh:
            doc = json.load(fh)
    except FileNotFoundError:
        return {}, {}
    texts = {k: v for k, v in doc.items() if not k.startswith("@") and isinstance(v, str)}
    return texts, dict(doc.get(TRANSLATED_FROM, {}))


def escape_literal(s):
    return s.replace("{", "{{").replace("}", "}}")


def template_of(pieces):
    return "".join(escape_literal(v) if kind == "lit" else "{" + v + "}" for kind, v in pieces)


def arg_descriptions(raw_args, names):
    """The meaning of each argument, from "name (kind): meaning; name2 (kind): ..."."""
    out = {}
    for i, name in enumerate(names):
        m = re.search(re.escape(name) + r"\s*\([^)]*\)\s*:\s*(.*)", raw_args)
        if not m:
            continue
        rest = m.group(1)
        nxt = names[i + 1] if i + 1 < len(names) else None
        if nxt:
            cut = re.search(r";\s*" + re.escape(nxt) + r"\s*\(", rest)
            if cut:
                rest = rest[:cut.start()]
        rest = rest.strip().rstrip(";").strip()
        if rest:
            out[name] = rest
    return out


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as fh:
        rows = json.load(fh)
    out_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data")

    english = {}   # key -> (text, [(name, type, description)], same_all)
    for row in rows:
        key = row["key"]
        if row["pieces"] is None:
            if key not in WORDED_TEXTS:
                sys.exit(f"{key}: text told in words and not supplied")
            text = WORDED_TEXTS[key]
        else:
            if key in WORDED_TEXTS:
                sys.exit(f"{key}: quoted in the table and supplied in words")
            text = template_of(row["pieces"])
        if row["args"] is None:
            sys.exit(f"{key}: unreadable arguments {row['raw_args']!r}")
        names = [n for n, _ in row["args"]]
        used = re.findall(r"(?<!\{)\{([A-Za-z_][A-Za-z0-9_]*)\}", text)
        if sorted(set(used)) != sorted(names):
            sys.exit(f"{key}: placeholders {used} do not match the arguments {names}")
        desc = arg_descriptions(row.get("raw_args", ""), names)
        args = [(n, t, desc.get(n)) for n, t in row["args"]]
        if key in english:
            if english[key][0] != text or [a[:2] for a in english[key][1]] != [a[:2] for a in args]:
                sys.exit(f"{key}: listed twice with different texts or arguments")
            continue
        english[key] = (text, args, bool(row.get("same_all")))
    for key, (args, text) in EXTRA_KEYS.items():
        if key in english:
            sys.exit(f"{key}: now has a table row; drop it from EXTRA_KEYS")
        english[key] = (text, args, False)
    for key in SAME_IN_ALL_LANGUAGES:
        if key not in english:
            sys.exit(f"{key}: marked as the same in all languages but unknown")
        text, args, _ = english[key]
        english[key] = (text, args, True)

    os.makedirs(out_dir, exist_ok=True)
    order = sorted(english, key=lambda k: (k.lower(), k))
    for lang in LANGUAGES:
        existing, existing_made_from = ({}, {}) if lang == "en" else read_texts(
            os.path.join(out_dir, f"app_{lang}.json"))
        doc, made_from = {"@@locale": lang}, {}
        for key in order:
            text, args, same = english[key]
            if lang == "en":
                own = text
            else:
                own = TRANSLATIONS.get(key, {}).get(lang)
                if own is not None:
                    made_from[key] = english_hash(text)
                elif not same and key in existing:
                    own = existing[key]
                    if key in existing_made_from:
                        made_from[key] = existing_made_from[key]
                if own is None:
                    continue
                if same:
                    sys.exit(f"{key}: fixed in every language but translated to {lang}")
            doc[key] = own
            meta = {}
            if args and lang == "en":
                meta["placeholders"] = {
                    n: ({"type": t, "description": d} if d else {"type": t})
                    for n, t, d in args}
            if same and lang == "en":
                meta["sameInAllLanguages"] = True
            if meta:
                doc["@" + key] = meta
        for key in TRANSLATIONS:
            if key not in english:
                sys.exit(f"{key}: translated but unknown")
        write_language_file(os.path.join(out_dir, f"app_{lang}.json"),
                            with_made_from(doc, made_from, order))
    print(f"{len(english)} keys, {len(LANGUAGES)} languages -> {out_dir}")


if __name__ == "__main__":
    main()
