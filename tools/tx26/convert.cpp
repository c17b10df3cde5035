// tx26 convert: reads IN and writes OUT in another format.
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
// Standard input (IN -), and any input that is not a regular file, is
// copied into the tool's temporary directory first, so that it can be
// read more than once.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/tx26/cells.h"
#include "tools/tx26/outfile.h"
#include "tools/tx26/progress.h"
#include "tools/tx26/stream.h"
#include "tools/tx26/tempdir.h"
#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {

struct CopyState {
  FILECTX *out = nullptr;
  Progress *progress = nullptr;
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
  TFILECELLSETATTRIBUTES(in, c.type, c.width, c.decimals, c.flags);
  if (c.type == CELL_SHORT) TFILECELLSETSHORT(in, c.short_value);
  if (c.type == CELL_DOUBLE) TFILECELLSETDOUBLE(in, &c.double_value);
  if (c.type == CELL_TEXT) TFILECELLSETALPHA(in, c.text);
  return 1;
}

int16_t CopyCallback(int16_t event, intptr_t param) {
  if (event == TXE_FETCH && g_copy) return SupplyFromOutput(reinterpret_cast<FILECTX *>(param), g_copy->out);
  if (event != TXE_STORE || !g_copy) return 1;
  auto *in = reinterpret_cast<FILECTX *>(param);
  CopyState *s = g_copy;
  // A code the import recorded for the cell (124 for an Excel cell naming
  // an XF the file lacks) is not the output's.
  TSYSCLEARERRORCODE();
  CopyCursorCell(in, s->out);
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

// Through the output's grid: any source, any target.
int GridConvert(const std::string &in_path, const std::string &shown_in, const std::string &from,
                OutputFile &output, const std::string &out_path, const std::string &to, Progress *progress) {
  TSYSCLEARERRORCODE();
  FILECTX *out = nullptr;
  if (!TFILEOPENWRITEEX(&out, output.name_for_writer().c_str(), to.c_str(), 0, nullptr)) {
    ReportWriteFailure(out_path, to, ErrorCode());
    return kExitFailed;
  }
  // Nothing of a failed conversion is written: the export is skipped.
  auto give_up = [&] {
    TFILEABORTPROCESS(out, 1, TXA_SILENT);
    TFILECLOSE(out);
    output.Discard();
    return kExitFailed;
  };

  CopyState state;
  state.out = out;
  state.progress = progress;
  g_copy = &state;
  FILECTX *in = StreamImport(in_path, from, CopyCallback, progress);
  g_copy = nullptr;
  if (!in || state.store_error) {
    const int16_t code = state.store_error ? state.store_error : ErrorCode();
    if (in) TFILECLOSE(in);
    ReportReadFailure(shown_in, from, code, state.store_error != 0);
    return give_up();
  }
  // The last cell set is stored by the next move. (A code the import
  // left, such as 124, is not the output's.)
  TSYSCLEARERRORCODE();
  TFILESETCURSOR(out, 0, 0, 0);
  if (const int16_t code = ErrorCode()) {
    TFILECLOSE(in);
    ReportReadFailure(shown_in, from, code, true);
    return give_up();
  }
  CopyFileAttributes(in, out);
  TFILECLOSE(in);

  // TFILECLOSE answers 1 also when the export failed: only the error code
  // tells.
  TSYSCLEARERRORCODE();
  TFILECLOSE(out);
  if (const int16_t code = ErrorCode()) {
    ReportWriteFailure(out_path, to, code);
    output.Discard();
    return kExitFailed;
  }
  return output.Commit() ? kExitOk : kExitFailed;
}

// Copies standard input (or a pipe, a device) into the temporary
// directory; the copy's name, or "" after reporting.
std::string CopyInput(const std::string &path, const std::string &shown) {
  const int in = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    Fail(path + ": " + std::strerror(errno));
    return std::string();
  }
  const std::string copy = PrivateTempDir() + "/input";
  const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  int err = errno;
  char buf[1 << 16];
  while (ok) {
    const ssize_t got = read(in, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      err = errno;
      break;
    }
    for (ssize_t put = 0; ok && put < got;) {
      const ssize_t n = write(fd, buf + put, size_t(got - put));
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      err = errno;
      put += n > 0 ? n : 0;
    }
  }
  if (fd >= 0 && close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (in != STDIN_FILENO) close(in);
  if (!ok) {
    Fail("cannot copy " + shown + " into the temporary directory " + UserTempDir() + ": " + std::strerror(err));
    unlink(copy.c_str());
    return std::string();
  }
  return copy;
}

}  // namespace

int CmdConvert(int argc, char **argv) {
  Args args;
  if (int rc = ParseArgs(argc, argv, {"convert", {"from", "to"}, {}, 2, 2, "name the input and the output file"},
                         &args);
      rc >= 0)
    return rc;
  std::string in_path = args.operands[0];
  const std::string &out_path = args.operands[1];

  std::string to, from;
  if (int rc = NamedFormat(args, "to", "convert", &to); rc >= 0) return rc;
  // XLS5NonOle names the plain Excel 5.0 stream on reading; its export
  // writes nothing (an empty file, with no error to tell), so it is no
  // target: XLS5 writes that stream.
  if (strcasecmp(to.c_str(), "XLS5NonOle") == 0)
    return UsageError("convert", "XLS5NonOle is read only; --to XLS5 writes the plain Excel 5.0 stream");
  if (to.empty() && (to = FormatForExtension(out_path)).empty())
    return UsageError("convert", "cannot tell the output format from the name " + out_path + "; give --to");
  if (int rc = NamedFormat(args, "from", "convert", &from); rc >= 0) return rc;

  const std::string shown_in = in_path == "-" ? std::string("standard input") : in_path;
  struct stat st;
  if (in_path == "-" || (stat(in_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
    in_path = CopyInput(in_path, shown_in);
    if (in_path.empty()) return kExitFailed;
  }
  if (int rc = ReadFormat(args, "from", "convert", in_path, &from); rc >= 0) return rc;

  OutputFile output;
  if (!output.Open(out_path)) return kExitFailed;
  Progress progress(in_path, out_path == "-");

  if (IsStreamTarget(to)) {
    const StreamOutcome s = StreamConvert(in_path, from, output.name_for_writer(), to, &progress);
    switch (s.result) {
      case StreamResult::Done:
        return output.Commit() ? kExitOk : kExitFailed;
      case StreamResult::ReadFailed:
        ReportReadFailure(shown_in, from, s.read_error, false);
        output.Discard();
        return kExitFailed;
      case StreamResult::WriteFailed:
        ReportWriteFailure(out_path, to, s.write_error);
        output.Discard();
        return kExitFailed;
      case StreamResult::OutOfOrder:
        // What was written is replaced: the export below writes the file
        // from its start.
        progress.Restart();
        break;
    }
  }
  return GridConvert(in_path, shown_in, from, output, out_path, to, &progress);
}

}  // namespace tx26
