#!/usr/bin/python3
"""Peers of the separated-value interop tests.

Cells travel as lines `row<TAB>col<TAB>kind<TAB>value`, kind `s` (text) or
`n` (number), with backslash, TAB, LF and CR in values escaped as \\\\, \\t,
\\n and \\r.

  asv_peers.py write TABLE OUTDIR
      Writes TABLE with each peer that is installed, as CSV and as TSV:
      pycsv.csv/.tsv (Python's csv module), gnumeric.csv/.tsv (ssconvert,
      from a Gnumeric XML file), libreoffice.csv/.tsv (soffice, from a flat
      ODS file; both conversions run at once). Prints `ok NAME` or
      `skip NAME: reason` per peer.
  asv_peers.py read FILE DELIMITER [FILE DELIMITER...]
      Reads each file with Python's csv module (every field a text) and with
      ssconvert (typed), printing `#file FILE READER` and the cells, or
      `#skip FILE READER: reason`.
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape as xml_escape

ESC = {'\\': '\\\\', '\t': '\\t', '\n': '\\n', '\r': '\\r'}
UNESC = {'\\': '\\', 't': '\t', 'n': '\n', 'r': '\r'}


def esc(s):
    return ''.join(ESC.get(c, c) for c in s)


def unesc(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == '\\' and i + 1 < len(s):
            out.append(UNESC.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(s[i])
            i += 1
    return ''.join(out)


def escape(s):
    # A CR as a character reference: XML reading makes a literal one LF.
    return xml_escape(s).replace('\r', '&#13;')


def read_table(path):
    cells = []
    with open(path, encoding='utf-8', newline='') as f:
        for line in f.read().split('\n'):
            if not line:
                continue
            r, c, kind, value = line.split('\t', 3)
            cells.append((int(r), int(c), kind, unesc(value)))
    rows = max((r for r, _, _, _ in cells), default=-1) + 1
    cols = max((c for _, c, _, _ in cells), default=-1) + 1
    grid = [[None] * cols for _ in range(rows)]
    for r, c, kind, value in cells:
        grid[r][c] = (kind, value)
    return grid


def num_text(v):
    x = float(v)
    return str(int(x)) if x == int(x) and abs(x) < 1e15 else repr(x)


def have(program):
    return shutil.which(program) is not None


def run(cmd, **kw):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, **kw)
    if p.returncode != 0:
        raise RuntimeError('%s: %s' % (cmd[0], (p.stderr or p.stdout).decode('utf-8', 'replace')[-500:]))
    return p


# ---------------------------------------------------------------- writers

def write_pycsv(grid, outdir):
    for ext, delim in (('csv', ','), ('tsv', '\t')):
        with open(os.path.join(outdir, 'pycsv.' + ext), 'w', encoding='utf-8', newline='') as f:
            w = csv.writer(f, delimiter=delim, lineterminator='\r\n')
            for row in grid:
                w.writerow(['' if c is None else (num_text(c[1]) if c[0] == 'n' else c[1]) for c in row])


def gnumeric_xml(grid):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">',
           '<gnm:SheetNameIndex><gnm:SheetName>S</gnm:SheetName></gnm:SheetNameIndex>',
           '<gnm:Sheets><gnm:Sheet><gnm:Name>S</gnm:Name><gnm:Cells>']
    for r, row in enumerate(grid):
        for c, cell in enumerate(row):
            if cell is None:
                continue
            kind, value = cell
            vt = 40 if kind == 'n' else 60
            text = num_text(value) if kind == 'n' else value
            out.append('<gnm:Cell Row="%d" Col="%d" ValueType="%d">%s</gnm:Cell>' % (r, c, vt, escape(text)))
    out.append('</gnm:Cells></gnm:Sheet></gnm:Sheets></gnm:Workbook>')
    return '\n'.join(out)


def write_gnumeric(grid, outdir, tmp):
    src = os.path.join(tmp, 'sample.gnumeric')
    with open(src, 'w', encoding='utf-8') as f:
        f.write(gnumeric_xml(grid))
    for ext, sep in (('csv', ','), ('tsv', '\t')):
        run(['ssconvert', '-T', 'Gnumeric_stf:stf_assistant', '-O',
             'separator="%s" quoting-mode=auto format=raw' % sep, src, os.path.join(outdir, 'gnumeric.' + ext)])


def odf_text(s):
    # One paragraph per line; every blank and TAB as its element, so none
    # is taken for layout.
    paras = []
    for line in s.split('\n'):
        parts = []
        for ch in line:
            parts.append('<text:s/>' if ch == ' ' else '<text:tab/>' if ch == '\t' else escape(ch))
        paras.append('<text:p>%s</text:p>' % ''.join(parts))
    return ''.join(paras)


def fods(grid):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
           'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
           'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
           'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">',
           '<office:body><office:spreadsheet><table:table table:name="S">']
    for row in grid:
        out.append('<table:table-row>')
        for cell in row:
            if cell is None:
                out.append('<table:table-cell/>')
            elif cell[0] == 'n':
                out.append('<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p>'
                           '</table:table-cell>' % (num_text(cell[1]), num_text(cell[1])))
            else:
                out.append('<table:table-cell office:value-type="string">%s</table:table-cell>' % odf_text(cell[1]))
        out.append('</table:table-row>')
    out.append('</table:table></office:spreadsheet></office:body></office:document>')
    return '\n'.join(out)


def soffice(src, outdir, convert_to):
    prof = tempfile.mkdtemp(prefix='asv-lo-')
    try:
        run(['soffice', '-env:UserInstallation=file://' + prof, '--headless', '--norestore', '--nolockcheck',
             '--convert-to', convert_to, '--outdir', outdir, src])
    finally:
        shutil.rmtree(prof, ignore_errors=True)


def write_libreoffice(grid, outdir, tmp):
    src = os.path.join(tmp, 'sample.fods')
    with open(src, 'w', encoding='utf-8') as f:
        f.write(fods(grid))
    jobs, errors = [], []
    for ext, sep in (('csv', 44), ('tsv', 9)):
        sub = os.path.join(tmp, 'lo-' + ext)
        lo_filter = '%s:Text - txt - csv (StarCalc):%d,34,76,1,,0,false,false,true' % (ext, sep)

        def job(sub=sub, lo_filter=lo_filter, ext=ext):
            try:
                soffice(src, sub, lo_filter)
                shutil.move(os.path.join(sub, 'sample.' + ext), os.path.join(outdir, 'libreoffice.' + ext))
            except Exception as e:  # reported after both ran
                errors.append(str(e))
        jobs.append(threading.Thread(target=job))
    for j in jobs:
        j.start()
    for j in jobs:
        j.join()
    if errors:
        raise RuntimeError('; '.join(errors))


def cmd_write(table, outdir):
    grid = read_table(table)
    tmp = tempfile.mkdtemp(prefix='asv-peers-')
    try:
        peers = [('pycsv', None, lambda: write_pycsv(grid, outdir)),
                 ('gnumeric', 'ssconvert', lambda: write_gnumeric(grid, outdir, tmp)),
                 ('libreoffice', 'soffice', lambda: write_libreoffice(grid, outdir, tmp))]
        for name, program, fn in peers:
            if program and not have(program):
                print('skip %s: %s is not installed' % (name, program))
                continue
            try:
                fn()
                print('ok %s' % name)
            except Exception as e:
                print('skip %s: %s' % (name, str(e).replace('\n', ' ')))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


# ---------------------------------------------------------------- readers

GNM = '{http://www.gnumeric.org/v10.dtd}'


def read_gnumeric(path, delim, tmp):
    # A copy named by the separator: ssconvert's text importer takes a .csv
    # for comma-separated and a .tsv for TAB-separated values.
    src = os.path.join(tmp, 'in.tsv' if delim == '\t' else 'in.csv')
    shutil.copyfile(path, src)
    out = os.path.join(tmp, 'out.gnumeric')
    run(['ssconvert', '-I', 'Gnumeric_stf:stf_csvtab', '-T', 'Gnumeric_XmlIO:sax:0', src, out])
    cells = []
    for cell in ET.parse(out).getroot().iter(GNM + 'Cell'):
        vt = cell.get('ValueType')
        text = cell.text or ''
        kind = 'n' if vt == '40' else 's'
        cells.append((int(cell.get('Row')), int(cell.get('Col')), kind, text))
    return cells


def read_pycsv(path, delim, tmp):
    with open(path, encoding='utf-8', errors='surrogateescape', newline='') as f:
        rows = list(csv.reader(f, delimiter=delim))
    return [(r, c, 's', v) for r, row in enumerate(rows) for c, v in enumerate(row) if v != '']


def cmd_read(args):
    tmp = tempfile.mkdtemp(prefix='asv-peers-')
    try:
        for i in range(0, len(args), 2):
            path, delim = args[i], unesc(args[i + 1])
            for name, program, fn in (('pycsv', None, read_pycsv), ('gnumeric', 'ssconvert', read_gnumeric)):
                if program and not have(program):
                    print('#skip %s %s: %s is not installed' % (path, name, program))
                    continue
                try:
                    cells = fn(path, delim, tmp)
                except Exception as e:
                    print('#skip %s %s: %s' % (path, name, str(e).replace('\n', ' ')))
                    continue
                print('#file %s %s' % (path, name))
                for r, c, kind, v in cells:
                    print('%d\t%d\t%s\t%s' % (r, c, kind, esc(v)))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    sys.stdout.reconfigure(encoding='utf-8', errors='surrogateescape')
    if len(sys.argv) == 4 and sys.argv[1] == 'write':
        cmd_write(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == 'read' and len(sys.argv) % 2 == 0:
        cmd_read(sys.argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
