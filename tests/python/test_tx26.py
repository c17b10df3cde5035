"""The Python package over the toolkit's C interface, under Debian's
/usr/bin/python3: every example read as the tx26 tool reads it, a table
round-tripped through each writable format with the losses that format
causes, to_pandas, and failures raised with the toolkit's message.

Run by ctest with TX26_LIBRARY (the built library), TX26_BIN (the tool),
TX26_EXAMPLES (the examples folder) and PYTHONPATH (the package)."""

import datetime
import json
import os
import subprocess
import tempfile
import unittest

import tx26

EXAMPLES = os.environ.get("TX26_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
TX26_BIN = os.environ.get("TX26_BIN", "tx26")

LOTUS = ("WKS", "WKQ", "WK1", "WR1", "WRK", "WK3", "WK4")
DBASE = ("DBF3", "DBF3PLUS", "DBF4")
TEXTS_ONLY = ("TAB", "CSV", "SSV")
TYPED_TEXT = ("TXT", "QSV", "ISV", "SIV", "ETV")

TABLE = [
    ["name", "qty", "price", "when", "ok"],
    ["bolt", 3, 2.5, datetime.date(2000, 1, 2), True],
    ['nut, "M8"', -40000, 1e-07, None, False],
    ["Zo\u00eb", 12, 0.1496347509126205, datetime.date(1999, 12, 31), None],
]


def text_form(value):
    """A value as a text target writes it (the shortest exact number)."""
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, datetime.date):
        return value.strftime("%m/%d/%Y")
    if isinstance(value, float):
        return {1e-07: "1E-07"}.get(value, repr(value))
    return str(value)


def expected(fmt, table):
    """The table as it reads back from a file of the format: what each
    format keeps and loses."""
    if fmt in LOTUS:
        # No truth values: a boolean is the number 1 or 0.
        return [[int(v) if isinstance(v, bool) else v for v in row] for row in table]
    if fmt in DBASE or fmt == "DBF2":
        # Written with the first row as the field names: the records hold
        # the rest. Texts are padded to their field's width; numbers come
        # back as floats with at most 15 decimals; an empty number is 0 and
        # an empty logical false; dBASE II has no date fields (a date is the
        # number YYYYMMDD).
        rows = table[1:]
        width = max(len(row[0]) for row in rows)
        out = []
        for row in rows:
            name, qty, price, when, ok = row
            if fmt == "DBF2":
                when = float(when.strftime("%Y%m%d")) if when else 0.0
            out.append([name.ljust(width), float(qty), float("%.15f" % price), when, bool(ok)])
        return out
    if fmt in TEXTS_ONLY or fmt in TYPED_TEXT:
        out = []
        for row in table:
            line = [None if v is None else (v if fmt in TYPED_TEXT and isinstance(v, (int, float))
                                            and not isinstance(v, bool) else text_form(v)) for v in row]
            if fmt == "SSV":
                # A run of blanks is one separator: an empty field between
                # two others is lost, and the fields after it move left.
                kept = [v for v in line if v is not None]
                line = kept + [None] * (len(line) - len(kept))
            out.append(line)
        return out
    return None


class ReadTest(unittest.TestCase):
    def test_every_example_reads_as_the_tool_reads_it(self):
        names = sorted(n for n in os.listdir(EXAMPLES)
                       if os.path.isfile(os.path.join(EXAMPLES, n)) and not n.endswith((".sh", ".md")))
        self.assertGreater(len(names), 5)
        for name in names:
            path = os.path.join(EXAMPLES, name)
            with self.subTest(example=name):
                try:
                    rows = tx26.read(path)
                except tx26.Tx26Error as e:
                    if e.code == 124:  # its filter is not built yet
                        continue
                    raise
                dump = json.loads(subprocess.run([TX26_BIN, "dump", path, "--as", "json"], check=True,
                                                 capture_output=True).stdout)
                self.assertEqual(len(rows), dump["rows"])
                self.assertTrue(all(len(row) == dump["columns"] for row in rows))
                for cell in dump["cells"]:
                    got = rows[cell["row"]][cell["col"]]
                    flags = cell["flags"]
                    if cell["type"] == "empty":
                        self.assertIsNone(got)
                    elif cell["type"] == "text":
                        self.assertEqual(got, cell["value"])
                    elif flags & tx26.CELLF_BOOL:
                        self.assertIsInstance(got, bool)
                    elif flags & (tx26.CELLF_DATE_MASK | tx26.CELLF_TIME_MASK):
                        self.assertIsInstance(got, (datetime.date, datetime.time))
                    else:
                        self.assertEqual(got, cell["value"])
                        self.assertNotIsInstance(got, bool)

    def test_a_csv_is_read_typed_unless_named(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "a.csv")
            with open(path, "wb") as f:
                f.write(b'name,age,code,id\r\nAnn,34,"007",007\r\n')
            self.assertEqual(tx26.read(path), [["name", "age", "code", "id"], ["Ann", 34, "007", 7]])
            self.assertEqual(tx26.read(path, "CSV")[1], ["Ann", "34", "007", "007"])
            # A byte-order mark and a UTF-8 letter in the first line: read
            # by the extension, the mark not in the first cell.
            with open(path, "wb") as f:
                f.write("\ufeffcity,Z\u00fcrich\r\nn,12\r\n".encode("utf-8"))
            self.assertEqual(tx26.guess(path), "CSV")
            self.assertEqual(tx26.read(path), [["city", "Z\u00fcrich"], ["n", 12]])


class RoundTripTest(unittest.TestCase):
    def test_each_writable_format_keeps_what_it_can(self):
        written = []
        with tempfile.TemporaryDirectory() as d:
            for fmt in (f.name for f in tx26.formats()):
                path = os.path.join(d, "table." + fmt)
                with self.subTest(format=fmt):
                    try:
                        if fmt.startswith("DBF"):
                            tx26.write(path, TABLE[1:], fmt, names=TABLE[0])
                        else:
                            tx26.write(path, TABLE, fmt)
                    except tx26.Tx26Error as e:
                        # Not built yet, or read only (XLS5NonOle).
                        self.assertIn(e.code, (124, 51), str(e))
                        self.assertFalse(os.path.exists(path) and os.path.getsize(path) > 0)
                        continue
                    written.append(fmt)
                    # Excel 5.0 is written as a plain stream.
                    back = tx26.read(path, "XLS5NonOle" if fmt == "XLS5" else fmt)
                    want = expected(fmt, TABLE)
                    if want is None:
                        # A format without a table here: every value comes
                        # back as itself or as its text form.
                        for row, want_row in zip(back, TABLE):
                            for got, value in zip(row, want_row):
                                if value is not None:
                                    self.assertIn(got, (value, text_form(value), int(value) if
                                                        isinstance(value, bool) else value))
                    else:
                        self.assertEqual(back, want)
        for fmt in LOTUS + DBASE + TEXTS_ONLY + TYPED_TEXT:
            self.assertIn(fmt, written)

    def test_dbase_fields_and_to_pandas(self):
        try:
            import pandas  # noqa: F401
        except ImportError:
            self.skipTest("pandas is not installed")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dbf")
            tx26.write(path, TABLE[1:], "DBF3PLUS", names=TABLE[0])
            frame = tx26.to_pandas(path)
            self.assertEqual(list(frame.columns), TABLE[0])
            self.assertEqual(frame["qty"].tolist(), [3.0, -40000.0, 12.0])
            self.assertEqual(frame["when"].tolist()[0], datetime.date(2000, 1, 2))
            csv = os.path.join(d, "t.csv")
            tx26.write(csv, TABLE, "CSV")
            frame = tx26.to_pandas(csv)
            self.assertEqual(list(frame.columns), TABLE[0])
            self.assertEqual(frame["price"].tolist(), [2.5, 1e-07, 0.1496347509126205])
            self.assertEqual(frame["name"].tolist()[2], "Zo\u00eb")


class FailureTest(unittest.TestCase):
    def test_failures_raise_with_the_toolkits_message(self):
        with self.assertRaises(tx26.Tx26Error) as e:
            tx26.read("/nonexistent/file.wk1", "WK1")
        self.assertEqual(e.exception.code, 10)
        self.assertIn("File could not be opened.", str(e.exception))
        with self.assertRaises(tx26.Tx26Error) as e:
            tx26.write("/dev/full", TABLE, "CSV")
        self.assertEqual(e.exception.code, 125)
        with self.assertRaises(tx26.Tx26Error) as e:
            tx26.write(os.path.join(tempfile.gettempdir(), "x.nope"), TABLE, "NOPE")
        self.assertEqual(e.exception.code, 50)


if __name__ == "__main__":
    unittest.main()
