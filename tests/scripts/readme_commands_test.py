#!/usr/bin/python3
"""The README's commands as a reader types them: every fenced block marked `sh runnable` in
README.md and docs/DEVELOPING.md runs in a temporary folder (with build/bin/zelv and examples/ of
this checkout in it, and a home of its own) and ends with 0; when the next block is marked
`text output`, that is what it prints. The usage the README quotes between its zelv-help marks is
what `zelv --help` prints."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "../..")
PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(SOURCE, "build/bin/zelv")
DOCS = ["README.md", os.path.join("docs", "DEVELOPING.md")]

FENCE = re.compile(r"^```(\S*)[ \t]*(.*?)\n(.*?)^```[ \t]*$", re.M | re.S)
HELP = re.compile(r"<!-- zelv-help -->\s*```[^\n]*\n(.*?)```\s*<!-- /zelv-help -->", re.S)


def read(name):
    with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
        return f.read()


def runnable_blocks(text):
    """(commands, the output shown for them or None) of each runnable block."""
    fences = [(m.group(1), m.group(2).split(), m.group(3)) for m in FENCE.finditer(text)]
    out = []
    for i, (lang, tags, body) in enumerate(fences):
        if lang == "sh" and "runnable" in tags:
            nxt = fences[i + 1] if i + 1 < len(fences) else None
            shown = nxt[2] if nxt and nxt[0] == "text" and "output" in nxt[1] else None
            out.append((body, shown))
    return out


def folder(root):
    """A checkout as the commands see it: the program at build/bin/zelv, the examples beside it."""
    os.makedirs(os.path.join(root, "build", "bin"))
    os.symlink(os.path.abspath(PROGRAM), os.path.join(root, "build", "bin", "zelv"))
    os.symlink(os.path.abspath(os.path.join(SOURCE, "examples")), os.path.join(root, "examples"))
    home = os.path.join(root, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), QT_QPA_PLATFORM="offscreen")
    return env


class ReadmeCommands(unittest.TestCase):
    def test_marked_blocks_exist(self):
        self.assertTrue(runnable_blocks(read("README.md")), "the README marks no runnable block")

    def test_every_runnable_block_ends_well(self):
        for doc in DOCS:
            for block, shown in runnable_blocks(read(doc)):
                with self.subTest(doc=doc, block=block.strip().splitlines()[0]):
                    with tempfile.TemporaryDirectory() as root:
                        env = folder(root)
                        r = subprocess.run(["bash", "-euo", "pipefail", "-c", block], cwd=root, env=env,
                                           capture_output=True, text=True, timeout=300)
                        self.assertEqual(r.returncode, 0, r.stdout[-2000:] + r.stderr[-2000:])
                        if shown is not None:
                            self.assertEqual(r.stdout.strip(), shown.strip())

    def test_the_quoted_usage_is_the_programs(self):
        m = HELP.search(read("README.md"))
        self.assertIsNotNone(m, "the README quotes no usage between its zelv-help marks")
        with tempfile.TemporaryDirectory() as root:
            env = folder(root)
            r = subprocess.run([PROGRAM, "--help"], cwd=root, env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(m.group(1).strip(), r.stdout.strip())


if __name__ == "__main__":
    unittest.main()
