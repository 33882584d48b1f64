#!/usr/bin/python3
"""The message catalogue generator on small data folders: a sound one builds; each kind of broken
language file fails, naming the language file and the key."""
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

spec = importlib.util.spec_from_file_location("generate_catalogue", GENERATOR)
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)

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


def translation(code):
    """A sound file for one language: every key but the one that reads the same everywhere."""
    return {
        "@@locale": code,
        "channels": f"Channels [{code}]",
        "nSources": f"[{code}] {{count}}",
        "ok": "OK",
        "welcome": f"[{code}] {{name}} {{{{braces}}}}",
    }


def sound_folder():
    files = {"app_en.json": copy.deepcopy(ENGLISH)}
    for code in gen.LANGUAGES[1:]:
        files[f"app_{code}.json"] = translation(code)
    files["same_as_english.txt"] = ALLOW_LIST
    return files


def run(files):
    """Runs the generator's entry point on a folder holding files; returns (exit code, stderr)."""
    with tempfile.TemporaryDirectory() as root:
        data, out = os.path.join(root, "data"), os.path.join(root, "out")
        os.makedirs(data)
        for name, content in files.items():
            with open(os.path.join(data, name), "w", encoding="utf-8") as fh:
                fh.write(content if isinstance(content, str) else json.dumps(content, ensure_ascii=False))
        err = io.StringIO()
        saved_argv = sys.argv
        sys.argv = ["generate_catalogue.py", "--data", data, "--out", out]
        try:
            with contextlib.redirect_stderr(err):
                code = gen.main()
        finally:
            sys.argv = saved_argv
        built = os.path.exists(os.path.join(out, "app_localizations_de.cpp"))
        return code, err.getvalue(), built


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


if __name__ == "__main__":
    unittest.main()
