#!/usr/bin/env python3
"""Cases of the e2e library's run(): which player runs under the leak checker go again once,
and what of the checker's thread log stays in the case's output. A stand-in player prints
the run's output (the first run's, then the second's) and exits with the run's code, as the
player under the sanitizer does. Run by scripts/test beside the other script tests."""
import os
import subprocess
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LIB = os.path.join(HERE, "..", "e2e", "player_test_lib.sh")

CLEAN = "host: frames=10 errors=0 exit=0\n"
THREAD_LOG = "==77==Processing thread 101.\n==77==Stack at 0x1-0x2 (SP = 0x1).\n==77==TLS at 0x2-0x3.\n"
LOST = "==77==Thread 105 not found in registry.\n"
LEAK = (
    "==77==ERROR: LeakSanitizer: detected memory leaks\n"
    "Direct leak of 32 byte(s) in 1 object(s) allocated from:\n"
    "    #1 0x7f in __cxa_thread_atexit_impl stdlib/cxa_thread_atexit_impl.c:107\n"
)
CHECKER_FAILED = "==77==LeakSanitizer has encountered a fatal error.\n"

# (name, sanitizer, first run (output, code), second run, runs expected, run() passes,
#  lines the case's output must hold, lines it must not)
CASES = [
    ("a clean run goes once", "address", (THREAD_LOG + CLEAN, 0), None, 1, True, [CLEAN], ["Processing thread"]),
    ("a leak with a lost thread goes again", "address", (CLEAN + THREAD_LOG + LOST + LEAK, 23), (CLEAN, 0), 2, True,
     [CLEAN], ["not found in registry", "detected memory leaks"]),
    ("a leak with every thread found fails", "address", (CLEAN + THREAD_LOG + LEAK, 23), (CLEAN, 0), 1, False,
     ["detected memory leaks"], ["Processing thread"]),
    ("a lost thread without a leak goes once", "address", (CLEAN + LOST, 0), None, 1, True,
     ["not found in registry"], []),
    ("a lost thread and a leak again fail", "address", (LOST + LEAK, 23), (LOST + LEAK, 23), 2, False,
     ["detected memory leaks"], []),
    ("a failed checker goes again", "address", (CHECKER_FAILED, 23), (CLEAN, 0), 2, True, [CLEAN], []),
    ("no sanitizer asks for no thread log", "", (CLEAN, 0), None, 1, True, [CLEAN], []),
]


class RunTest(unittest.TestCase):
    def run_case(self, sanitizer, first, second):
        with tempfile.TemporaryDirectory() as tmp:
            outputs = [first] + ([second] if second else [])
            for i, (text, code) in enumerate(outputs):
                with open(os.path.join(tmp, f"out{i}"), "w") as f:
                    f.write(text)
                with open(os.path.join(tmp, f"code{i}"), "w") as f:
                    f.write(str(code))
            player = os.path.join(tmp, "player")
            with open(player, "w") as f:
                f.write(textwrap.dedent(f"""\
                    #!/usr/bin/env bash
                    n=$(cat {tmp}/runs 2>/dev/null || echo 0)
                    echo $((n + 1)) >{tmp}/runs
                    echo "$LSAN_OPTIONS" >{tmp}/lsan$n
                    cat {tmp}/out$n
                    exit $(cat {tmp}/code$n)
                    """))
            os.chmod(player, 0o755)
            work = os.path.join(tmp, "work")
            script = f'PLAYER={player}; WORK={work}; source {LIB}; run look 0 --bundle x && echo PASSED; cat "$out"'
            env = dict(os.environ, E2E_SANITIZER=sanitizer)
            env.pop("LSAN_OPTIONS", None)
            result = subprocess.run(["bash", "-c", script], env=env, capture_output=True, text=True, timeout=60)
            with open(os.path.join(tmp, "runs")) as f:
                runs = int(f.read())
            with open(os.path.join(tmp, "lsan0")) as f:
                lsan = f.read().strip()
            return result.stdout, runs, lsan

    def test_cases(self):
        for name, sanitizer, first, second, runs, passes, holds, lacks in CASES:
            with self.subTest(name):
                stdout, ran, lsan = self.run_case(sanitizer, first, second)
                self.assertEqual(ran, runs)
                self.assertEqual("PASSED" in stdout, passes)
                output = stdout.split("PASSED\n", 1)[-1]
                for line in holds:
                    self.assertIn(line.strip(), output)
                for line in lacks:
                    self.assertNotIn(line.strip(), output)
                self.assertEqual(lsan, "log_threads=1" if sanitizer == "address" else "")


if __name__ == "__main__":
    unittest.main()
