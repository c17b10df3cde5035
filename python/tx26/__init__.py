"""Read and write legacy spreadsheet, database and text files with the
tx26wd16 toolkit, through its C call interface (ctypes, no build step).

    import tx26
    tx26.formats()                    # [Format(name, description), ...]
    tx26.guess("old.wk1")             # "WK1"
    rows = tx26.read("old.wk1")       # [[value, ...], ...]
    tx26.write("new.xls", rows, "XLS4")
    frame = tx26.to_pandas("old.csv")  # first row as column names
    frame = tx26.to_pandas("old.dbf")  # a table's field names

Values are int, float, str, bool (cells with the boolean form),
datetime.date / datetime.datetime / datetime.time (cells with a date or time
form) and None (empty). Without a format, a file is read as the toolkit
guesses it, as the tx26 tool reads it: a CSV file named .csv with numbers
in its unquoted fields (QSV: "007" in quotes stays a text, 007 becomes 7),
a TAB file named .tsv, .tab or .txt with numbers (TXT); a separated-text
file whose content no format takes (a UTF-8 letter in its first line, a
byte-order mark) by its extension. Texts are decoded from the code page of
the format's family (cp437 for Lotus and DIF, cp1252 for Excel, dBASE and
SYLK, utf-8 for separated text) unless encoding names another; written
texts are encoded so, and cut to the 511 bytes a cell holds.

The library is found through the environment variable TX26_LIBRARY,
beside an installed package (<prefix>/lib), or by the system's search. A
failed read or write raises Tx26Error with the toolkit's message and code.
"""

import codecs
import collections
import ctypes
import ctypes.util
import datetime
import os
import threading

__all__ = ["Format", "Tx26Error", "formats", "guess", "read", "write", "to_pandas"]

Format = collections.namedtuple("Format", "name description")

# Cell types and display-form flags (include/tx26/files.h).
CELL_EMPTY, CELL_SHORT, CELL_DOUBLE, CELL_TEXT = 1, 2, 3, 4
CELLF_DATE_MDY = 0x00000040
CELLF_DATETIME = 0x00000200
CELLF_TIME_HMS = 0x00000400
CELLF_DATE_MASK = 0x000003C0
CELLF_TIME_MASK = 0x00000600
CELLF_BOOL = 0x00010000
CELLF_LEFT = 0x00001000
TX_CELL_TEXT = 512
POOL_LARGE = 0x0080  # the largest pool class: about two million cells

# The code page of the texts a format family keeps (the toolkit keeps
# bytes as they are).
_ENCODINGS = {
    "WKS": "cp437", "WKQ": "cp437", "WK1": "cp437", "WR1": "cp437", "WRK": "cp437",
    "WK3": "cp437", "WK4": "cp437", "DIF": "cp437",
    "XLS2": "cp1252", "XLS3": "cp1252", "XLS4": "cp1252", "XLS5": "cp1252", "XLS5NonOle": "cp1252",
    "DBF2": "cp1252", "DBF3": "cp1252", "DBF3PLUS": "cp1252", "DBF4": "cp1252",
    "SYLK": "cp1252",
}
_SEPARATED = ("TAB", "TXT", "CSV", "QSV", "ISV", "SSV", "SIV", "ETV")
_DBASE = ("DBF2", "DBF3", "DBF3PLUS", "DBF4")
# Extensions of separated text, and the format a file of each is read as.
_TEXT_EXTENSIONS = {".csv": ("CSV", "QSV"), ".tsv": ("TAB", "TXT"), ".tab": ("TAB", "TXT"), ".txt": ("TAB", "TXT")}
CELLF_SCIENTIFIC = 0x00000002


class Tx26Error(Exception):
    """A failure reported by the toolkit: .code is its error code."""

    def __init__(self, message, code=0):
        super().__init__(message)
        self.code = code


def _library_path():
    env = os.environ.get("TX26_LIBRARY")
    if env:
        return env
    here = os.path.dirname(os.path.abspath(__file__))
    # <prefix>/lib/pythonX.Y/site-packages/tx26 -> <prefix>/lib
    for up in (("..", "..", ".."), ("..", "..", "..", "..")):
        candidate = os.path.normpath(os.path.join(here, *up, "libtx26wd16.so.2"))
        if os.path.exists(candidate):
            return candidate
    return ctypes.util.find_library("tx26wd16") or "libtx26wd16.so.2"


_lib = None
_lib_lock = threading.Lock()
_local = threading.local()


def _load():
    global _lib
    with _lib_lock:
        if _lib is None:
            lib = ctypes.CDLL(_library_path())
            i16, u16, i32, u32 = ctypes.c_int16, ctypes.c_uint16, ctypes.c_int32, ctypes.c_uint32
            p, s = ctypes.c_void_p, ctypes.c_char_p
            P = ctypes.POINTER
            sig = {
                "TSYSINIT": (i16, [u32]),
                "TSYSEXIT": (i16, [i16]),
                "TSYSGETERRORCODE": (i16, [P(i16)]),
                "TSYSCLEARERRORCODE": (i16, []),
                "TSYSGETERRORMSG": (i16, [i16, s, i16]),
                "TSYSGETNUMFORMATS": (i16, [P(i16)]),
                "TSYSGETFORMATNAME": (i16, [i16, s, i16]),
                "TSYSGETFORMATINFO": (i16, [s, s, i16]),
                "TSYSGUESSFILEFORMAT": (i16, [s, s, i16]),
                "TFILEOPENREAD": (i16, [P(p), s, s, u32]),
                "TFILEOPENWRITE": (i16, [P(p), s, s, u32]),
                "TFILECLOSE": (i16, [p]),
                "TFILEGETINFO": (i16, [p, s, s, s, P(u32)]),
                "TFILEGETACTIVESIZE": (i16, [p, P(i32), P(u16), P(u16)]),
                "TFILESETCURSOR": (i16, [p, i32, i16, i16]),
                "TFILECELLGETATTRIBUTES": (i16, [p, P(i16), P(i16), P(i16), P(u32)]),
                "TFILECELLSETATTRIBUTES": (i16, [p, i16, i16, i16, u32]),
                "TFILECELLGETSHORT": (i16, [p, P(i16)]),
                "TFILECELLSETSHORT": (i16, [p, i16]),
                "TFILECELLGETDOUBLE": (i16, [p, P(ctypes.c_double)]),
                "TFILECELLSETDOUBLE": (i16, [p, P(ctypes.c_double)]),
                "TFILECELLGETALPHA": (i16, [p, s, u16]),
                "TFILECELLSETALPHA": (i16, [p, s]),
                "TFILECELLGETDATE": (i16, [p, P(i16), P(i16), P(i16)]),
                "TFILECELLSETDATE": (i16, [p, i16, i16, i16]),
                "TFILECELLGETTIME": (i16, [p, P(i16), P(i16), P(i16)]),
                "TFILECELLSETTIME": (i16, [p, i16, i16, i16]),
                "TFILECOLSETATTRIBUTES": (i16, [p, u16, i16, i16, i16, u32, s]),
                "TFILECOLGETATTRIBUTES": (i16, [p, u16, P(i16), P(i16), P(i16), P(u32), s, u16]),
            }
            for name, (res, args) in sig.items():
                fn = getattr(lib, name)
                fn.restype, fn.argtypes = res, args
            _lib = lib
    return _lib


def _client():
    """The toolkit for the calling thread, which becomes one of its clients."""
    lib = _load()
    if not getattr(_local, "registered", False):
        if not lib.TSYSINIT(POOL_LARGE):
            raise Tx26Error("the toolkit could not be started")
        _local.registered = True
    return lib


def _fail(lib, what):
    code = ctypes.c_int16(0)
    lib.TSYSGETERRORCODE(ctypes.byref(code))
    text = ctypes.create_string_buffer(256)
    lib.TSYSGETERRORMSG(code.value, text, len(text))
    reason = text.value.decode("latin-1") or "failed"
    raise Tx26Error("%s: %s (error %d)" % (what, reason, code.value), code.value)


def formats():
    """Every format the toolkit knows, in its own order."""
    lib = _client()
    count = ctypes.c_int16(0)
    lib.TSYSGETNUMFORMATS(ctypes.byref(count))
    out = []
    for i in range(count.value):
        name = ctypes.create_string_buffer(32)
        info = ctypes.create_string_buffer(64)
        lib.TSYSGETFORMATNAME(i, name, len(name))
        lib.TSYSGETFORMATINFO(name.value, info, len(info))
        out.append(Format(name.value.decode("ascii"), info.value.decode("latin-1")))
    return out


def _toolkit_guess(lib, path):
    name = ctypes.create_string_buffer(32)
    lib.TSYSCLEARERRORCODE()
    if lib.TSYSGUESSFILEFORMAT(os.fsencode(path), name, len(name)):
        return name.value.decode("ascii")
    return None


def guess(path):
    """The name of the file's format; Tx26Error when none claims it. A
    separated-text file whose content no format takes is named by its
    extension."""
    lib = _client()
    fmt = _toolkit_guess(lib, path)
    if fmt:
        return fmt
    code = ctypes.c_int16(0)
    lib.TSYSGETERRORCODE(ctypes.byref(code))
    if code.value and code.value != 15:
        _fail(lib, os.fspath(path))
    by_name = _TEXT_EXTENSIONS.get(os.path.splitext(os.fspath(path))[1].lower())
    if by_name and os.path.isfile(path):
        return by_name[0]
    raise Tx26Error("%s: the format cannot be guessed" % os.fspath(path), 15)


def _read_format(path):
    """The format read() takes for a file when none is named."""
    fmt = guess(path)
    typed = _TEXT_EXTENSIONS.get(os.path.splitext(os.fspath(path))[1].lower())
    if typed and fmt == typed[0]:
        return typed[1]
    return fmt


def _latin1_bytes(error):
    """A byte that is no UTF-8 is taken as Latin-1, as the tx26 tool shows it."""
    return error.object[error.start:error.end].decode("latin-1"), error.end


codecs.register_error("tx26-latin1", _latin1_bytes)


def _encoding(fmt, encoding):
    return encoding or _ENCODINGS.get(fmt, "utf-8")


def _decode(data, codec):
    return data.decode(codec, errors="tx26-latin1" if codec.replace("_", "-").lower() in ("utf-8", "utf8") else "replace")


def _date_value(lib, ctx, flags, number):
    d, m, y = ctypes.c_int16(), ctypes.c_int16(), ctypes.c_int16()
    s, mi, h = ctypes.c_int16(), ctypes.c_int16(), ctypes.c_int16()
    lib.TFILECELLGETTIME(ctx, ctypes.byref(s), ctypes.byref(mi), ctypes.byref(h))
    try:
        if flags & CELLF_DATETIME or not flags & CELLF_DATE_MASK:
            clock = datetime.time(h.value % 24, mi.value, s.value)
            if not flags & CELLF_DATE_MASK:
                return clock
        lib.TFILECELLGETDATE(ctx, ctypes.byref(d), ctypes.byref(m), ctypes.byref(y))
        day = datetime.date(y.value, m.value, d.value)
        if flags & CELLF_DATETIME:
            return datetime.datetime.combine(day, clock)
        return day
    except ValueError:  # outside what Python's calendar holds
        return number


def read(path, format=None, encoding=None):
    """Every row of the file's active size, as lists of typed values."""
    return _read(path, format, encoding)[0]


def _read(path, format, encoding):
    """The rows, the format read and the columns' names."""
    lib = _client()
    if not format and os.path.exists(path):
        format = _read_format(path)
    ctx = ctypes.c_void_p()
    lib.TSYSCLEARERRORCODE()
    if not lib.TFILEOPENREAD(ctypes.byref(ctx), os.fsencode(path), (format or "").encode("ascii"), 0):
        _fail(lib, os.fspath(path))
    try:
        fmt = ctypes.create_string_buffer(32)
        lib.TFILEGETINFO(ctx, None, None, fmt, None)
        fmt = fmt.value.decode("ascii")
        codec = _encoding(fmt, encoding)
        rows, cols, planes = ctypes.c_int32(), ctypes.c_uint16(), ctypes.c_uint16()
        lib.TFILEGETACTIVESIZE(ctx, ctypes.byref(rows), ctypes.byref(cols), ctypes.byref(planes))
        t, w, dec, fl = ctypes.c_int16(), ctypes.c_int16(), ctypes.c_int16(), ctypes.c_uint32()
        short, number = ctypes.c_int16(), ctypes.c_double()
        text = ctypes.create_string_buffer(TX_CELL_TEXT)
        out = []
        for r in range(rows.value):
            row = []
            for c in range(cols.value):
                lib.TFILESETCURSOR(ctx, r, c, 0)
                lib.TFILECELLGETATTRIBUTES(ctx, ctypes.byref(t), ctypes.byref(w), ctypes.byref(dec), ctypes.byref(fl))
                flags = fl.value
                if t.value == CELL_SHORT:
                    lib.TFILECELLGETSHORT(ctx, ctypes.byref(short))
                    value = bool(short.value) if flags & CELLF_BOOL else short.value
                elif t.value == CELL_DOUBLE:
                    lib.TFILECELLGETDOUBLE(ctx, ctypes.byref(number))
                    value = number.value
                    if flags & CELLF_BOOL:
                        value = value != 0
                    elif flags & (CELLF_DATE_MASK | CELLF_TIME_MASK):
                        value = _date_value(lib, ctx, flags, value)
                elif t.value == CELL_TEXT:
                    lib.TFILECELLGETALPHA(ctx, text, len(text))
                    value = _decode(text.value, codec)
                else:
                    value = None
                row.append(value)
            out.append(row)
        # A byte-order mark of a separated-text file read by its extension.
        if fmt in _SEPARATED and out and out[0] and isinstance(out[0][0], str):
            out[0][0] = out[0][0][1:] if out[0][0].startswith("\ufeff") else out[0][0]
        names = []
        name = ctypes.create_string_buffer(20)
        for c in range(cols.value):
            lib.TFILECOLGETATTRIBUTES(ctx, c, None, None, None, None, name, len(name))
            names.append(_decode(name.value, codec))
        return out, fmt, names
    finally:
        lib.TFILECLOSE(ctx)


def _number_form(value):
    """Decimals and flags that show a float as the shortest text that reads
    back as the same value (the exponent form outside 1e-4 to 1e15)."""
    value = float(value)
    if value != value or value in (float("inf"), float("-inf")):
        return 0, 0
    if value == 0 or 1e-4 <= abs(value) < 1e15:
        for decimals in range(0, 31):
            if float("%.*f" % (decimals, value)) == value:
                return decimals, 0
        return 17, 0
    for decimals in range(0, 17):
        if float("%.*E" % (decimals, value)) == value:
            return decimals, CELLF_SCIENTIFIC
    return 16, CELLF_SCIENTIFIC


def _encode_text(text, codec):
    """A text in the code page, cut to the 511 bytes a cell holds (at a
    character boundary)."""
    data = text.encode(codec, errors="replace")
    if len(data) > TX_CELL_TEXT - 1:
        data = data[: TX_CELL_TEXT - 1].decode(codec, errors="ignore").encode(codec, errors="replace")
    return data


def _column_form(values, codec):
    """The column attributes a column of values gets (a dBASE table takes
    its fields from them): type, width, decimals, flags."""
    present = [v for v in values if v is not None]
    if present and all(isinstance(v, bool) for v in present):
        return CELL_SHORT, 1, 0, CELLF_BOOL
    if present and all(isinstance(v, (datetime.date, datetime.datetime)) and not isinstance(v, datetime.datetime)
                       for v in present):
        return CELL_DOUBLE, 8, 0, CELLF_DATE_MDY
    if present and all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in present):
        # Fixed decimals, as many as the values need (at most 15).
        decimals = max(next((d for d in range(16) if float("%.*f" % (d, float(v))) == float(v)), 15)
                       for v in present)
        width = max(len("%.*f" % (decimals, float(v))) for v in present)
        return CELL_DOUBLE, min(max(width, 1), 19), decimals, 0
    width = max([len(_encode_text(_text_of(v), codec)) for v in present] or [1])
    return CELL_TEXT, min(max(width, 1), 254), 0, CELLF_LEFT


def _text_of(value):
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    return str(value)


def _set(lib, ctx, value, codec):
    if value is None:
        return
    if isinstance(value, bool):
        lib.TFILECELLSETATTRIBUTES(ctx, CELL_SHORT, 0, 0, CELLF_BOOL)
        lib.TFILECELLSETSHORT(ctx, 1 if value else 0)
    elif isinstance(value, int) and -32768 <= value <= 32767:
        lib.TFILECELLSETATTRIBUTES(ctx, CELL_SHORT, 0, 0, 0)
        lib.TFILECELLSETSHORT(ctx, value)
    elif isinstance(value, (int, float)):
        decimals, flags = _number_form(value)
        lib.TFILECELLSETATTRIBUTES(ctx, CELL_DOUBLE, 0, decimals, flags)
        lib.TFILECELLSETDOUBLE(ctx, ctypes.byref(ctypes.c_double(float(value))))
    elif isinstance(value, (datetime.date, datetime.time)):
        if isinstance(value, datetime.datetime):
            flags = CELLF_DATETIME
        elif isinstance(value, datetime.date):
            flags = CELLF_DATE_MDY
        else:
            flags = CELLF_TIME_HMS
        lib.TFILECELLSETATTRIBUTES(ctx, CELL_DOUBLE, 0, 0, flags)
        lib.TFILECELLSETDOUBLE(ctx, ctypes.byref(ctypes.c_double(0.0)))
        if isinstance(value, datetime.date):
            lib.TFILECELLSETDATE(ctx, value.day, value.month, value.year)
        if not isinstance(value, datetime.date) or isinstance(value, datetime.datetime):
            lib.TFILECELLSETTIME(ctx, value.second, value.minute, value.hour)
    else:
        data = _encode_text(str(value), codec)
        lib.TFILECELLSETATTRIBUTES(ctx, CELL_TEXT, len(data), 0, CELLF_LEFT)
        lib.TFILECELLSETALPHA(ctx, data)


def write(path, rows, format, encoding=None, names=None):
    """Writes the rows (iterables of values, None for an empty cell). Each
    column's attributes follow from its values (a dBASE table's field
    types and widths); names, when given, name the columns (a dBASE
    table's fields)."""
    lib = _client()
    # Excel 5.0 is written as the plain stream by "XLS5" (read back as
    # "XLS5NonOle"); an export as "XLS5NonOle" writes nothing.
    if format.upper() == "XLS5NONOLE":
        raise Tx26Error("%s: XLS5NonOle is not written; write XLS5, which reads back as XLS5NonOle"
                        % os.fspath(path), 51)
    rows = [list(row) for row in rows]
    ctx = ctypes.c_void_p()
    lib.TSYSCLEARERRORCODE()
    if not lib.TFILEOPENWRITE(ctypes.byref(ctx), os.fsencode(path), format.encode("ascii"), 0):
        _fail(lib, os.fspath(path))
    codec = _encoding(format.upper(), encoding)
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            if value is not None:
                lib.TFILESETCURSOR(ctx, r, c, 0)
                _set(lib, ctx, value, codec)
    lib.TFILESETCURSOR(ctx, 0, 0, 0)
    columns = max([len(row) for row in rows] + [len(names or [])])
    for c in range(columns):
        t, w, d, f = _column_form([row[c] if c < len(row) else None for row in rows], codec)
        name = names[c] if names and c < len(names) and names[c] is not None else None
        lib.TFILECOLSETATTRIBUTES(ctx, c, t, w, d, f, _encode_text(str(name), codec)[:19] if name is not None else None)
    lib.TSYSCLEARERRORCODE()
    lib.TFILECLOSE(ctx)
    code = ctypes.c_int16(0)
    lib.TSYSGETERRORCODE(ctypes.byref(code))
    if code.value:
        _fail(lib, os.fspath(path))


def to_pandas(path, format=None, header=True, encoding=None):
    """The file as a pandas DataFrame; with header, the first row names the
    columns (a dBASE table's columns are its fields, named by its header)."""
    import pandas

    rows, fmt, names = _read(path, format, encoding)
    if fmt in _DBASE:
        return pandas.DataFrame(rows, columns=names[: len(rows[0])] if rows else names)
    if header and rows:
        names = [str(v) if v is not None else "col%d" % i for i, v in enumerate(rows[0])]
        return pandas.DataFrame(rows[1:], columns=names)
    return pandas.DataFrame(rows)
