// tx26 convert: reads IN and writes OUT in another format.
//
// The output is opened for writing first; the input is then read through
// the import callback with the no-store flag, and each cell goes straight
// into the output's grid, so only one grid holds the cells. After the
// import the active size, the column attributes and the print header and
// footer follow; closing the output runs its export.
#include <cstdio>
#include <sys/stat.h>

#include "tools/tx26/cells.h"
#include "tools/tx26/outfile.h"
#include "tools/tx26/progress.h"
#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {

struct CopyState {
  FILECTX *out = nullptr;
  Progress *progress = nullptr;
  int16_t store_error = 0;  // the first failure to keep a cell in the output
};
CopyState *g_copy = nullptr;

int16_t CopyCallback(int16_t event, intptr_t param) {
  if (event != TXE_STORE || !g_copy) return 1;
  auto *in = reinterpret_cast<FILECTX *>(param);
  CopyState *s = g_copy;
  Cell c;
  if (!ReadCursorCell(in, &c)) return 1;
  // A code the import recorded for the cell (124 for an Excel cell naming
  // an XF the file lacks) is not the output's.
  TSYSCLEARERRORCODE();
  WriteCursorCell(s->out, c);
  // A cell the output's grid cannot keep (its pool is full) ends the
  // conversion: nothing is written rather than a file without it.
  if (const int16_t code = ErrorCode()) {
    s->store_error = code;
    TFILEABORTPROCESS(in, 1, TXA_SILENT);
    return 0;
  }
  if (s->progress) s->progress->Tick();
  return 1;
}

void CopyFileAttributes(FILECTX *in, FILECTX *out) {
  int32_t rows = 0;
  uint16_t cols = 0, planes = 0;
  TFILEGETACTIVESIZE(in, &rows, &cols, &planes);
  for (uint16_t col = 0; col < cols; ++col) {
    int16_t type = 0, width = 0, decimals = 0;
    uint32_t flags = 0;
    char name[20] = "";
    if (TFILECOLGETATTRIBUTES(in, col, &type, &width, &decimals, &flags, name, sizeof name))
      TFILECOLSETATTRIBUTES(out, col, type, width, decimals, flags, name);
  }
  char text[256];
  if (TFILEGETPRINTHEADER(in, text, sizeof text)) TFILESETPRINTHEADER(out, text);
  if (TFILEGETPRINTFOOTER(in, text, sizeof text)) TFILESETPRINTFOOTER(out, text);
  // Also keeps empty rows and columns at the end, which no cell marks.
  TFILESETACTIVESIZE(out, rows, cols, planes);
}

// A failed read of the input. A cell the output's grid could not keep
// (90 from the store) means the pool is full: the file is too large for the
// toolkit, which deserves more than the bare code.
void ReportReadFailure(const std::string &in, const std::string &format, int16_t code, bool storing) {
  if (storing && code == TX26_ERR_MEMORY)
    std::fprintf(stderr,
                 "tx26: %s holds more cells than the toolkit can keep (its largest memory pool takes\n"
                 "      about two million); nothing was written. 'tx26 dump' reads a file of any size.\n",
                 in.c_str());
  ReportErrorCode("cannot read " + in + " as " + format, code);
}

}  // namespace

int CmdConvert(int argc, char **argv) {
  Args args;
  if (int rc = ParseArgs(argc, argv, {"convert", {"from", "to"}, {}, 2, 2, "name the input and the output file"},
                         &args);
      rc >= 0)
    return rc;
  const std::string &in_path = args.operands[0];
  const std::string &out_path = args.operands[1];

  std::string to, from;
  if (int rc = NamedFormat(args, "to", "convert", &to); rc >= 0) return rc;
  if (to.empty() && (to = FormatForExtension(out_path)).empty())
    return UsageError("convert", "cannot tell the output format from the name " + out_path + "; give --to");
  if (int rc = ReadFormat(args, "from", "convert", in_path, &from); rc >= 0) return rc;

  OutputFile output;
  if (!output.Open(out_path)) return kExitFailed;
  TSYSCLEARERRORCODE();
  FILECTX *out = nullptr;
  if (!TFILEOPENWRITEEX(&out, output.name_for_writer().c_str(), to.c_str(), 0, nullptr)) {
    ReportToolkitError("cannot write " + out_path + " as " + to);
    return kExitFailed;
  }
  // Nothing of a failed conversion is written: the export is skipped.
  auto give_up = [&] {
    TFILEABORTPROCESS(out, 1, TXA_SILENT);
    TFILECLOSE(out);
    output.Discard();
    return kExitFailed;
  };

  Progress progress(in_path, out_path == "-");
  CopyState state;
  state.out = out;
  state.progress = &progress;
  g_copy = &state;
  FILECTX *in = StreamImport(in_path, from, CopyCallback, &progress);
  g_copy = nullptr;
  if (!in || state.store_error) {
    const int16_t code = state.store_error ? state.store_error : ErrorCode();
    if (in) TFILECLOSE(in);
    ReportReadFailure(in_path, from, code, state.store_error != 0);
    return give_up();
  }
  // The last cell set is stored by the next move. (A code the import
  // left, such as 124, is not the output's.)
  TSYSCLEARERRORCODE();
  TFILESETCURSOR(out, 0, 0, 0);
  if (const int16_t code = ErrorCode()) {
    TFILECLOSE(in);
    ReportReadFailure(in_path, from, code, true);
    return give_up();
  }
  CopyFileAttributes(in, out);
  TFILECLOSE(in);

  // TFILECLOSE answers 1 also when the export failed: only the error code
  // tells.
  TSYSCLEARERRORCODE();
  TFILECLOSE(out);
  if (ErrorCode()) {
    ReportToolkitError("cannot write " + out_path + " as " + to);
    output.Discard();
    return kExitFailed;
  }
  return output.Commit() ? kExitOk : kExitFailed;
}

}  // namespace tx26
