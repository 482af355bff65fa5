#!/usr/bin/env python3
"""Cases of cmake/syntax-only-compile's precompiled prelude (--clang --prelude): a check's
result is the one a compile without the prelude gives, whether the precompiled copy is made,
reused, out of date or cannot be made. Run by scripts/test before the stages, so a launcher
that let a fault through, or failed a sound source, fails CI before any build."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.join(HERE, "..", "..", "cmake", "syntax-only-compile")

GOOD = "#include <vector>\nint f() { std::vector<int> v{1}; return int(v.size()); }\n"
# Only clang refuses it: the fault a check exists for.
FAULTY = "int f() { return undeclared_name; }\n"
PRELUDE = "#pragma once\n#include <vector>\n#include <string>\n"
BROKEN_PRELUDE = "#pragma once\n#include <no_such_header_anywhere.h>\n"


class SyntaxOnlyCompileTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="syntax-only-compile-")
        self.folder = os.path.join(self.dir, "prelude")
        self.prelude = os.path.join(self.dir, "Prelude.h")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def check(self, source_text, prelude=True):
        source = self.write("source.cpp", source_text)
        stamp = os.path.join(self.dir, "source.o")
        if os.path.exists(stamp):
            os.remove(stamp)
        args = [LAUNCHER, "--clang"]
        if prelude:
            args += ["--prelude", self.prelude, self.folder]
        # As CMake writes it: the build's compiler first, replaced by clang++.
        args += ["g++", "-DSOME_TARGET_MACRO=1", "-std=c++20", "-o", stamp, "-c", source]
        run = subprocess.run(args, capture_output=True, text=True, cwd=self.dir)
        return run.returncode, run.stdout + run.stderr, os.path.exists(stamp)

    def copies(self):
        if not os.path.isdir(self.folder):
            return []
        return sorted(n for n in os.listdir(self.folder) if n.endswith(".pch"))

    def test_results_match_a_compile_without_the_prelude(self):
        # (case, prelude text or None to leave it out, source, passes)
        cases = [
            ("a sound source, no prelude asked for", None, GOOD, True),
            ("a sound source with the prelude", PRELUDE, GOOD, True),
            ("a faulty source with the prelude", PRELUDE, FAULTY, False),
            ("a sound source whose prelude cannot be made", BROKEN_PRELUDE, GOOD, True),
            ("a faulty source whose prelude cannot be made", BROKEN_PRELUDE, FAULTY, False),
        ]
        for name, prelude, source, passes in cases:
            with self.subTest(name):
                if prelude is not None:
                    self.write("Prelude.h", prelude)
                status, output, stamped = self.check(source, prelude is not None)
                self.assertEqual(status == 0, passes, output)
                self.assertEqual(stamped, passes)
                if not passes:
                    self.assertIn("undeclared_name", output)
                shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_copy_is_made_once_and_again_when_its_header_changes(self):
        self.write("Prelude.h", PRELUDE)
        self.assertEqual(self.check(GOOD)[0], 0)
        made = self.copies()
        self.assertEqual(len(made), 1)
        copy = os.path.join(self.folder, made[0])
        first = os.stat(copy).st_mtime_ns
        self.assertEqual(self.check(GOOD)[0], 0)
        self.assertEqual(os.stat(copy).st_mtime_ns, first, "a fresh copy was made again")
        # An edited header, newer than the copy: clang refuses the copy, the launcher makes it again.
        later = time.time() + 5
        self.write("Prelude.h", PRELUDE + "#include <map>\n")
        os.utime(self.prelude, (later, later))
        self.assertEqual(self.check(GOOD)[0], 0)
        self.assertEqual(self.copies(), made)
        self.assertNotEqual(os.stat(copy).st_mtime_ns, first, "the out-of-date copy was kept")
        self.assertEqual(self.check(FAULTY)[0] == 0, False)


if __name__ == "__main__":
    unittest.main()
