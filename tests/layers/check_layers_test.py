#!/usr/bin/env python3
"""The layer check itself: what it refuses and what it lets through.

Run with the repository's root as the first argument (and, for the symbol
check, a C++ compiler named by $CXX, else c++).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layers.py")
ROOT = None  # the repository, from the command line

ORDER = "core\nvm\nobject  the instance layer\nrun\n"


def run_check(*args):
    r = subprocess.run([sys.executable, CHECK] + list(args), capture_output=True, text=True)
    return r.returncode, r.stdout


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(textwrap.dedent(text))


class Includes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        write(self.dir, "runner/layers.txt", ORDER)
        write(self.dir, "runner/core/value.h", "#pragma once\n#include <cstdint>\n")
        write(self.dir, "runner/vm/loop.cpp", '#include "runner/core/value.h"\n#include "platform/os/file.h"\n')
        write(self.dir, "runner/object/instance.h", '#pragma once\n#include "runner/vm/loop.h"\n#include "instance_list.h"\n')
        write(self.dir, "runner/object/instance_list.h", "#pragma once\n")
        write(self.dir, "runner/run/entry.cpp", '#include "runner/object/instance.h"\n')
        write(self.dir, "platform/os/file.h", "#pragma once\n#include <string>\n")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_downward_same_folder_and_system_includes_pass(self):
        code, out = run_check("includes", self.dir)
        self.assertEqual(code, 0, out)

    def test_each_kind_of_wrong_include_is_named_with_its_file_and_line(self):
        cases = [
            ("runner/core/extra.h", '#pragma once\n\n#include "runner/run/entry.h"\n',
             "runner/core/extra.h:3: includes runner/run/entry.h: run stands above core"),
            ("runner/vm/extra.cpp", '#include "../object/instance.h"\n',
             "runner/vm/extra.cpp:1: includes ../object/instance.h: object stands above vm"),
            ("runner/object/extra.cpp", '  #  include <runner/run/entry.h>\n',
             "runner/object/extra.cpp:1: includes runner/run/entry.h: run stands above object"),
            ("runner/run/extra.cpp", '#include "game/rooms/room.h"\n',
             "runner/run/extra.cpp:1: includes game/rooms/room.h: game/ stands above the runner"),
            ("runner/core/extra.cpp", '#include "platform/os/file.h"\n',
             "runner/core/extra.cpp:1: includes platform/os/file.h: core stands on nothing of platform/"),
            ("platform/os/extra.cpp", '#include "runner/core/value.h"\n',
             "platform/os/extra.cpp:1: includes runner/core/value.h: platform/ knows nothing of runner/"),
            ("runner/audio/voice.cpp", '#include "runner/core/value.h"\n',
             "runner/audio/: the folder is not in runner/layers.txt"),
            ("runner/core/extra.cpp", '#include "runner/audio/voice.h"\n',
             "runner/core/extra.cpp:1: includes runner/audio/voice.h: runner/audio/ is not in runner/layers.txt"),
        ]
        for relative, text, finding in cases:
            with self.subTest(relative):
                write(self.dir, relative, text)
                code, out = run_check("includes", self.dir)
                os.remove(os.path.join(self.dir, relative))
                self.assertEqual(code, 1, out)
                self.assertIn(finding, out.splitlines())

    def test_a_malformed_list_is_refused(self):
        write(self.dir, "runner/layers.txt", ORDER + "vm  again\n")
        code, out = run_check("includes", self.dir)
        self.assertEqual(code, 1)
        self.assertIn("runner/layers.txt:5: vm is listed twice", out)


class Repository(unittest.TestCase):
    """The repository as it stands, then with one include that goes up."""

    def test_the_tree_passes_and_one_upward_include_fails_it(self):
        code, out = run_check("includes", ROOT)
        self.assertEqual(code, 0, out)
        copy = tempfile.mkdtemp()
        try:
            for top in ("runner", "platform"):
                shutil.copytree(os.path.join(ROOT, top), os.path.join(copy, top))
            header = os.path.join(copy, "runner", "core", "value.h")
            with open(header, encoding="utf-8") as f:
                lines = f.read().splitlines()
            at = next(i for i, line in enumerate(lines) if line.startswith("#include")) + 1
            lines.insert(at, '#include "runner/run/entry.h"')
            with open(header, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            code, out = run_check("includes", copy)
            self.assertEqual(code, 1, out)
            self.assertEqual(out.splitlines()[:-1],
                             ["runner/core/value.h:%d: includes runner/run/entry.h: run stands above core" % (at + 1)])
        finally:
            shutil.rmtree(copy)


class Symbols(unittest.TestCase):
    """Objects compiled from small sources laid out as a build tree lays them out."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        write(self.dir, "runner/layers.txt", ORDER)
        self.objects = []

    def tearDown(self):
        shutil.rmtree(self.dir)

    def compile(self, relative, source):
        src = os.path.join(self.dir, "src", relative)
        write(self.dir, os.path.join("src", relative), source)
        obj = os.path.join(self.dir, "build", "lib.dir", ".", relative + ".o")
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        cxx = os.environ.get("CXX") or "c++"
        subprocess.run([cxx, "-std=c++20", "-c", src, "-o", obj], check=True)
        self.objects.append(obj)

    def check(self):
        listing = os.path.join(self.dir, "objects.txt")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("\n".join(self.objects) + "\n")
        return run_check("symbols", self.dir, listing)

    def test_a_lower_object_calling_a_higher_one_fails(self):
        self.compile("runner/core/value.cpp", "void Run_Quit(); int Value() { Run_Quit(); return 1; }\n")
        self.compile("runner/run/entry.cpp", "int Value(); void Run_Quit() {} int Main() { return Value(); }\n")
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn("value.cpp.o: refers to Run_Quit(), defined only in run (above core)", out)
        self.assertIn("layers: 1 upward symbol reference between objects", out)

    def test_downward_calls_shared_inline_code_and_allocation_pass(self):
        shared = "inline int Twice(int x) { return 2 * x; }\nint (*keep)(int) = Twice;\n"
        self.compile("runner/core/value.cpp", shared.replace("keep", "keepCore") +
                     "#include <new>\nvoid* operator new(std::size_t n) { return ::operator new(n, std::nothrow); }\n"
                     "int Value() { return 1; }\n")
        self.compile("runner/run/entry.cpp", shared.replace("keep", "keepRun") + "int Value(); int Main() { return Value(); }\n")
        self.compile("platform/os/file.cpp", "int* Make() { return new int(3); }\n")
        code, out = self.check()
        self.assertEqual(code, 0, out)

    def test_the_platform_layer_and_the_core_know_nothing_of_each_other(self):
        self.compile("runner/core/value.cpp", "int Read(); int Value() { return Read(); }\n")
        self.compile("platform/os/file.cpp", "int Value(); int Read() { return Value(); }\n")
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn("file.cpp.o: refers to Value(), defined only in core (above platform)", out)
        self.assertIn("value.cpp.o: refers to Read(), defined only in platform (above core)", out)


if __name__ == "__main__":
    ROOT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(HERE))
    unittest.main()
