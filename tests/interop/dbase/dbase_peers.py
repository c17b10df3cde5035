#!/usr/bin/python3
"""Peers of the dBASE interop tests (run by Debian's /usr/bin/python3).

  dbase_peers.py write OUTDIR
      Writes the table below with each peer that is installed, one file
      each: libreoffice.dbf (soffice, "dBase:ANSI" from a flat ODS file whose
      first row holds the field descriptions), pydbf.dbf (python3-dbf), xbase.dbf
      (Perl XBase), ogr.dbf (ogr2ogr from a CSV and its CSVT). pydbf and
      xbase mark record 1 deleted. Also tables with a memo field and their
      memo files: pydbf_memo.dbf/.dbt (dBASE III Plus, 0x83) and
      xbase_memo.dbf/.dbt (dBASE IV, 0x8B). Prints `ok NAME` or
      `skip NAME: reason`.
  dbase_peers.py read READER FILE
      Reads FILE with READER (dbfread, ogr or libreoffice) and prints
      `#field<TAB>name<TAB>type<TAB>width<TAB>decimals` (dbfread only),
      `#deleted<TAB>row` (dbfread only) and one line per non-empty value:
      `row<TAB>col<TAB>kind<TAB>value`, kind s (text, trailing blanks
      removed), n (number, repr), d (date, YYYY-MM-DD), b (TRUE/FALSE).
      Texts are decoded as Windows-1252 and printed as UTF-8, with
      backslash, TAB, LF and CR escaped.
"""
import csv
import datetime
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape as xml_escape

# The table every peer writes: (name, type, width, decimals) and the rows.
FIELDS = [('NAME', 'C', 12, 0), ('AMOUNT', 'N', 10, 2), ('COUNT', 'N', 6, 0), ('WHEN', 'D', 8, 0),
          ('FLAG', 'L', 1, 0)]
ROWS = [
    ('Alice', 1234.5, 42, datetime.date(1995, 3, 5), True),
    ('Bob Smith', -0.25, 0, datetime.date(2000, 1, 1), False),
    ('Caf\u00e9 cr\u00e8me', 99999.99, -7, datetime.date(1899, 12, 31), True),
    ('  lead', 0.0, 123456, datetime.date(2024, 2, 29), False),
]
DELETED = [1]
CODEPAGE = 'cp1252'


def run(cmd, **kw):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600, **kw)
    if p.returncode != 0:
        raise RuntimeError('%s: %s' % (cmd[0], (p.stderr or p.stdout).decode('utf-8', 'replace').strip()[-800:]))
    return p


def have(program):
    return shutil.which(program) is not None


def soffice(src, outdir, convert_to, infilter=None):
    """Headless LibreOffice with a private profile of its own."""
    prof = tempfile.mkdtemp(prefix='lo-prof-')
    try:
        cmd = ['soffice', '-env:UserInstallation=file://' + prof, '--headless', '--norestore', '--nolockcheck']
        if infilter:
            cmd.append('--infilter=' + infilter)
        run(cmd + ['--convert-to', convert_to, '--outdir', outdir, src])
    finally:
        shutil.rmtree(prof, ignore_errors=True)


# ---------------------------------------------------------------- writers

def write_libreoffice(out, tmp):
    if not have('soffice'):
        raise LookupError('soffice (LibreOffice) is not installed')
    cells = []
    head = []
    for (n, t, w, d) in FIELDS:
        fielddef = '%s,N,%d,%d' % (n, w, d) if t == 'N' else '%s,C,%d' % (n, w) if t == 'C' else '%s,%s' % (n, t)
        head.append('<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % fielddef)
    cells.append(head)
    for row in ROWS:
        r = []
        for (n, t, w, d), v in zip(FIELDS, row):
            if t == 'C':
                text = xml_escape(v).replace('  ', ' <text:s/>')
                if text.startswith(' '):
                    text = '<text:s/>' + text[1:]
                r.append('<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % text)
            elif t == 'N':
                r.append('<table:table-cell office:value-type="float" office:value="%r"/>' % float(v))
            elif t == 'D':
                r.append('<table:table-cell table:style-name="cd" office:value-type="date" office:date-value="%s"/>'
                         % v.isoformat())
            else:
                r.append('<table:table-cell table:style-name="cb" office:value-type="boolean" '
                         'office:boolean-value="%s"/>' % ('true' if v else 'false'))
        cells.append(r)
    doc = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
           'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
           'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
           'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
           'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
           'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">',
           '<office:automatic-styles>',
           '<number:date-style style:name="Nd"><number:year number:style="long"/><number:text>-</number:text>'
           '<number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/>'
           '</number:date-style>',
           '<number:boolean-style style:name="Nb"><number:boolean/></number:boolean-style>',
           '<style:style style:name="cd" style:family="table-cell" style:data-style-name="Nd"/>',
           '<style:style style:name="cb" style:family="table-cell" style:data-style-name="Nb"/>',
           '</office:automatic-styles>',
           '<office:body><office:spreadsheet><table:table table:name="Sheet1">']
    for r in cells:
        doc.append('<table:table-row>' + ''.join(r) + '</table:table-row>')
    doc.append('</table:table></office:spreadsheet></office:body></office:document>')
    src = os.path.join(tmp, 'libreoffice.fods')
    with open(src, 'w', encoding='utf-8') as f:
        f.write('\n'.join(doc))
    soffice(src, os.path.join(tmp, 'lo'), 'dbf:dBase:ANSI')
    shutil.move(os.path.join(tmp, 'lo', 'libreoffice.dbf'), out)


def write_pydbf(out, tmp):
    import dbf
    fielddef = '; '.join('%s N(%d,%d)' % (n, w, d) if t == 'N' else '%s C(%d)' % (n, w) if t == 'C' else '%s %s' % (n, t)
                     for (n, t, w, d) in FIELDS)
    base = os.path.join(tmp, 'pydbf')
    tbl = dbf.Table(base + '.dbf', fielddef, dbf_type='db3', codepage=CODEPAGE)
    tbl.open(dbf.READ_WRITE)
    try:
        for row in ROWS:
            tbl.append(tuple(v if t != 'N' or d else int(v) for (n, t, w, d), v in zip(FIELDS, row)))
        for k in DELETED:
            dbf.delete(tbl[k])
    finally:
        tbl.close()
    shutil.move(base + '.dbf', out)


XBASE_PL = r'''
use strict; use XBase; use JSON::PP;
local $/; open(my $fh, '<', $ARGV[0]) or die; my $d = decode_json(<$fh>); close $fh;
my $t = XBase->create(name => $d->{name}, field_names => $d->{names}, field_types => $d->{types},
    field_lengths => $d->{widths}, field_decimals => $d->{decs}, version => 3) or die XBase->errstr;
my $i = 0;
for my $r (@{$d->{rows}}) { $t->set_record($i++, @$r) or die $t->errstr; }
for my $k (@{$d->{deleted}}) { $t->delete_record($k) or die $t->errstr; }
$t->close;
'''


def write_xbase(out, tmp):
    rows = []
    for row in ROWS:
        rec = []
        for (n, t, w, d), v in zip(FIELDS, row):
            if t == 'D':
                rec.append(v.strftime('%Y%m%d'))
            elif t == 'L':
                rec.append(1 if v else 0)
            elif t == 'N':
                rec.append(float(v))
            else:
                rec.append(v.encode(CODEPAGE).decode('latin-1'))   # Perl writes the bytes as they are
        rows.append(rec)
    base = os.path.join(tmp, 'xbase')
    doc = {'name': base + '.dbf', 'names': [f[0] for f in FIELDS], 'types': [f[1] for f in FIELDS],
           'widths': [f[2] for f in FIELDS], 'decs': [f[3] for f in FIELDS], 'rows': rows, 'deleted': DELETED}
    j = os.path.join(tmp, 'xbase.json')
    with open(j, 'w') as f:
        json.dump(doc, f)
    run(['perl', '-e', XBASE_PL, j])
    shutil.move(base + '.dbf', out)


def write_ogr(out, tmp):
    if not have('ogr2ogr'):
        raise LookupError('ogr2ogr (gdal-bin) is not installed')
    src = os.path.join(tmp, 'ogr.csv')
    with open(src, 'w', newline='', encoding='utf-8') as f:
        w = csv.writer(f)
        w.writerow([n for (n, t, wd, d) in FIELDS])
        for row in ROWS:
            vals = []
            for (n, t, wd, d), v in zip(FIELDS, row):
                vals.append(v.strftime('%Y/%m/%d') if t == 'D' else ('1' if v else '0') if t == 'L' else
                            '%.*f' % (d, v) if t == 'N' else v)
            w.writerow(vals)
    types = {'C': 'String(%d)', 'D': 'Date', 'L': 'Integer(Boolean)'}
    with open(src + 't', 'w') as f:
        f.write(','.join(('Real(%d.%d)' % (wd, d) if d else 'Integer(%d)' % wd) if t == 'N' else
                         types[t] % wd if t == 'C' else types[t] for (n, t, wd, d) in FIELDS) + '\n')
    outdir = os.path.join(tmp, 'ogrout')
    run(['ogr2ogr', '-f', 'ESRI Shapefile', '-lco', 'ENCODING=CP1252', outdir, src])
    shutil.move(os.path.join(outdir, 'ogr.dbf'), out)


MEMO_ROWS = [('one', 'The first memo.'), ('two', 'A second memo,\r\nof two lines.'), ('three', 'x' * 700)]


def write_pydbf_memo(out, tmp):
    import dbf
    base = os.path.join(tmp, 'pydbf_memo')
    tbl = dbf.Table(base + '.dbf', 'NAME C(10); NOTES M', dbf_type='db3', codepage=CODEPAGE)
    tbl.open(dbf.READ_WRITE)
    try:
        for row in MEMO_ROWS:
            tbl.append(row)
    finally:
        tbl.close()
    shutil.move(base + '.dbf', out)
    shutil.move(base + '.dbt', out[:-4] + '.dbt')


def write_xbase_memo(out, tmp):
    base = os.path.join(tmp, 'xbase_memo')
    doc = {'name': base + '.dbf', 'names': ['NAME', 'NOTES'], 'types': ['C', 'M'], 'widths': [10, 10],
           'decs': [0, 0], 'rows': [list(r) for r in MEMO_ROWS], 'deleted': []}
    j = os.path.join(tmp, 'xbase.json')
    with open(j, 'w') as f:
        json.dump(doc, f)
    run(['perl', '-e', XBASE_PL.replace('version => 3', 'version => 0x8B'), j])
    shutil.move(base + '.dbf', out)
    shutil.move(base + '.dbt', out[:-4] + '.dbt')


WRITERS = [('libreoffice', write_libreoffice), ('pydbf', write_pydbf), ('xbase', write_xbase), ('ogr', write_ogr),
           ('pydbf_memo', write_pydbf_memo), ('xbase_memo', write_xbase_memo)]


def cmd_write(outdir):
    os.makedirs(outdir, exist_ok=True)
    for name, writer in WRITERS:
        tmp = tempfile.mkdtemp(prefix='dbase-peer-')
        try:
            writer(os.path.join(outdir, name + '.dbf'), tmp)
            print('ok', name)
        except Exception as e:   # a missing module or program, or a peer that failed
            print('skip %s: %s' % (name, str(e).replace('\n', ' ')[:300]))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
        sys.stdout.flush()


# ---------------------------------------------------------------- readers

def esc(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')


def emit(r, c, kind, value):
    if kind == 's':
        value = value.rstrip(' \x00')
        if value == '':
            return
        value = esc(value)
    elif kind == 'n':
        value = repr(float(value))
    elif kind == 'b':
        value = 'TRUE' if value else 'FALSE'
    print('%d\t%d\t%s\t%s' % (r, c, kind, value))


def read_dbfread(path):
    import dbfread
    t = dbfread.DBF(path, load=True, encoding=CODEPAGE, char_decode_errors='replace', ignore_missing_memofile=True)
    for f in t.fields:
        print('#field\t%s\t%s\t%d\t%d' % (f.name, f.type, f.length, f.decimal_count))
    # Records in file order, the deleted ones (which dbfread keeps apart) included.
    live, dead = iter(t.records), iter(t.deleted)
    with open(path, 'rb') as fh:
        for r in range(t.header.numrecords):
            fh.seek(t.header.headerlen + r * t.header.recordlen)
            mark = fh.read(1)
            if mark in (b'', b'\x1a'):
                break
            rec = next(dead) if mark == b'*' else next(live)
            if mark == b'*':
                print('#deleted\t%d' % r)
            for c, f in enumerate(t.fields):
                v = rec[f.name]
                if v is None:
                    continue
                if isinstance(v, bool):
                    emit(r, c, 'b', v)
                elif isinstance(v, datetime.date):
                    emit(r, c, 'd', v.isoformat())
                elif isinstance(v, (int, float)):
                    emit(r, c, 'n', v)
                else:
                    emit(r, c, 's', str(v))


def header_types(path):
    with open(path, 'rb') as f:
        head = f.read(32)
        hl = head[8] | (head[9] << 8)
        body = f.read(max(hl - 32, 0))
    out = []
    for i in range(0, len(body) - 31, 32):
        if body[i] == 0x0D:
            break
        out.append(chr(body[i + 11]))
    return out


def read_ogr(path):
    tmp = tempfile.mkdtemp(prefix='dbase-ogr-')
    try:
        src = os.path.join(tmp, 'in.dbf')
        shutil.copyfile(path, src)
        out = os.path.join(tmp, 'out.csv')
        run(['ogr2ogr', '-f', 'CSV', '-lco', 'CREATE_CSVT=YES', '-oo', 'ENCODING=CP1252', out, src])
        with open(out, newline='', encoding='utf-8', errors='replace') as f:
            rows = list(csv.reader(f))
        with open(out + 't') as f:
            types = next(csv.reader(f))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    dbft = header_types(path)
    for r, row in enumerate(rows[1:]):
        for c, v in enumerate(row):
            t = types[c] if c < len(types) else 'String'
            if v == '':
                continue
            if t.startswith('Integer') or t.startswith('Real'):
                emit(r, c, 'n', float(v))
            elif t.startswith('Date'):
                emit(r, c, 'd', v.replace('/', '-'))
            elif c < len(dbft) and dbft[c] == 'L':
                emit(r, c, 'b', v.strip() in ('T', 't', 'Y', 'y'))
            else:
                emit(r, c, 's', v)


def read_libreoffice(path):
    tmp = tempfile.mkdtemp(prefix='dbase-lo-')
    try:
        src = os.path.join(tmp, 'in.dbf')
        shutil.copyfile(path, src)
        soffice(src, os.path.join(tmp, 'lo'),
                'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false', infilter='dBase:ANSI')
        with open(os.path.join(tmp, 'lo', 'in.csv'), newline='', encoding='utf-8', errors='replace') as f:
            rows = list(csv.reader(f))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    # The first row holds the field descriptions ("NAME,C,12").
    types = [h.split(',')[1] if ',' in h else 'C' for h in rows[0]] if rows else []
    for r, row in enumerate(rows[1:]):
        for c, v in enumerate(row):
            t = types[c] if c < len(types) else 'C'
            if v == '':
                continue
            if t in ('N', 'F'):
                emit(r, c, 'n', float(v))
            elif t == 'D':
                m, d, y = v.split('/')
                emit(r, c, 'd', '%04d-%02d-%02d' % (int(y), int(m), int(d)))
            elif t == 'L':
                emit(r, c, 'b', v == 'TRUE')
            else:
                emit(r, c, 's', v)


READERS = {'dbfread': read_dbfread, 'ogr': read_ogr, 'libreoffice': read_libreoffice}


def main(argv):
    if len(argv) == 3 and argv[1] == 'write':
        cmd_write(argv[2])
    elif len(argv) == 4 and argv[1] == 'read' and argv[2] in READERS:
        try:
            READERS[argv[2]](argv[3])
        except ImportError as e:
            print('#skip\t%s' % e)
        except Exception as e:
            print('#error\t%s' % str(e).replace('\n', ' ')[:500])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
