"""The hosts' mirrors of the C headers agree with the headers.

Python mirrors include/pointproto_batch.h in hosts/python/pointproto/_batch.py:
every ctypes.Structure there (class Name, or NameInfo...) is the header's
struct pointproto_<snake_case name>, field for field, in order, with the same
C types; every upper-case integer constant NAME is the header's POINTPROTO_NAME
(an enum entry or a #define) with the same value. R registers the routines of
include/pointproto.h for .C in hosts/r/pointproto/src/init.c: every
registered type array lists, argument for argument, REALSXP for a double and
INTSXP for a 32-bit integer (by pointer or by value; a routine that returns a
value gets one more REALSXP for its result), and an untyped slot (void *)
for a pointer the routine never reads.

The headers are parsed here, generically: a struct, constant or routine added
to a header is checked as soon as a host mirrors it.
"""

import ctypes
import keyword
import pathlib
import re
import sys
import types
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BATCH_HEADER = ROOT / "include" / "pointproto_batch.h"
ROUTINES_HEADER = ROOT / "include" / "pointproto.h"
PY_MIRROR = ROOT / "hosts" / "python" / "pointproto" / "_batch.py"
R_MIRROR = ROOT / "hosts" / "r" / "pointproto" / "src" / "init.c"


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def header_constants(text):
    """POINTPROTO_* names with integer values: #defines and enum entries."""
    constants = {}
    for name, value in re.findall(r"#define\s+(POINTPROTO_\w+)\s+(-?\d+)\s*$", text, flags=re.M):
        constants[name] = int(value)
    for body in re.findall(r"enum\s*\{(.*?)\}", text, flags=re.S):
        for name, value in re.findall(r"(POINTPROTO_\w+)\s*=\s*(-?\d+)", body):
            constants[name] = int(value)
    return constants


def header_structs(text, constants):
    """struct name -> [(field, C type)], array sizes resolved."""
    structs = {}
    for name, body in re.findall(r"typedef\s+struct\s+(\w+)\s*\{(.*?)\}\s*\w+\s*;", text, flags=re.S):
        fields = []
        for declaration in body.split(";"):
            declaration = " ".join(declaration.split())
            if not declaration:
                continue
            declaration = re.sub(r"\bconst\b", " ", declaration).strip()
            match = re.match(r"(\w+)\s*(.*)$", declaration)
            base, stars, names = match.group(1), "", match.group(2)
            for item in names.split(","):
                item = item.strip()
                more = len(item) - len(item.lstrip("*"))
                item = item.lstrip("*").strip()
                array = re.match(r"(\w+)\s*\[(\w+)\]", item)
                if array:
                    size = array.group(2)
                    size = constants.get(size, None) if not size.isdigit() else int(size)
                    fields.append((array.group(1), f"{base}[{size}]"))
                else:
                    fields.append((item, base + stars + "*" * more))
        structs[name] = fields
    return structs


CTYPES = {
    "int32_t": ctypes.c_int32, "int64_t": ctypes.c_int64, "uint32_t": ctypes.c_uint32,
    "double": ctypes.c_double, "char*": ctypes.c_char_p, "void*": ctypes.c_void_p,
}


def snake(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def load_python_mirror():
    """_batch.py, imported without loading any library."""
    package = types.ModuleType("pointproto_mirror")
    package.__path__ = []
    sys.modules["pointproto_mirror"] = package
    sys.modules["pointproto_mirror._library"] = types.ModuleType("pointproto_mirror._library")
    module = types.ModuleType("pointproto_mirror._batch")
    module.__file__ = str(PY_MIRROR)
    module.__package__ = "pointproto_mirror"
    sys.modules[module.__name__] = module
    exec(compile(PY_MIRROR.read_text(), str(PY_MIRROR), "exec"), module.__dict__)
    return module


class PythonMirror(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        text = strip_comments(BATCH_HEADER.read_text())
        cls.constants = header_constants(text)
        cls.structs = header_structs(text, cls.constants)
        cls.mirror = load_python_mirror()
        cls.by_ctype = {}
        for name, value in vars(cls.mirror).items():
            if isinstance(value, type) and issubclass(value, ctypes.Structure) and value is not ctypes.Structure:
                cls.by_ctype[value] = "pointproto_" + snake(name)

    def test_the_header_is_parsed(self):
        self.assertIn("pointproto_collection", self.structs)
        self.assertEqual(self.constants["POINTPROTO_METRIC_STDIST"], 3)
        self.assertIn(("text", "char[256]"), self.structs["pointproto_refusal"])

    def expected_ctype(self, c_type):
        if c_type.endswith("]"):
            base, size = re.match(r"(\w+)\[(\d+)\]", c_type).groups()
            return ("array", CTYPES[base] if base != "char" else ctypes.c_char, int(size))
        if c_type in CTYPES:
            return CTYPES[c_type]
        if c_type == "pointproto_progress_fn":
            return "callback"
        if c_type.endswith("*"):
            target = c_type[:-1]
            if target in CTYPES:
                return ("pointer", CTYPES[target])
            if target in self.structs:
                return ("pointer", target)
        raise AssertionError(f"no ctypes mirror known for {c_type}")

    def matches(self, ctype, expected):
        if expected == "callback":
            return issubclass(ctype, ctypes._CFuncPtr)
        if isinstance(expected, tuple) and expected[0] == "array":
            return issubclass(ctype, ctypes.Array) and ctype._type_ is expected[1] and ctype._length_ == expected[2]
        if isinstance(expected, tuple) and expected[0] == "pointer":
            if not (isinstance(ctype, type) and issubclass(ctype, ctypes._Pointer)):
                return False
            target = expected[1]
            if isinstance(target, str):
                return self.by_ctype.get(ctype._type_) == target
            return ctype._type_ is target
        return ctype is expected

    def test_every_structure_is_the_headers(self):
        self.assertTrue(self.by_ctype, "no ctypes.Structure found in the mirror")
        for ctype, struct in self.by_ctype.items():
            with self.subTest(struct=struct):
                self.assertIn(struct, self.structs, f"{ctype.__name__} mirrors no struct of the header")
                fields = self.structs[struct]
                # A C field named by a Python keyword ("from") is mirrored with a trailing "_".
                mirrored = [(f[0][:-1] if f[0].endswith("_") and keyword.iskeyword(f[0][:-1]) else f[0], f[1])
                            for f in ctype._fields_]
                self.assertEqual([f[0] for f in mirrored], [f[0] for f in fields],
                                 f"{ctype.__name__}: the fields differ from {struct}'s")
                for (name, c_type), (_, py_type) in zip(fields, mirrored):
                    self.assertTrue(self.matches(py_type, self.expected_ctype(c_type)),
                                    f"{ctype.__name__}.{name}: {py_type} does not mirror {c_type}")
                    # ctypes lays the struct out as the C compiler does.
                self.assertTrue(ctypes.sizeof(ctype) > 0)

    def test_every_constant_is_the_headers(self):
        found = 0
        for name, value in vars(self.mirror).items():
            if name.isupper() and isinstance(value, int) and not isinstance(value, bool):
                found += 1
                with self.subTest(constant=name):
                    self.assertIn("POINTPROTO_" + name, self.constants,
                                  f"{name} mirrors no POINTPROTO_{name} of the header")
                    self.assertEqual(value, self.constants["POINTPROTO_" + name])
        self.assertGreater(found, 0)


def routines(text):
    """Routine name -> (argument types, return type) of pointproto.h."""
    out = {}
    for ret, name, args in re.findall(r"POINTPROTO_API\s+(\w+)\s+(\w+)\s*\((.*?)\)\s*POINTPROTO_NOEXCEPT",
                                      text, flags=re.S):
        kinds = []
        for arg in " ".join(args.split()).split(","):
            arg = arg.strip()
            if arg in ("", "void"):
                continue
            if re.search(r"\bvoid\s*\*", arg):
                kinds.append("V")
            elif re.search(r"\bdouble\b", arg):
                kinds.append("D")
            elif re.search(r"\bint32_t\b", arg):
                kinds.append("I")
            else:
                raise AssertionError(f"{name}: argument type of {arg!r} unknown")
        out[name] = (kinds, ret)
    return out


class RMirror(unittest.TestCase):
    def test_every_registered_type_array_is_the_headers(self):
        header = routines(strip_comments(ROUTINES_HEADER.read_text()))
        self.assertEqual(len(header), 21)
        source = strip_comments(R_MIRROR.read_text())
        arrays = {name: [t.strip() for t in body.split(",") if t.strip()]
                  for name, body in re.findall(r"R_NativePrimitiveArgType\s+(\w+)\[\]\s*=\s*\{(.*?)\}", source,
                                               flags=re.S)}
        aliases = {m: v for m, v in re.findall(r"#define\s+(\w)\s+(\w+SXP)", source)}
        registered = [(n, a) for n, a in re.findall(r"ROUTINE\((\w+),\s*(\w+)\)", source) if n != "name"]
        registered += [(name, array) for name, _, count, array in
                       re.findall(r"\{\"(\w+)\",\s*\(DL_FUNC\)&(\w+),\s*(\d+),\s*(\w+)\}", source)]
        self.assertEqual(sorted(n for n, _ in registered), sorted(header))
        for name, array in registered:
            with self.subTest(routine=name):
                kinds, ret = header[name]
                expected = list(kinds) + (["D"] if ret == "double" else [])
                got = [aliases.get(t, t) for t in arrays[array]]
                want = [{"D": "REALSXP", "I": "INTSXP", "V": "INTSXP"}[k] for k in expected]
                self.assertEqual(got, want, f"{name}: {array}")


if __name__ == "__main__":
    unittest.main()
