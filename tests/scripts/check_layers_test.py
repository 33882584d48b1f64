#!/usr/bin/python3
"""scripts/check-layers on planted trees: passes on a layered tree, fails on each kind of breach."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts/check-layers")

GOOD = {
    "src/base/text.h": "#pragma once\n#include <QString>\n",
    "src/models/item.h": '#include "base/text.h"\n',
    "src/storage/vod/db_p.h": '#include "models/item.h"\n',
    "src/storage/vod/db.cpp": '#include "storage/vod/db_p.h"\n#include "generated_table.h"\n',
    "tests/storage/vod/db_test.cpp": '#include "storage/vod/db_p.h"\n#include "support/coro.h"\n',
    "tests/support/coro.h": '#include "base/text.h"\n',
    "src/ingest/m3u/parser.h": '#include "models/item.h"\n',
    "src/services/cast/cast_service.h": '#include "ingest/m3u/parser.h"\n',
    "src/library/core/provider.h": '#include "services/cast/cast_service.h"\n',
    "src/app/shell/session.h": '#include "library/core/provider.h"\n',
    "tests/support/screens/fixture.h": '#include "app/shell/session.h"\n',
    "tests/models/item_screen_test.cpp": '#include "support/screens/fixture.h"\n#include "app/shell/session.h"\n',
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def test_layered_tree_passes(self):
        r = run(GOOD)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_breaches_fail(self):
        cases = [
            ("upward include in src", {"src/models/bad.cpp": '#include "storage/vod/db_p.h"\n'},
             "src/models/bad.cpp:1: models includes higher layer storage"),
            ("upward include in a test", {"tests/models/item_test.cpp": '\n#include "storage/vod/db_p.h"\n'},
             "tests/models/item_test.cpp:2: models includes higher layer storage"),
            ("private header of another folder", {"src/storage/live/x.cpp": '#include "storage/vod/db_p.h"\n'},
             "src/storage/live/x.cpp:1: private header of another folder"),
            ("ingest reaching into services", {"src/ingest/m3u/x.cpp": '#include "services/cast/cast_service.h"\n'},
             "src/ingest/m3u/x.cpp:1: ingest includes higher layer services"),
            ("services reaching into the library",
             {"src/services/cast/x.cpp": '#include "library/core/provider.h"\n'},
             "src/services/cast/x.cpp:1: services includes higher layer library"),
            ("support reaching above base", {"tests/support/env.h": '#include "models/item.h"\n'},
             "tests/support/env.h:1: base includes higher layer models"),
            ("a plain test reaching the screen fixture",
             {"tests/models/item_test.cpp": '#include "support/screens/fixture.h"\n'},
             "tests/models/item_test.cpp:1: models includes higher layer app"),
            ("source outside any layer", {"src/misc/x.cpp": "int x;\n"}, "src/misc/x.cpp: not in a layer folder"),
        ]
        for name, extra, expected in cases:
            with self.subTest(name):
                r = run({**GOOD, **extra})
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn(expected, r.stdout)


if __name__ == "__main__":
    unittest.main()
