// tx26 convert: reads IN and writes OUT in another format (or each of
// several files into a directory).
//
// Into separated text the cells are streamed (stream.h): no grid holds
// them, so a file of any length converts in flat memory. Otherwise, and
// for a source whose cells do not come row by row, the output is opened
// for writing first; the input is then read through the import callback
// with the no-store flag, and each cell goes straight into the output's
// grid, so only one grid holds the cells. After the import the active
// size, the column attributes and the print header and footer follow;
// closing the output runs its export.
//
// On the way texts go from the source's code page into the target's, and
// plain numbers into text targets in their shortest exact form.
//
// Standard input (IN -), and any input that is not a regular file, is
// copied into the tool's temporary directory first, so that it can be
// read more than once (see source.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "tools/tx26/cells.h"
#include "tools/tx26/codepage.h"
#include "tools/tx26/dataset.h"
#include "tools/tx26/outfile.h"
#include "tools/tx26/progress.h"
#include "tools/tx26/source.h"
#include "tools/tx26/stream.h"
#include "tools/tx26/tempdir.h"
#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {

struct CopyState {
  FILECTX *out = nullptr;
  Progress *progress = nullptr;
  const CellAdapter *adapter = nullptr;
  int16_t store_error = 0;  // the first failure to keep a cell in the output
};
CopyState *g_copy = nullptr;

// The cell the import asks for (at the input's cursor) as the output holds
// it, put into the input's cursor cell: 1, or 0 when there is none. A
// filter that merges a cell with what its file gave for that place before
// (the formats of a Lotus release 3 row) asks so.
int16_t SupplyFromOutput(FILECTX *in, FILECTX *out) {
  int32_t row = 0;
  int16_t col = 0;
  Cell c;
  if (!TFILEGETCURSOR(in, &row, &col, nullptr) || !TFILESETCURSOR(out, row, col, 0) || !ReadCursorCell(out, &c))
    return 0;
  // Set in place: a move of the input's cursor would ask again.
  SetCursorCell(in, c);
  return 1;
}

int16_t CopyCallback(int16_t event, intptr_t param) {
  if (event == TXE_FETCH && g_copy) return SupplyFromOutput(reinterpret_cast<FILECTX *>(param), g_copy->out);
  if (event != TXE_STORE || !g_copy) return 1;
  auto *in = reinterpret_cast<FILECTX *>(param);
  CopyState *s = g_copy;
  Cell c;
  if (!ReadCursorCell(in, &c)) return 1;
  s->adapter->Apply(&c);
  // A code the import recorded for the cell (124 for an Excel cell naming
  // an XF the file lacks) is not the output's.
  TSYSCLEARERRORCODE();
  WriteCursorCell(s->out, c);
  // A cell the output's grid cannot keep (its pool is full, or its file
  // cannot be written) ends the conversion: nothing is written rather than
  // a file without it.
  if (const int16_t code = ErrorCode()) {
    s->store_error = code;
    TFILEABORTPROCESS(in, 1, TXA_SILENT);
    return 0;
  }
  if (s->progress) s->progress->Tick();
  return 1;
}

// A failed read of the input. A cell the output's grid could not keep
// deserves more than the bare code: 90 from the store means the pool is
// full (the file is too large for the toolkit); 125 that the pool's file in
// the temporary directory could not be written.
void ReportReadFailure(const std::string &in, const std::string &format, int16_t code, bool storing) {
  if (storing && code == TX26_ERR_MEMORY)
    std::fprintf(stderr,
                 "tx26: %s holds more cells than the toolkit can keep (its largest memory pool takes\n"
                 "      about two million); nothing was written. 'tx26 dump' reads a file of any size.\n",
                 in.c_str());
  if (storing && code == TX26_ERR_DISK_SPACE) {
    ReportErrorCode("cannot keep the cells of " + in + " in the temporary directory " + UserTempDir() +
                        " (TEMP): it is full or cannot be written; nothing was written",
                    code);
    return;
  }
  ReportErrorCode("cannot read " + in + " as " + format, code);
}

// A failed write of the output. The grid's pool file (153: it could not
// be made) and standard output (gathered in a file there first) live in
// the temporary directory, which is then named: the failure is its.
void ReportWriteFailure(const std::string &out_path, const std::string &to, int16_t code) {
  std::string what = "cannot write " + out_path + " as " + to;
  if (code == TX26_ERR_TEMP_FILE || code == TX26_ERR_POOL_NEW || (out_path == "-" && code == TX26_ERR_DISK_SPACE))
    what += " (in the temporary directory " + UserTempDir() + ", TEMP)";
  ReportErrorCode(what, code);
}

// Closes a written output: the exit code (TFILECLOSE answers 1 also when
// the export failed: only the error code tells).
int FinishOutput(FILECTX *out, OutputFile &output, const std::string &out_path, const std::string &to) {
  TSYSCLEARERRORCODE();
  TFILECLOSE(out);
  if (const int16_t code = ErrorCode()) {
    ReportWriteFailure(out_path, to, code);
    output.Discard();
    return kExitFailed;
  }
  return output.Commit() ? kExitOk : kExitFailed;
}

// The output opened for writing through its grid (null after reporting).
FILECTX *OpenGridOutput(OutputFile &output, const std::string &out_path, const std::string &to) {
  TSYSCLEARERRORCODE();
  FILECTX *out = nullptr;
  if (!TFILEOPENWRITEEX(&out, output.name_for_writer().c_str(), to.c_str(), 0, nullptr)) {
    ReportWriteFailure(out_path, to, ErrorCode());
    return nullptr;
  }
  return out;
}

// Nothing of a failed conversion is written: the export is skipped.
int GiveUp(FILECTX *out, OutputFile &output) {
  TFILEABORTPROCESS(out, 1, TXA_SILENT);
  TFILECLOSE(out);
  output.Discard();
  return kExitFailed;
}

// Through the output's grid: any source, any target.
int GridConvert(const Source &src, OutputFile &output, const std::string &out_path, const std::string &to,
                Progress *progress, const CellAdapter &adapter) {
  FILECTX *out = OpenGridOutput(output, out_path, to);
  if (!out) return kExitFailed;
  auto give_up = [&] { return GiveUp(out, output); };

  CopyState state;
  state.out = out;
  state.progress = progress;
  state.adapter = &adapter;
  g_copy = &state;
  FILECTX *in = StreamImport(src.path, src.format, CopyCallback, progress);
  g_copy = nullptr;
  if (!in || state.store_error) {
    const int16_t code = state.store_error ? state.store_error : ErrorCode();
    if (in) TFILECLOSE(in);
    ReportReadFailure(src.shown, src.format, code, state.store_error != 0);
    return give_up();
  }
  // The last cell set is stored by the next move. (A code the import
  // left, such as 124, is not the output's.)
  TSYSCLEARERRORCODE();
  TFILESETCURSOR(out, 0, 0, 0);
  if (const int16_t code = ErrorCode()) {
    TFILECLOSE(in);
    ReportReadFailure(src.shown, src.format, code, true);
    return give_up();
  }
  CopyFileAttributes(in, out, adapter.texts);
  TFILECLOSE(in);
  return FinishOutput(out, output, out_path, to);
}

// A data set through the output's grid, which holds TX_MAX_ROWS rows: the
// names and at most one row fewer cases. A dBASE table names its fields in
// its header, so there the names are the fields' names only, not a record.
int GridDataSet(DataSetSheet &sheet, const Source &src, OutputFile &output, const std::string &out_path,
                const std::string &to, Progress *progress, const CellAdapter &adapter) {
  FILECTX *out = OpenGridOutput(output, out_path, to);
  if (!out) return kExitFailed;
  auto give_up = [&] { return GiveUp(out, output); };
  const int names_rows = IsDbaseFormat(to) ? 1 : 0;
  Cell c;
  int r;
  while ((r = sheet.Next(&c)) > 0) {
    if (c.row < names_rows) continue;
    c.row -= names_rows;
    if (c.row >= TX_MAX_ROWS) {
      Fail(src.shown + " holds more than " + std::to_string(TX_MAX_ROWS - 1 + names_rows) +
           " cases, more than " + to + " can hold " + (names_rows ? "" : "below a row of names ") +
           "through the grid; nothing was written (separated text, such as CSV, takes any number of rows)");
      return give_up();
    }
    adapter.Apply(&c);
    TSYSCLEARERRORCODE();
    WriteCursorCell(out, c);
    if (const int16_t code = ErrorCode()) {
      ReportReadFailure(src.shown, src.format, code, true);
      return give_up();
    }
    if (progress) progress->Tick();
  }
  if (progress) progress->Done();
  if (r < 0) return give_up();
  TSYSCLEARERRORCODE();
  TFILESETCURSOR(out, 0, 0, 0);
  if (const int16_t code = ErrorCode()) {
    ReportReadFailure(src.shown, src.format, code, true);
    return give_up();
  }
  for (int col = 0; col < sheet.columns(); ++col) {
    int16_t type, width, decimals;
    uint32_t flags;
    sheet.ColumnAttributes(col, &type, &width, &decimals, &flags);
    std::string name;
    if (adapter.texts)
      adapter.texts->Convert(sheet.name(col).data(), sheet.name(col).size(), &name, 19);
    else
      name = sheet.name(col);
    TFILECOLSETATTRIBUTES(out, uint16_t(col), type, width, decimals, flags, name.c_str());
  }
  TFILESETACTIVESIZE(out, int32_t(sheet.rows() - names_rows), uint16_t(sheet.columns()), 1);
  return FinishOutput(out, output, out_path, to);
}

// Says what transcoding did.
void ReportCounts(const TextCounts &counts, const Source &src, const std::string &out_path, const ConvertPolicy &p) {
  const std::string target = EncodingShown(p.to_encoding);
  if (counts.replaced)
    Fail("warning: " + std::to_string(counts.replaced) + " character" + (counts.replaced == 1 ? "" : "s") + " of " +
         src.shown + " (read as " + EncodingShown(p.from_encoding) + ") cannot be held in " + target +
         " and went into " + out_path + " as '?'");
  if (counts.cut)
    Fail("warning: " + std::to_string(counts.cut) + " text" + (counts.cut == 1 ? "" : "s") + " grew past the " +
         std::to_string(TX_CELL_TEXT - 1) + " bytes a cell holds in " + target + " and " +
         (counts.cut == 1 ? "was" : "were") + " cut at a character boundary");
}

// Whether writing out_path would overwrite a file the source reads.
bool IsInput(const Source &src, const std::string &out_path) {
  if (out_path == "-") return false;
  struct stat st;
  if (stat(out_path.c_str(), &st) != 0) return false;
  for (const auto &[dev, ino] : SourceFiles(src))
    if (dev == st.st_dev && ino == st.st_ino) return true;
  return false;
}

struct ConvertJob {
  const Args *args;
  std::string to;
  bool display = false;
};

int ConvertOne(const ConvertJob &job, const std::string &in_operand, const std::string &out_path) {
  Source src;
  SourceRules rules;
  rules.option = "from";
  rules.command = "convert";
  if (int rc = ResolveSource(*job.args, rules, in_operand, &src); rc >= 0) return rc;
  if (IsInput(src, out_path)) {
    Fail(out_path + " is the input " + src.shown + " itself: writing it would destroy it; name another output");
    return kExitFailed;
  }
  ConvertPolicy policy;
  policy.from_encoding = src.encoding;
  policy.to_encoding = TargetEncoding(job.to);
  policy.exact_numbers = IsStreamTarget(job.to) && !job.display;
  Transcoder texts(policy.from_encoding, policy.to_encoding);
  CellAdapter adapter;
  adapter.texts = texts.identity() ? nullptr : &texts;
  adapter.exact_numbers = policy.exact_numbers;

  std::unique_ptr<DataSetSheet> sheet;
  if (src.dataset) {
    sheet = std::make_unique<DataSetSheet>();
    if (!sheet->Open(src.dataset, src.path, src.shown)) return kExitFailed;
  }
  OutputFile output;
  if (!output.Open(out_path)) return kExitFailed;
  Progress progress(src.path, out_path == "-");
  TextCounts counts;
  int rc;

  if (sheet && IsStreamTarget(job.to)) {
    const StreamOutcome s =
        StreamDataSet(sheet.get(), output.name_for_writer(), job.to, &progress, policy, [&] { output.StartWriteOut(); });
    counts = s.counts;
    if (s.result == StreamResult::Done) {
      rc = output.Commit() ? kExitOk : kExitFailed;
    } else {
      if (s.result == StreamResult::WriteFailed) ReportWriteFailure(out_path, job.to, s.write_error);
      output.Discard();
      rc = kExitFailed;
    }
  } else if (sheet) {
    rc = GridDataSet(*sheet, src, output, out_path, job.to, &progress, adapter);
    counts = {texts.replaced(), texts.cut()};
  } else {
    rc = -1;
    if (IsStreamTarget(job.to)) {
      const StreamOutcome s = StreamConvert(src.path, src.format, output.name_for_writer(), job.to, &progress, policy,
                                            [&] { output.StartWriteOut(); });
      counts = s.counts;
      switch (s.result) {
        case StreamResult::Done:
          rc = output.Commit() ? kExitOk : kExitFailed;
          break;
        case StreamResult::ReadFailed:
          ReportReadFailure(src.shown, src.format, s.read_error, false);
          output.Discard();
          rc = kExitFailed;
          break;
        case StreamResult::WriteFailed:
          ReportWriteFailure(out_path, job.to, s.write_error);
          output.Discard();
          rc = kExitFailed;
          break;
        case StreamResult::OutOfOrder:
          // What was written is replaced: the export below writes the file
          // from its start.
          progress.Restart();
          counts = TextCounts();
          break;
      }
    }
    if (rc < 0) {
      rc = GridConvert(src, output, out_path, job.to, &progress, adapter);
      counts = {texts.replaced(), texts.cut()};
    }
  }
  if (rc == kExitOk) ReportCounts(counts, src, out_path, policy);
  if (src.copied) unlink(src.path.c_str());
  return rc;
}

}  // namespace

int CmdConvert(int argc, char **argv) {
  Args args;
  if (int rc = ParseArgs(argc, argv,
                         {"convert", {"from", "to", "encoding", "out-dir"}, {"display"}, 1, SIZE_MAX,
                          "name the input and the output file"},
                         &args);
      rc >= 0)
    return rc;
  const std::string *out_dir = args.Find("out-dir");
  if (!out_dir && args.operands.size() != 2) return UsageError("convert", "name the input and the output file");

  ConvertJob job;
  job.args = &args;
  job.display = args.Has("display");
  FormatChoice to;
  if (int rc = NamedFormat(args, "to", "convert", true, &to); rc >= 0) return rc;
  job.to = to.name;
  // The source's format is checked before any file is touched.
  FormatChoice from;
  if (int rc = NamedFormat(args, "from", "convert", false, &from); rc >= 0) return rc;
  if (const std::string *e = args.Find("encoding"); e) {
    std::string iconv_name;
    if (!EncodingByName(*e, &iconv_name))
      return UsageError("convert", "unknown encoding '" + *e + "' (--encoding takes " + EncodingNames() + ")");
  }

  if (!out_dir) {
    const std::string &out_path = args.operands[1];
    if (job.to.empty() && (job.to = FormatForExtension(out_path)).empty())
      return UsageError("convert", "cannot tell the output format from the name " + out_path + "; give --to");
    return ConvertOne(job, args.operands[0], out_path);
  }

  // The batch form: each FILE into DIR, named as it is with the format's
  // extension.
  if (job.to.empty()) return UsageError("convert", "--out-dir needs --to FORMAT");
  struct stat st;
  if (stat(out_dir->c_str(), &st) != 0) {
    Fail(*out_dir + ": " + std::strerror(errno));
    return kExitFailed;
  }
  if (!S_ISDIR(st.st_mode)) {
    Fail(*out_dir + ": is not a directory");
    return kExitFailed;
  }
  int rc = kExitOk;
  std::set<std::string> written;
  for (const std::string &in : args.operands) {
    if (in == "-") {
      Fail("the batch form reads files, not standard input");
      rc = kExitFailed;
      continue;
    }
    std::string base = in.substr(in.find_last_of('/') == std::string::npos ? 0 : in.find_last_of('/') + 1);
    if (const std::string ext = ExtensionOf(base); !ext.empty()) base.resize(base.size() - ext.size());
    std::string out_path = *out_dir;
    if (out_path.empty() || out_path.back() != '/') out_path += '/';
    out_path += base + OutputExtension(job.to);
    if (!written.insert(out_path).second) {
      Fail(in + ": " + out_path + " is written from another file of this run already; not replaced");
      rc = kExitFailed;
      continue;
    }
    if (ConvertOne(job, in, out_path) != kExitOk) rc = kExitFailed;
  }
  return rc;
}

}  // namespace tx26
