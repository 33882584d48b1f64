#!/usr/bin/python3
"""Generates the typed message catalogue from the data files; the build runs it.

    generate_catalogue.py --data DIR --out DIR [--class NAME] [--header NAME]

Writes, under --out:
    l10n/<header>                  the catalogue class, one method per key
    app_localizations_tables.h     the layout of the text tables (internal)
    app_localizations_keys.cpp     the methods and the key names
    app_localizations_<code>.cpp   the texts of one language

The data are checked first, and every fault is reported with its language and key before the
build stops: each language file must be valid JSON and give every key of the English file (in
its order, none other), each text non-empty, with balanced braces and the same arguments as the
English text, each as often; a key marked as reading the same in every language may be left out
but not translated; a text equal to the English one is allowed only where the allow-list
data/same_as_english.txt names the key (for every language, or for the languages listed after
it). Beyond that, the texts themselves are checked:
  - each translation records, in the file's "@@translatedFrom" member, a hash of the English text
    it was made from; a changed English text fails until its translations are redone and stamped
    (--stamp KEY[:CODE,CODE...], run by hand after redoing them);
  - a text that differs from English only in case, spacing or punctuation is a copy, failing as
    one unless the allow-list names it;
  - every letter is of the language's script, but for codes (URL, PIN, H.264) and names that the
    English text of the key holds too (Plex, Wi-Fi);
  - a label of 15 characters or fewer in English stays within 2.5 times its length, unless
    data/long_labels.txt names the key and language with the reason.
Files whose content is unchanged are not rewritten, so editing one language recompiles only that
language.
"""
import argparse
import functools
import hashlib
import json
import os
import re
import sys
import unicodedata

# English first: it is the fallback of every other language and the locale used when none fits.
LANGUAGES = ["en", "ar", "de", "es", "fr", "hi", "id", "it", "ja", "ko", "nl", "pl", "pt", "ru",
             "sv", "tr", "uk", "vi", "zh"]

ARG_TYPES = {"text": "const QString&", "int": "int64_t", "any": "const L10nArg&"}

# Names a method or parameter cannot take in C++ (keywords, and macros Qt or libc define).
RESERVED = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
xor xor_eq emit signals slots foreach forever major minor assert errno unix linux
lookup format english forLanguageCode supportedLanguageCodes languageCode message
argumentCount
""".split())

SAME_AS_ENGLISH_FILE = "same_as_english.txt"
LONG_LABELS_FILE = "long_labels.txt"
# The member of a language file that maps each key to the hash of the English text translated.
TRANSLATED_FROM = "@@translatedFrom"
# A language that lacks hundreds of keys is told so in a few lines, not hundreds.
MAX_LISTED_MISSING = 20

KEY_RE = re.compile(r"^[a-z][A-Za-z0-9]*$")
NAME_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class DataError(Exception):
    pass


def parse_template(text, where):
    """Splits "Add {kind}?" into [("lit", "Add "), ("arg", "kind"), ("lit", "?")]."""
    out, lit, i = [], [], 0
    while i < len(text):
        c = text[i]
        if c == "{" and text.startswith("{{", i):
            lit.append("{")
            i += 2
        elif c == "}" and text.startswith("}}", i):
            lit.append("}")
            i += 2
        elif c == "{":
            end = text.find("}", i)
            name = text[i + 1:end] if end > 0 else ""
            if not NAME_RE.match(name):
                raise DataError(f"{where}: malformed placeholder at {text[i:i + 20]!r}")
            if lit:
                out.append(("lit", "".join(lit)))
                lit = []
            out.append(("arg", name))
            i = end + 1
        elif c == "}":
            raise DataError(f"{where}: unmatched '}}' (write '}}}}' for a brace)")
        else:
            if ord(c) < 0x20 and c != "\n":
                raise DataError(f"{where}: control character U+{ord(c):04X}")
            lit.append(c)
            i += 1
    if lit:
        out.append(("lit", "".join(lit)))
    return out


def load_language(path, code):
    try:
        with open(path, encoding="utf-8") as fh:
            doc = json.load(fh, object_pairs_hook=unique_members(path))
    except json.JSONDecodeError as e:
        raise DataError(f"{path}: not valid JSON: {e}") from None
    if not isinstance(doc, dict):
        raise DataError(f"{path}: must hold one JSON object")
    if doc.get("@@locale") != code:
        raise DataError(f"{path}: @@locale is {doc.get('@@locale')!r}, expected {code!r}")
    texts, meta = {}, {}
    made_from = doc.get(TRANSLATED_FROM, {})
    if code == "en" and TRANSLATED_FROM in doc:
        raise DataError(f"{path}: {TRANSLATED_FROM} belongs to the translations")
    if not isinstance(made_from, dict) or not all(isinstance(v, str) for v in made_from.values()):
        raise DataError(f"{path}: {TRANSLATED_FROM} must map keys to hashes")
    for k, v in doc.items():
        if k in ("@@locale", TRANSLATED_FROM):
            continue
        if k.startswith("@"):
            if not isinstance(v, dict):
                raise DataError(f"{path}: {k} must be an object")
            meta[k[1:]] = v
            continue
        if not KEY_RE.match(k):
            raise DataError(f"{path}: key {k!r} is not lowerCamelCase")
        if not isinstance(v, str):
            raise DataError(f"{path}: {k} must be a text")
        texts[k] = v
    for k in meta:
        if k not in texts:
            raise DataError(f"{path}: @{k} without a text")
    return texts, meta, made_from


def unique_members(path):
    """A JSON object hook that refuses a key given twice (json would keep the last silently)."""
    def hook(pairs):
        seen = set()
        for k, _ in pairs:
            if k in seen:
                raise DataError(f"{path}: {k}: given twice")
            seen.add(k)
        return dict(pairs)
    return hook


def load_same_as_english(path, keys):
    """The allow-list: key -> None (every language) or the set of languages it names."""
    allowed = {}
    if not os.path.exists(path):
        return allowed
    with open(path, encoding="utf-8") as fh:
        for n, line in enumerate(fh, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            where = f"{os.path.basename(path)}:{n}"
            key, langs = words[0], words[1:]
            if key not in keys:
                raise DataError(f"{where}: {key} is not a key of the English catalogue")
            if key in allowed:
                raise DataError(f"{where}: {key} is listed twice")
            for lang in langs:
                if lang not in LANGUAGES[1:]:
                    raise DataError(f"{where}: {key}: {lang!r} is not a translated language")
            allowed[key] = set(langs) if langs else None
    return allowed


def placeholders_of(meta, where):
    ph = meta.get("placeholders", {})
    out = []
    for name, spec in ph.items():
        if not NAME_RE.match(name):
            raise DataError(f"{where}: bad argument name {name!r}")
        t = spec.get("type") if isinstance(spec, dict) else None
        if t not in ARG_TYPES:
            raise DataError(f"{where}: argument {name} has type {t!r}; use text, int or any")
        out.append((name, t))
    return out


def load_catalogue(data_dir):
    files = {f for f in os.listdir(data_dir) if f.endswith(".json")}
    expected = {f"app_{c}.json" for c in LANGUAGES}
    if files != expected:
        raise DataError(f"{data_dir}: language files {sorted(files ^ expected)} missing or unexpected")
    en_texts, en_meta, _ = load_language(os.path.join(data_dir, "app_en.json"), "en")
    keys = sorted(en_texts)  # code-unit order, so the table can be searched by name
    info = {}
    for k in keys:
        where = f"app_en.json: {k}"
        args = placeholders_of(en_meta.get(k, {}), where)
        pieces = parse_template(en_texts[k], where)
        check_pieces(pieces, args, where)
        info[k] = {"args": args, "same": bool(en_meta.get(k, {}).get("sameInAllLanguages"))}
    tables = {"en": {k: parse_template(en_texts[k], k) for k in keys}}
    allowed = load_same_as_english(os.path.join(data_dir, SAME_AS_ENGLISH_FILE), en_texts)
    long_labels = load_long_labels(os.path.join(data_dir, LONG_LABELS_FILE), en_texts)
    en_order = list(en_texts)  # the English file's own order, which every language follows
    errors = []
    for code in LANGUAGES[1:]:
        try:
            tables[code] = load_translation(data_dir, code, en_texts, en_order, info, allowed,
                                            long_labels)
        except DataError as e:
            errors.append(str(e))
        except LanguageErrors as e:
            errors.extend(e.faults)
    if errors:
        raise LanguageErrors(errors)
    return keys, info, tables


class LanguageErrors(Exception):
    def __init__(self, faults):
        super().__init__("\n".join(faults))
        self.faults = faults


def load_translation(data_dir, code, en_texts, en_order, info, allowed, long_labels):
    """The parsed texts of one language; raises LanguageErrors with every fault it found."""
    name = f"app_{code}.json"
    texts, meta, made_from = load_language(os.path.join(data_dir, name), code)
    faults, table = [], {}
    for k in made_from:
        if k not in texts:
            faults.append(f"{name}: {k}: {TRANSLATED_FROM} names a key without a text here")
    for k, text in texts.items():
        where = f"{name}: {k}"
        try:
            if k not in info:
                raise DataError(f"{where}: not a key of the English catalogue")
            if k in meta:  # optional here; when given it must say what English says
                args = placeholders_of(meta[k], where)
                if args != info[k]["args"]:
                    raise DataError(f"{where}: arguments {args} differ from English {info[k]['args']}")
            if not text.strip():
                raise DataError(f"{where}: empty text")
            if info[k]["same"]:
                if text != en_texts[k]:
                    raise DataError(f"{where}: reads the same in every language; remove it")
            elif is_copy(text, en_texts[k]) and not same_allowed(allowed, k, code):
                what = ("same text as" if text == en_texts[k]
                        else "differs only in case, spacing or punctuation from")
                raise DataError(f"{where}: {what} English; translate it, or list the key in "
                                f"{SAME_AS_ENGLISH_FILE}")
            pieces = parse_template(text, where)
            check_pieces(pieces, info[k]["args"], where)
            check_argument_uses(pieces, parse_template(en_texts[k], k), where)
            check_made_from(made_from.get(k), en_texts[k], k, code, where)
            check_script(pieces, en_texts[k], code, where)
            check_length(text, en_texts[k], (k, code) in long_labels, where)
            table[k] = pieces
        except DataError as e:
            faults.append(str(e))
    missing = [k for k in en_order if k not in texts and not info[k]["same"]]
    faults += [f"{name}: {k}: missing" for k in missing[:MAX_LISTED_MISSING]]
    if len(missing) > MAX_LISTED_MISSING:
        faults.append(f"{name}: and {len(missing) - MAX_LISTED_MISSING} more keys missing")
    present = [k for k in texts if k in info]
    expected = [k for k in en_order if k in texts]
    if present != expected:
        at = next(i for i, (a, b) in enumerate(zip(present, expected)) if a != b)
        faults.append(f"{name}: {present[at]}: out of order (the English file has {expected[at]} here)")
    for (k, c), n in long_labels.items():
        if c == code and k in table and not too_long(texts[k], en_texts[k]):
            faults.append(f"{LONG_LABELS_FILE}:{n}: {k} {code}: fits now; remove the line")
    if faults:
        raise LanguageErrors(faults)
    return table


def same_allowed(allowed, key, code):
    if key not in allowed:
        return False
    return allowed[key] is None or code in allowed[key]


def check_argument_uses(pieces, en_pieces, where):
    """Each argument as often as in English: a repeated or dropped one changes what the text says."""
    def uses(ps):
        out = {}
        for kind, v in ps:
            if kind == "arg":
                out[v] = out.get(v, 0) + 1
        return out
    mine, english = uses(pieces), uses(en_pieces)
    for n in sorted(set(mine) | set(english)):
        if mine.get(n, 0) != english.get(n, 0):
            raise DataError(f"{where}: {{{n}}} used {mine.get(n, 0)} times, English uses it "
                            f"{english.get(n, 0)} times")


def english_hash(text):
    """What a translation records of the English text it was made from."""
    return hashlib.sha256(text.encode("utf-8")).hexdigest()[:8]


def check_made_from(recorded, english, key, code, where):
    if recorded is None:
        raise DataError(f"{where}: records no English text it was made from; once the text is "
                        f"checked, stamp it (--stamp {key}:{code})")
    if recorded != english_hash(english):
        raise DataError(f"{where}: made from an earlier English text (now {english!r}); redo the "
                        f"translation, then stamp it (--stamp {key}:{code})")


@functools.lru_cache(maxsize=None)
def folded(text):
    """The text without case, blanks and punctuation: what a near copy shares with English."""
    return "".join(c for c in text.casefold()
                   if not unicodedata.category(c).startswith(("P", "Z")) and not c.isspace())


def is_copy(text, english):
    """Equal to English, or equal but for case, blanks and punctuation where English has words to
    translate (a bare "{percent}%" may take the language's own sign)."""
    if text == english:
        return True
    f = folded(without_arguments(english))
    return (bool(f) and folded(without_arguments(text)) == f
            and arguments_of(text) == arguments_of(english))


# A placeholder, not a literal brace pair ("{{name}}").
ARGUMENT_RE = re.compile(r"(?<!\{)\{[A-Za-z_][A-Za-z0-9_]*\}(?!\})")


def without_arguments(text):
    return ARGUMENT_RE.sub(" ", text)


def arguments_of(text):
    return ARGUMENT_RE.findall(text)


# The scripts whose letters each language writes, by the prefix of the Unicode character names;
# every other language writes Latin letters.
SCRIPTS = {
    "ar": ("ARABIC",),
    "hi": ("DEVANAGARI",),
    "ja": ("HIRAGANA", "KATAKANA", "CJK UNIFIED IDEOGRAPH", "CJK COMPATIBILITY IDEOGRAPH",
           "IDEOGRAPHIC ITERATION MARK"),
    "ko": ("HANGUL",),
    "ru": ("CYRILLIC",),
    "uk": ("CYRILLIC",),
    "zh": ("CJK UNIFIED IDEOGRAPH", "CJK COMPATIBILITY IDEOGRAPH"),
}
SCRIPT_NAMES = {"ar": "Arabic", "hi": "Devanagari", "ja": "kana or kanji", "ko": "Hangul",
                "ru": "Cyrillic", "uk": "Cyrillic", "zh": "Han"}


@functools.lru_cache(maxsize=None)
def script_of(c):
    try:
        return unicodedata.name(c)
    except ValueError:
        return ""


def is_latin(c):
    return script_of(c).startswith("LATIN") or c in "ªº"  # the ordinal marks of 1.ª, 2.º


def latin_words(text):
    """The runs of Latin letters and digits; a code or name in a text of another script stands
    without blanks beside it ("Plexを追加", "وIPTV")."""
    words, run = [], []
    for c in text + " ":
        if (c.isalpha() and is_latin(c)) or ("0" <= c <= "9"):
            run.append(c)
        elif run:
            words.append("".join(run))
            run = []
    return [w for w in words if not w.isdigit()]


def check_script(pieces, english, code, where):
    """Every letter is of the language's script, but for codes and names taken from English."""
    scripts = SCRIPTS.get(code, ("LATIN",))
    literal = "".join(v for kind, v in pieces if kind == "lit")
    letters = [c for c in literal if unicodedata.category(c).startswith("L")]
    foreign = [c for c in letters if not script_of(c).startswith(scripts) and not is_latin(c)]
    if foreign:
        raise DataError(f"{where}: {foreign[0]!r} is not in the language's script "
                        f"({SCRIPT_NAMES.get(code, 'Latin')})")
    if code not in SCRIPTS:
        return
    # Latin letters stand only in codes (URL, H264, mp3) and in names the English text holds.
    english_words = set(latin_words(english))
    for word in latin_words(literal):
        if not (word.isupper() or any(c.isdigit() for c in word) or word in english_words):
            raise DataError(f"{where}: {word!r} is not in the language's script "
                            f"({SCRIPT_NAMES[code]}) nor a code or name of the English text")


# Short labels sit on buttons and chips; a translation far longer than English breaks them.
SHORT_LABEL = 15
MAX_LABEL_RATIO = 2.5


@functools.lru_cache(maxsize=None)
def label_length(text):
    """Characters as shown, an argument counted as one; direction marks and isolates take no room."""
    return sum(sum(unicodedata.category(c) != "Cf" for c in v) if kind == "lit" else 1
               for kind, v in parse_template(text, ""))


def too_long(text, english):
    n = label_length(english)
    return n <= SHORT_LABEL and label_length(text) > MAX_LABEL_RATIO * n


def check_length(text, english, listed, where):
    if too_long(text, english) and not listed:
        raise DataError(f"{where}: {label_length(text)} characters for {label_length(english)} in "
                        f"English (more than {MAX_LABEL_RATIO}×); shorten it, or list it with the "
                        f"reason in {LONG_LABELS_FILE}")


def load_long_labels(path, keys):
    """The reviewed labels longer than the rule allows: (key, code) -> line number."""
    listed = {}
    if not os.path.exists(path):
        return listed
    with open(path, encoding="utf-8") as fh:
        for n, line in enumerate(fh, 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            where = f"{LONG_LABELS_FILE}:{n}"
            words = line.split(None, 2)
            if len(words) < 3:
                raise DataError(f"{where}: give the key, the language and the reason")
            key, code = words[0], words[1]
            if key not in keys:
                raise DataError(f"{where}: {key} is not a key of the English catalogue")
            if code not in LANGUAGES[1:]:
                raise DataError(f"{where}: {key}: {code!r} is not a translated language")
            if (key, code) in listed:
                raise DataError(f"{where}: {key} {code} is listed twice")
            listed[(key, code)] = n
    return listed


# Arguments are stored in the templates as the code units 1 to 8.
MAX_ARGUMENTS = 8


def check_pieces(pieces, args, where):
    if len(args) > MAX_ARGUMENTS:
        raise DataError(f"{where}: more than {MAX_ARGUMENTS} arguments")
    used = [v for kind, v in pieces if kind == "arg"]
    names = [n for n, _ in args]
    unknown = sorted(set(used) - set(names))
    if unknown:
        raise DataError(f"{where}: placeholders {unknown} are not declared arguments")
    missing = [n for n in names if n not in used]
    if missing:
        raise DataError(f"{where}: arguments {missing} do not appear in the text")


# ---------- output ----------

def cpp_name(name):
    return name + "_" if name in RESERVED else name


def utf16_len(s):
    return sum(2 if ord(c) > 0xFFFF else 1 for c in s)


def cpp_u16(s):
    """A u"" literal; argument markers are octal escapes (always three digits)."""
    out = []
    for c in s:
        o = ord(c)
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        elif o < 0x20 or o == 0x7F:
            out.append(f"\\{o:03o}")
        else:
            out.append(c)
    return 'u"' + "".join(out) + '"'


def stored_form(pieces, args):
    """The stored template: literal text with argument i written as code unit i + 1."""
    index = {n: i for i, (n, _) in enumerate(args)}
    return "".join(v if kind == "lit" else chr(index[v] + 1) for kind, v in pieces)


def params_of(args):
    return ", ".join(f"{ARG_TYPES[t]} {cpp_name(n)}" for n, t in args)


def header(class_name, keys, info):
    lines = [
        "#pragma once",
        "",
        "// Generated by src/l10n/tools/generate_catalogue.py from src/l10n/data: edit those, not this.",
        "",
        '#include "l10n/l10n_arg.h"',
        "",
        "#include <QString>",
        "#include <QStringList>",
        "#include <QStringView>",
        "",
        "#include <cstdint>",
        "#include <initializer_list>",
        "#include <optional>",
        "",
        "namespace zelv {",
        "",
        "// The message catalogue of one language: one method per message key. An argument is inserted",
        "// once, as it is (a text unchanged, an integer in plain decimal), and never read again. A",
        "// language without a text of its own for a key answers the English text. Catalogues hold no",
        "// state; copies are interchangeable.",
        f"class {class_name} {{",
        "public:",
        f"    static constexpr int kLanguageCount = {len(LANGUAGES)};",
        f"    static constexpr int kKeyCount = {len(keys)};",
        "",
        f"    static const {class_name}& english();",
        "    // The catalogue of a supported language code, compared exactly (\"de\", not \"DE\" or",
        "    // \"de_AT\"); nullptr for any other code.",
        f"    static const {class_name}* forLanguageCode(QStringView code);",
        "    // The supported language codes, English first, then alphabetical.",
        "    static const QStringList& supportedLanguageCodes();",
        "    // -1 for a key the catalogue does not have.",
        "    static int argumentCount(QStringView key);",
        "",
        "    QString languageCode() const;",
        f"    bool operator==(const {class_name}& other) const {{ return m_language == other.m_language; }}",
        "",
        "    // A message by its key name, for callers that know the key only at run time (QML, served",
        "    // pages); nullopt for an unknown key or a wrong number of arguments.",
        "    std::optional<QString> message(QStringView key, const QStringList& args = {}) const;",
        "",
    ]
    for k in keys:
        lines.append(f"    QString {cpp_name(k)}({params_of(info[k]['args'])}) const;")
    lines += [
        "",
        "private:",
        f"    explicit constexpr {class_name}(int language) : m_language(language) {{}}",
        "    QString lookup(int key) const;",
        "    QString format(int key, std::initializer_list<QStringView> args) const;",
        "",
        "    int m_language;",
        "};",
        "",
        "} // namespace zelv",
        "",
    ]
    return "\n".join(lines)


def tables_header(keys):
    return "\n".join([
        "#pragma once",
        "",
        "// Generated by src/l10n/tools/generate_catalogue.py: the layout of the text tables.",
        "",
        "#include <cstdint>",
        "",
        "namespace zelv::l10n_tables {",
        "",
        "// Where one key's text sits in its language's text block; offset -1 when the language has",
        "// no text of its own for the key.",
        "struct Slot {",
        "    int32_t offset;",
        "    int32_t length;",
        "};",
        "",
        "struct Language {",
        "    const char16_t* code;",
        "    const char16_t* text;",
        "    const Slot* entries;",
        "};",
        "",
        "struct KeyName {",
        "    const char16_t* name;",
        "    int32_t length;",
        "    int32_t argumentCount;",
        "};",
        "",
        f"inline constexpr int kKeyCount = {len(keys)};",
        f"inline constexpr int kLanguageCount = {len(LANGUAGES)};",
        "",
        "// By key index, which is the order of the key names.",
        "extern const KeyName kKeyNames[kKeyCount];",
        "// In the order of the supported languages, English first.",
        "extern const Language* const kLanguages[kLanguageCount];",
        "",
        *[f"extern const Language kLanguage_{c};" for c in LANGUAGES],
        "",
        "} // namespace zelv::l10n_tables",
        "",
    ])


def keys_source(class_name, header_name, keys, info):
    lines = [
        "// Generated by src/l10n/tools/generate_catalogue.py from src/l10n/data: edit those, not this.",
        "",
        f'#include "l10n/{header_name}"',
        "",
        '#include "app_localizations_tables.h"',
        "",
        "namespace zelv {",
        "",
        "namespace l10n_tables {",
        "",
        "const KeyName kKeyNames[kKeyCount] = {",
    ]
    for k in keys:
        lines.append(f"    {{{cpp_u16(k)}, {len(k)}, {len(info[k]['args'])}}},")
    lines += [
        "};",
        "",
        "const Language* const kLanguages[kLanguageCount] = {",
        *[f"    &kLanguage_{c}," for c in LANGUAGES],
        "};",
        "",
        "} // namespace l10n_tables",
        "",
    ]
    for i, k in enumerate(keys):
        args = info[k]["args"]
        sig = f"QString {class_name}::{cpp_name(k)}({params_of(args)}) const"
        if not args:
            lines.append(f"{sig} {{ return lookup({i}); }}")
            continue
        values = []
        for n, t in args:
            if t == "text":
                values.append(cpp_name(n))
            elif t == "int":
                values.append(f"QString::number({cpp_name(n)})")
            else:
                values.append(f"{cpp_name(n)}.text()")
        lines.append(f"{sig} {{")
        lines.append(f"    return format({i}, {{{', '.join(values)}}});")
        lines.append("}")
    lines += ["", "} // namespace zelv", ""]
    return "\n".join(lines)


def language_source(code, keys, info, table):
    lines = [
        "// Generated by src/l10n/tools/generate_catalogue.py from src/l10n/data: edit those, not this.",
        "",
        '#include "app_localizations_tables.h"',
        "",
        "namespace zelv::l10n_tables {",
        "",
        "namespace {",
        "",
    ]
    slots, chunks, offset = [], [], 0
    for k in keys:
        pieces = table.get(k)
        if pieces is None:
            slots.append("{-1, 0}")
            continue
        s = stored_form(pieces, info[k]["args"])
        n = utf16_len(s)
        slots.append(f"{{{offset}, {n}}}")
        chunks.append((cpp_u16(s), k))
        offset += n
    if chunks:
        lines.append("constexpr char16_t kText[] =")
        for i, (literal, k) in enumerate(chunks):
            end = ";" if i == len(chunks) - 1 else ""
            lines.append(f"    {literal}{end} // {k}")
    else:
        lines.append('constexpr char16_t kText[] = u"";')
    lines += ["", "constexpr Slot kSlots[kKeyCount] = {"]
    for k, s in zip(keys, slots):
        lines.append(f"    {s}, // {k}")
    lines += [
        "};",
        "",
        "} // namespace",
        "",
        f'extern const Language kLanguage_{code} = {{u"{code}", kText, kSlots}};',
        "",
        "} // namespace zelv::l10n_tables",
        "",
    ]
    return "\n".join(lines)


def write_if_changed(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as fh:
            if fh.read() == content:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        fh.write(content)
    os.replace(tmp, path)


def write_language_file(path, doc):
    """Writes a language file as the tools write them all: two-space indent, text as is."""
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        json.dump(doc, fh, ensure_ascii=False, indent=2)
        fh.write("\n")
    os.replace(tmp, path)


def with_made_from(doc, made_from, en_order):
    """The language file's members with its record of English texts last, in the English order."""
    out = {k: v for k, v in doc.items() if k != TRANSLATED_FROM}
    if made_from:
        out[TRANSLATED_FROM] = {k: made_from[k] for k in en_order if k in made_from}
    return out


def stamp(data_dir, specs):
    """Records that the translations named by specs ("key" or "key:de,fr") are made from today's
    English text; run after the translator has redone them."""
    en_texts, _, _ = load_language(os.path.join(data_dir, "app_en.json"), "en")
    wanted = {}
    for spec in specs:
        key, _, codes = spec.partition(":")
        if key not in en_texts:
            raise DataError(f"--stamp {spec}: {key} is not a key of the English catalogue")
        for code in (codes.split(",") if codes else LANGUAGES[1:]):
            if code not in LANGUAGES[1:]:
                raise DataError(f"--stamp {spec}: {code!r} is not a translated language")
            wanted.setdefault(code, []).append(key)
    for code, keys in wanted.items():
        path = os.path.join(data_dir, f"app_{code}.json")
        texts, _, made_from = load_language(path, code)
        with open(path, encoding="utf-8") as fh:
            doc = json.load(fh)
        for key in keys:
            if key not in texts:
                raise DataError(f"--stamp: app_{code}.json has no text for {key}")
            made_from[key] = english_hash(en_texts[key])
        write_language_file(path, with_made_from(doc, made_from, list(en_texts)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--data", required=True)
    ap.add_argument("--out", help="where the sources go; needed unless checking or stamping")
    ap.add_argument("--class", dest="class_name", default="AppLocalizations")
    ap.add_argument("--header", default="app_localizations.h")
    ap.add_argument("--check", action="store_true", help="only check the data")
    ap.add_argument("--stamp", nargs="+", metavar="KEY[:CODE,...]",
                    help="record that these translations follow today's English, and stop")
    a = ap.parse_args()
    try:
        if a.stamp:
            stamp(a.data, a.stamp)
            return 0
        keys, info, tables = load_catalogue(a.data)
    except LanguageErrors as e:
        for fault in e.faults:
            print(f"message catalogue: {fault}", file=sys.stderr)
        print(f"message catalogue: {len(e.faults)} faults in the language files", file=sys.stderr)
        return 1
    except DataError as e:
        print(f"message catalogue: {e}", file=sys.stderr)
        return 1
    if a.check:
        return 0
    if not a.out:
        ap.error("--out is needed to write the sources")
    write_if_changed(os.path.join(a.out, "l10n", a.header), header(a.class_name, keys, info))
    write_if_changed(os.path.join(a.out, "app_localizations_tables.h"), tables_header(keys))
    write_if_changed(os.path.join(a.out, "app_localizations_keys.cpp"),
                     keys_source(a.class_name, a.header, keys, info))
    for code in LANGUAGES:
        write_if_changed(os.path.join(a.out, f"app_localizations_{code}.cpp"),
                         language_source(code, keys, info, tables[code]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
