#!/usr/bin/python3
"""The message catalogue generator on small data folders and on copies of the real one: a sound
folder builds; each kind of broken language file fails, naming the language file and the key."""
import contextlib
import copy
import importlib.util
import io
import json
import os
import sys
import tempfile
import unittest

GENERATOR = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "../../src/l10n/tools/generate_catalogue.py")
REAL_DATA = os.path.join(os.path.dirname(os.path.abspath(GENERATOR)), "..", "data")


def load_tool(name):
    path = os.path.join(os.path.dirname(os.path.abspath(GENERATOR)), f"{name}.py")
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


gen = load_tool("generate_catalogue")
importer = load_tool("import_messages")

ENGLISH = {
    "@@locale": "en",
    "appTitle": "ZELV",
    "@appTitle": {"sameInAllLanguages": True},
    "channels": "Channels",
    "nSources": "{count} sources",
    "@nSources": {"placeholders": {"count": {"type": "int"}}},
    "ok": "OK",
    "welcome": "Hello, {name}! {{braces}} stay",
    "@welcome": {"placeholders": {"name": {"type": "text"}}},
}

ALLOW_LIST = "# brand names and codes\nok\n"


# A word in each language's script, so the small folders pass the script check.
WORDS = {"ar": "قنوات", "hi": "चैनल", "ja": "チャンネル", "ko": "채널", "ru": "Каналы", "uk": "Канали",
         "zh": "频道"}


def translation(code):
    """A sound file for one language: every key but the one that reads the same everywhere, each
    recorded as made from today's English."""
    word = WORDS.get(code, f"Kanäle-{code}")
    doc = {
        "@@locale": code,
        "channels": word,
        "nSources": f"{word} {{count}}",
        "ok": "OK",
        "welcome": f"{word} {{name}} {{{{braces}}}}",
    }
    doc["@@translatedFrom"] = {k: gen.english_hash(ENGLISH[k]) for k in doc if not k.startswith("@")}
    return doc


def sound_folder():
    files = {"app_en.json": copy.deepcopy(ENGLISH)}
    for code in gen.LANGUAGES[1:]:
        files[f"app_{code}.json"] = translation(code)
    files["same_as_english.txt"] = ALLOW_LIST
    return files


def real_folder():
    """The catalogue's own data files: JSON ones parsed, lists as text."""
    files = {}
    for name in sorted(os.listdir(REAL_DATA)):
        with open(os.path.join(REAL_DATA, name), encoding="utf-8") as fh:
            files[name] = json.load(fh) if name.endswith(".json") else fh.read()
    return files


def write_folder(files, data):
    os.makedirs(data, exist_ok=True)
    for name, content in files.items():
        with open(os.path.join(data, name), "w", encoding="utf-8") as fh:
            fh.write(content if isinstance(content, str) else json.dumps(content, ensure_ascii=False))


def call(*args):
    """The generator's entry point with these arguments; returns (exit code, stderr)."""
    err = io.StringIO()
    saved_argv = sys.argv
    sys.argv = ["generate_catalogue.py", *args]
    try:
        with contextlib.redirect_stderr(err):
            code = gen.main()
    finally:
        sys.argv = saved_argv
    return code, err.getvalue()


def run(files):
    """Runs the generator on a folder holding files; returns (exit code, stderr, built)."""
    with tempfile.TemporaryDirectory() as root:
        data, out = os.path.join(root, "data"), os.path.join(root, "out")
        write_folder(files, data)
        code, err = call("--data", data, "--out", out)
        built = os.path.exists(os.path.join(out, "app_localizations_de.cpp"))
        return code, err, built


def with_german(**changes):
    """The sound folder with German texts changed; None removes the key."""
    files = sound_folder()
    de = files["app_de.json"]
    for k, v in changes.items():
        if v is None:
            del de[k]
        else:
            de[k] = v
    return files


class GenerateCatalogue(unittest.TestCase):
    def test_sound_folder_builds(self):
        code, err, built = run(sound_folder())
        self.assertEqual(code, 0, err)
        self.assertTrue(built)

    def test_broken_language_files_fail(self):
        broken_json = sound_folder()
        broken_json["app_de.json"] = '{"@@locale": "de", "channels": "Kanäle",}'
        twice = sound_folder()
        twice["app_de.json"] = '{"@@locale": "de", "channels": "Kanäle", "channels": "Sender"}'
        reordered = sound_folder()
        de = reordered["app_de.json"]
        reordered["app_de.json"] = {"@@locale": "de", "nSources": de["nSources"], "channels": de["channels"],
                                    "ok": de["ok"], "welcome": de["welcome"]}
        wrong_meta = with_german()
        wrong_meta["app_de.json"]["@nSources"] = {"placeholders": {"count": {"type": "text"}}}
        cases = [
            ("missing key", with_german(channels=None), "app_de.json: channels: missing"),
            ("unknown key", with_german(channel="Kanal"), "app_de.json: channel: not a key of the English"),
            ("extra argument", with_german(nSources="{count} Quellen von {name}"),
             "app_de.json: nSources: placeholders ['name'] are not declared"),
            ("lost argument", with_german(welcome="Hallo!"), "app_de.json: welcome: arguments ['name'] do not appear"),
            ("argument twice", with_german(nSources="{count} Quellen ({count})"),
             "app_de.json: nSources: {count} used 2 times, English uses it 1 times"),
            ("empty text", with_german(channels=""), "app_de.json: channels: empty text"),
            ("blank text", with_german(channels="  "), "app_de.json: channels: empty text"),
            ("unlisted same as English", with_german(channels="Channels"),
             "app_de.json: channels: same text as English"),
            ("unclosed brace", with_german(welcome="Hallo {name"), "app_de.json: welcome: malformed placeholder"),
            ("stray closing brace", with_german(welcome="Hallo {name} }"), "app_de.json: welcome: unmatched '}'"),
            ("translated fixed text", with_german(appTitle="Zelv"), "app_de.json: appTitle: reads the same"),
            ("broken JSON", broken_json, "app_de.json: not valid JSON"),
            ("key given twice", twice, "app_de.json: channels: given twice"),
            ("out of order", reordered, "app_de.json: nSources: out of order"),
            ("argument of another type", wrong_meta, "app_de.json: nSources: arguments"),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, err, built = run(files)
                self.assertEqual(code, 1, err)
                self.assertIn(expected, err)
                self.assertFalse(built)

    def test_allow_list(self):
        # An entry naming languages allows the English text in those only.
        files = sound_folder()
        files["same_as_english.txt"] = "ok de fr  # the word is used as is there\n"
        code, err, _ = run(files)
        self.assertEqual(code, 1)
        self.assertIn("app_es.json: ok: same text as English", err)
        self.assertNotIn("app_de.json: ok", err)
        self.assertNotIn("app_fr.json: ok", err)
        cases = [
            ("unknown key", "okay\n", "same_as_english.txt:1: okay is not a key"),
            ("unknown language", "# codes\nok de xx\n", "same_as_english.txt:2: ok: 'xx' is not"),
            ("English itself", "ok en\n", "'en' is not a translated language"),
            ("listed twice", "ok\nok de\n", "same_as_english.txt:2: ok is listed twice"),
        ]
        for name, allow_list, expected in cases:
            with self.subTest(name):
                files = sound_folder()
                files["same_as_english.txt"] = allow_list
                code, err, _ = run(files)
                self.assertEqual(code, 1, err)
                self.assertIn(expected, err)

    def test_every_fault_is_reported(self):
        files = with_german(channels=None)
        files["app_fr.json"]["welcome"] = "Bonjour"
        code, err, _ = run(files)
        self.assertEqual(code, 1)
        self.assertIn("app_de.json: channels: missing", err)
        self.assertIn("app_fr.json: welcome: arguments ['name'] do not appear", err)



def mutated(change):
    """A copy of the real data with change applied to its files."""
    files = real_folder()
    change(files)
    return files


def set_text(code, key, text):
    def change(files):
        files[f"app_{code}.json"][key] = text
    return change


def append_line(name, line):
    def change(files):
        files[name] = files[name] + line + "\n"
    return change


class RealCatalogue(unittest.TestCase):
    """The checks of the texts themselves, on copies of the catalogue's own data."""

    def test_real_data_builds(self):
        code, err, built = run(real_folder())
        self.assertEqual(code, 0, err)
        self.assertTrue(built)

    def test_changed_english_fails_until_restamped(self):
        def change(files):
            files["app_en.json"]["episodes"] = "All episodes"
        with tempfile.TemporaryDirectory() as root:
            data = os.path.join(root, "data")
            write_folder(mutated(change), data)
            code, err = call("--data", data, "--check")
            self.assertEqual(code, 1)
            for lang in gen.LANGUAGES[1:]:
                self.assertIn(f"app_{lang}.json: episodes: made from an earlier English text", err)
            # Stamping some languages clears those only.
            self.assertEqual(call("--data", data, "--stamp", "episodes:de,fr")[0], 0)
            code, err = call("--data", data, "--check")
            self.assertNotIn("app_de.json: episodes", err)
            self.assertNotIn("app_fr.json: episodes", err)
            self.assertIn("app_es.json: episodes: made from an earlier English text", err)
            self.assertEqual(call("--data", data, "--stamp", "episodes")[0], 0)
            self.assertEqual(call("--data", data, "--check"), (0, ""))
            with open(os.path.join(data, "app_de.json"), encoding="utf-8") as fh:
                self.assertEqual(json.load(fh)["@@translatedFrom"]["episodes"],
                                 gen.english_hash("All episodes"))

    def test_stamp_refuses_what_it_cannot_record(self):
        cases = [
            ("unknown key", "casts", "--stamp casts: casts is not a key"),
            ("unknown language", "cast:de,xx", "'xx' is not a translated language"),
            ("no text to stamp", "appTitle:de", "app_de.json has no text for appTitle"),
        ]
        for name, spec, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                data = os.path.join(root, "data")
                write_folder(real_folder(), data)
                code, err = call("--data", data, "--stamp", spec)
                self.assertEqual(code, 1)
                self.assertIn(expected, err)

    def test_each_check_fails_on_a_mutated_copy(self):
        def drop_record(files):
            del files["app_de.json"]["@@translatedFrom"]["cast"]

        def record_without_text(files):
            files["app_fr.json"]["@@translatedFrom"]["appTitle"] = "00000000"

        def record_of_other_text(files):
            files["app_ja.json"]["@@translatedFrom"]["cast"] = gen.english_hash("Cast to")

        cases = [
            # The record of the English text translated.
            ("translation without its record", drop_record,
             "app_de.json: cast: records no English text it was made from"),
            ("record of a key without a text", record_without_text,
             "app_fr.json: appTitle: @@translatedFrom names a key without a text here"),
            ("record of another English text", record_of_other_text,
             "app_ja.json: cast: made from an earlier English text (now 'Cast')"),
            # Copies of English, exact or near.
            ("exact copy", set_text("sv", "cancel", "Cancel"), "app_sv.json: cancel: same text as English"),
            ("copy in other case", set_text("de", "cancel", "CANCEL"),
             "app_de.json: cancel: differs only in case, spacing or punctuation from English"),
            ("copy with other blanks", set_text("es", "addSource", "Add  source"),
             "app_es.json: addSource: differs only in case"),
            ("copy with other punctuation", set_text("it", "addedToName", "Added-to: {playlist}"),
             "app_it.json: addedToName: differs only in case"),
            # Letters of another script.
            ("Latin in Russian", set_text("ru", "cancel", "Otmena"),
             "app_ru.json: cancel: 'Otmena' is not in the language's script (Cyrillic)"),
            ("Latin letter inside a Ukrainian word", set_text("uk", "cancel", "Скасyвати"),
             "app_uk.json: cancel: 'y' is not in the language's script (Cyrillic)"),
            ("Cyrillic letter in German", set_text("de", "cancel", "\u0410bbrechen"),
             "app_de.json: cancel: 'А' is not in the language's script (Latin)"),
            ("Hangul in Japanese", set_text("ja", "cancel", "취소"),
             "app_ja.json: cancel: '취' is not in the language's script (kana or kanji)"),
            ("kana in Chinese", set_text("zh", "cancel", "キャンセル"),
             "app_zh.json: cancel: 'キ' is not in the language's script (Han)"),
            ("Han in Korean", set_text("ko", "cancel", "取消"),
             "app_ko.json: cancel: '取' is not in the language's script (Hangul)"),
            ("English word in Arabic", set_text("ar", "cancel", "إلغاء now"),
             "app_ar.json: cancel: 'now' is not in the language's script (Arabic) nor a code"),
            ("English word in Hindi", set_text("hi", "cancel", "रद्द cancel"),
             "app_hi.json: cancel: 'cancel' is not in the language's script (Devanagari)"),
            # Short labels.
            ("label past 2.5 times English", set_text("de", "cast", "Schauspielerinnen und Schauspieler"),
             "app_de.json: cast: 34 characters for 4 in English (more than 2.5×)"),
            ("reviewed label that fits now", set_text("de", "add", "Dazu"),
             "add de: fits now; remove the line"),
            ("reviewed label without a reason", append_line("long_labels.txt", "cast de"),
             "give the key, the language and the reason"),
            ("reviewed label of no key", append_line("long_labels.txt", "casts de too long"),
             "casts is not a key of the English catalogue"),
            ("reviewed label of no language", append_line("long_labels.txt", "cast xx too long"),
             "cast: 'xx' is not a translated language"),
            ("reviewed label twice", append_line("long_labels.txt", "add de again"),
             "add de is listed twice"),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                code, err, built = run(mutated(change))
                self.assertEqual(code, 1, err)
                self.assertIn(expected, err)
                self.assertFalse(built)

    def test_codes_names_and_listed_exceptions_pass(self):
        cases = [
            ("a code in Russian", set_text("ru", "cancel", "Отмена (ESC)")),
            ("a name from English in Japanese", set_text("ja", "addPlex", "Plexを追加する")),
            ("a near copy the allow-list names", set_text("de", "clientId", "Client-Id")),
            ("a sign of the language's own", set_text("tr", "volumeBoostPercent", "%{percent}")),
            ("a long label with direction marks only", set_text("ar", "addSourceQuestion",
                                                                "إضافة \u2068\u2068{kind}\u2069\u2069؟")),
        ]
        for name, change in cases:
            with self.subTest(name):
                code, err, _ = run(mutated(change))
                self.assertEqual(code, 0, err)



def rows_of(english):
    """Message table rows, as the import reads them, that give these English texts."""
    rows = []
    for key, text in english.items():
        if key.startswith("@") or key in importer.EXTRA_KEYS:
            continue
        meta = english.get("@" + key, {})
        args = [[n, a["type"]] for n, a in meta.get("placeholders", {}).items()]
        raw = "; ".join(f"{n} ({a['type']}): {a.get('description', '')}"
                        for n, a in meta.get("placeholders", {}).items())
        pieces = None if key in importer.WORDED_TEXTS else [list(p) for p in gen.parse_template(text, key)]
        rows.append({"key": key, "args": args, "raw_args": raw, "pieces": pieces,
                     "same_all": bool(meta.get("sameInAllLanguages"))})
    return rows


class ImportMessages(unittest.TestCase):
    """New message tables over the catalogue: every translation and its record kept."""

    def import_rows(self, rows):
        root = self.enterContext(tempfile.TemporaryDirectory())
        data = os.path.join(root, "data")
        write_folder(real_folder(), data)
        with open(os.path.join(root, "rows.json"), "w", encoding="utf-8") as fh:
            json.dump(rows, fh, ensure_ascii=False)
        saved_argv = sys.argv
        sys.argv = ["import_messages.py", os.path.join(root, "rows.json"), data]
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                importer.main()
        finally:
            sys.argv = saved_argv
        return data

    def test_unchanged_tables_rewrite_the_same_files(self):
        english = real_folder()["app_en.json"]
        data = self.import_rows(rows_of(english))
        for name in sorted(os.listdir(REAL_DATA)):
            if name.startswith("app_") and name != "app_en.json":
                with self.subTest(name), open(os.path.join(REAL_DATA, name), encoding="utf-8") as a, \
                        open(os.path.join(data, name), encoding="utf-8") as b:
                    self.assertEqual(a.read(), b.read())

    def test_changed_english_keeps_the_translation_and_fails_it(self):
        english = real_folder()["app_en.json"]
        german = real_folder()["app_de.json"]["episodes"]
        english["episodes"] = "All episodes"
        data = self.import_rows(rows_of(english))
        with open(os.path.join(data, "app_de.json"), encoding="utf-8") as fh:
            self.assertEqual(json.load(fh)["episodes"], german)
        code, err = call("--data", data, "--check")
        self.assertEqual(code, 1)
        faults = [line for line in err.splitlines() if "faults in the language files" not in line]
        self.assertEqual(len(faults), len(gen.LANGUAGES) - 1, err)
        for fault in faults:
            self.assertRegex(fault, r"app_\w+\.json: episodes: made from an earlier English text")


if __name__ == "__main__":
    unittest.main()
