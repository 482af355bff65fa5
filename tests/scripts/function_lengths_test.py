#!/usr/bin/env python3
"""Cases of scripts/function-lengths' reading of sources: each source and the functions
(name, first line, last line) it holds. Run by scripts/test before the script itself, so a
misread that would hide a long function fails CI first."""
import importlib.machinery
import importlib.util
import os
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "function-lengths")
loader = importlib.machinery.SourceFileLoader("function_lengths", SCRIPT)
spec = importlib.util.spec_from_loader("function_lengths", loader)
function_lengths = importlib.util.module_from_spec(spec)
loader.exec_module(function_lengths)

# A character literal of braces closes or opens no scope; the ones with a prefix are
# characters too, not digit separators of a number before them.
CASES = [
    ("a plain function", "int f()\n{\n    return 1;\n}\n", [("f", 1, 4)]),
    ("braces in strings and comments", 'void f()\n{\n    g("{", "}}"); // {\n    /* } */\n}\n', [("f", 1, 5)]),
    ("a digit separator", "int f()\n{\n    return 1'000 + 0x7f'ff;\n}\nint g()\n{\n}\n", [("f", 1, 4), ("g", 5, 7)]),
    ("a brace character", "char f()\n{\n    return '{';\n}\nint g()\n{\n}\n", [("f", 1, 4), ("g", 5, 7)]),
    ("a UTF-16 brace character", "auto f()\n{\n    return u'{';\n}\nint g()\n{\n}\n", [("f", 1, 4), ("g", 5, 7)]),
    ("a UTF-32 character", "auto f()\n{\n    return U'}';\n}\nint g()\n{\n}\n", [("f", 1, 4), ("g", 5, 7)]),
    ("a wide character", "auto f()\n{\n    return L'{';\n}\nint g()\n{\n}\n", [("f", 1, 4), ("g", 5, 7)]),
    ("a UTF-8 character", "auto f()\n{\n    return u8'}';\n}\nint g()\n{\n}\n", [("f", 1, 4), ("g", 5, 7)]),
    ("an escaped quote character", "auto f()\n{\n    return u'\\'' + '{';\n}\nint g()\n{\n}\n", [("f", 1, 4), ("g", 5, 7)]),
    ("a lambda counts toward its function", "void f()\n{\n    auto l = [] { return 1; };\n}\n", [("f", 1, 4)]),
    ("a member function in a class", "struct S\n{\n    int f() const\n    {\n        return 1;\n    }\n};\n", [("f", 3, 6)]),
    ("a raw string", 'void f()\n{\n    g(R"x({)x");\n}\n', [("f", 1, 4)]),
]


class FunctionLengthsTest(unittest.TestCase):
    def test_cases(self):
        for name, source, expected in CASES:
            with self.subTest(name):
                self.assertEqual(list(function_lengths.functions(source)), expected)


if __name__ == "__main__":
    unittest.main()
