#!/usr/bin/env python3
"""Cases of scripts/check-format --changed, which CI runs: in a small repository of its own
(the script, its helper and the house .clang-format), which files it holds to the format
after the commit recorded in .ci/checked-base. A case that leaves a changed file unchecked
would let a badly formatted file land. Run by scripts/test before the check itself."""
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
FORMATTED = "int f()\n{\n    return 1;\n}\n"
UNFORMATTED = "int  f( ){return 1;}\n"


def git(repo, *args):
    subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True, text=True)


def write(repo, name, text):
    path = os.path.join(repo, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def make_repo(repo):
    """A base commit holding one badly formatted file CI let through before (old.cpp) and
    files the cases change; .ci/checked-base names it."""
    os.makedirs(os.path.join(repo, "scripts"))
    for script in ("check-format", "submission-changes.sh"):
        shutil.copy2(os.path.join(TOP, "scripts", script), os.path.join(repo, "scripts", script))
    shutil.copy2(os.path.join(TOP, ".clang-format"), os.path.join(repo, ".clang-format"))
    git(repo, "init", "-q")
    git(repo, "config", "user.email", "ci@kolvi.example")
    git(repo, "config", "user.name", "ci")
    write(repo, "old.cpp", UNFORMATTED)
    write(repo, "kept.cpp", FORMATTED)
    write(repo, "gone.cpp", FORMATTED)
    write(repo, "notes.txt", "notes\n")
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "base")
    base = subprocess.run(["git", "-C", repo, "rev-parse", "HEAD"], check=True, capture_output=True,
                          text=True).stdout.strip()
    write(repo, ".ci/checked-base", base + " the last submission CI passed\n")
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "record the base")


def delete(repo, name):
    git(repo, "rm", "-q", name)


# Each case: what it does after the base (a list of ("write", name, text), ("delete", name),
# ("base", text)), whether the check fails, and the files it names.
CASES = [
    ("nothing changed: the old file is not looked at", [], False, []),
    ("a formatted change", [("write", "kept.cpp", FORMATTED + "int g();\n")], False, []),
    ("a badly formatted change", [("write", "kept.cpp", UNFORMATTED)], True, ["kept.cpp"]),
    ("a new badly formatted header", [("write", "src/new.h", UNFORMATTED)], True, ["src/new.h"]),
    ("a name with brackets and a space", [("write", "src/a [b] c.cpp", UNFORMATTED)], True, ["src/a [b] c.cpp"]),
    ("a deleted file", [("delete", "gone.cpp")], False, []),
    ("only a text file changed", [("write", "notes.txt", "more\n")], False, []),
    ("the format changed: every file", [("write", ".clang-format", open(os.path.join(TOP, ".clang-format")).read() + "\n")],
     True, ["old.cpp"]),
    ("the check changed: every file", [("write", "scripts/check-format",
                                        open(os.path.join(TOP, "scripts", "check-format")).read() + "\n")],
     True, ["old.cpp"]),
    ("the base not in this history: every file", [("base", "0123456789abcdef0123456789abcdef01234567\n")], True, ["old.cpp"]),
    ("no base recorded: every file", [("base", "")], True, ["old.cpp"]),
]


class CheckFormatChangedTest(unittest.TestCase):
    def test_cases(self):
        for name, steps, fails, named in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as repo:
                make_repo(repo)
                for step in steps:
                    if step[0] == "write":
                        write(repo, step[1], step[2])
                    elif step[0] == "delete":
                        delete(repo, step[1])
                    else:
                        write(repo, ".ci/checked-base", step[1])
                git(repo, "add", "-A")
                git(repo, "commit", "-q", "--allow-empty", "-m", "change")
                run = subprocess.run([os.path.join(repo, "scripts", "check-format"), "--changed"],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode != 0, fails, run.stdout + run.stderr)
                listed = [line.strip() for line in run.stdout.splitlines()[1:]]
                self.assertEqual(listed, named)

    def test_uncommitted_change_is_checked(self):
        with tempfile.TemporaryDirectory() as repo:
            make_repo(repo)
            write(repo, "kept.cpp", UNFORMATTED)
            run = subprocess.run([os.path.join(repo, "scripts", "check-format"), "--changed"],
                                 capture_output=True, text=True)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn("kept.cpp", run.stdout)

    def test_whole_check_still_names_the_old_file(self):
        with tempfile.TemporaryDirectory() as repo:
            make_repo(repo)
            run = subprocess.run([os.path.join(repo, "scripts", "check-format")], capture_output=True, text=True)
            self.assertNotEqual(run.returncode, 0)
            self.assertEqual([line.strip() for line in run.stdout.splitlines()[1:]], ["old.cpp"])

    def test_fix_with_files_formats_only_those(self):
        # An engineer fixes the files of a change: a file it does not name, however badly
        # formatted, is left as it was.
        with tempfile.TemporaryDirectory() as repo:
            make_repo(repo)
            write(repo, "kept.cpp", UNFORMATTED)
            run = subprocess.run([os.path.join(repo, "scripts", "check-format"), "--fix", "kept.cpp", "notes.txt"],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            with open(os.path.join(repo, "kept.cpp")) as f:
                self.assertEqual(f.read(), FORMATTED)
            with open(os.path.join(repo, "old.cpp")) as f:
                self.assertEqual(f.read(), UNFORMATTED)


if __name__ == "__main__":
    unittest.main()
