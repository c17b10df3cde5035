// tx26 dump: every cell the import delivers, streamed through the import
// callback with the no-store and any-size flags, so nothing is kept, the
// memory used does not grow with the file, and rows past the grid's limit
// are read too.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/tx26/cells.h"
#include "tools/tx26/progress.h"
#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {

enum class DumpAs { Tsv, Json };

// State of the one dump in progress: the callback gets only the context.
struct DumpState {
  DumpAs as = DumpAs::Tsv;
  bool display = false;
  bool first_cell = true;
  bool write_failed = false;
  Progress *progress = nullptr;
  std::string line;
};
DumpState *g_dump = nullptr;

void Emit(DumpState *d, const std::string &text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) d->write_failed = true;
}

void AppendCellJson(DumpState *d, FILECTX *ctx, const Cell &c) {
  std::string &s = d->line;
  s += d->first_cell ? "\n    " : ",\n    ";
  d->first_cell = false;
  s += "{\"row\": " + std::to_string(c.row) + ", \"col\": " + std::to_string(c.col) + ", \"type\": \"" +
       TypeName(c.type) + "\", \"width\": " + std::to_string(c.width) +
       ", \"decimals\": " + std::to_string(c.decimals) + ", \"flags\": " + std::to_string(c.flags);
  if (d->display) {
    s += ", \"display\": ";
    AppendJsonString(&s, DisplayText(ctx).c_str());
  } else if (c.type == CELL_SHORT) {
    s += ", \"value\": " + std::to_string(c.short_value);
  } else if (c.type == CELL_DOUBLE) {
    const std::string v = FormatDouble(c.double_value);
    // JSON has no NaN or infinity: those go as strings.
    if (v == "nan" || v == "inf" || v == "-inf")
      s += ", \"value\": \"" + v + "\"";
    else
      s += ", \"value\": " + v;
  } else if (c.type == CELL_TEXT) {
    s += ", \"value\": ";
    AppendJsonString(&s, c.text);
  }
  s += '}';
}

void AppendCellTsv(DumpState *d, FILECTX *ctx, const Cell &c) {
  std::string &s = d->line;
  s += std::to_string(c.row) + '\t' + std::to_string(c.col) + '\t' + TypeName(c.type) + '\t';
  if (d->display)
    AppendTsvEscaped(&s, DisplayText(ctx).c_str());
  else if (c.type == CELL_SHORT)
    s += std::to_string(c.short_value);
  else if (c.type == CELL_DOUBLE)
    s += FormatDouble(c.double_value);
  else if (c.type == CELL_TEXT)
    AppendTsvEscaped(&s, c.text);
  s += '\n';
}

int16_t DumpCallback(int16_t event, intptr_t param) {
  if (event != TXE_STORE || !g_dump) return 1;
  auto *ctx = reinterpret_cast<FILECTX *>(param);
  DumpState *d = g_dump;
  if (d->write_failed) return 0;
  Cell c;
  if (!ReadCursorCell(ctx, &c)) return 1;
  d->line.clear();
  if (d->as == DumpAs::Json)
    AppendCellJson(d, ctx, c);
  else
    AppendCellTsv(d, ctx, c);
  Emit(d, d->line);
  if (d->write_failed) TFILEABORTPROCESS(ctx, 1, TXA_SILENT);  // nobody reads the rest
  if (d->progress) d->progress->Tick();
  // With the no-store flag this is the store's answer to the filter.
  return 1;
}

std::string JsonTail(FILECTX *ctx) {
  std::string s;
  int32_t rows = 0;
  uint16_t cols = 0, planes = 0;
  TFILEGETACTIVESIZE(ctx, &rows, &cols, &planes);
  s += "\n  ],\n  \"rows\": " + std::to_string(rows) + ",\n  \"columns\": " + std::to_string(cols) +
       ",\n  \"planes\": " + std::to_string(planes) + ",\n  \"header\": ";
  char text[256];
  TFILEGETPRINTHEADER(ctx, text, sizeof text);
  AppendJsonString(&s, text);
  s += ",\n  \"footer\": ";
  TFILEGETPRINTFOOTER(ctx, text, sizeof text);
  AppendJsonString(&s, text);
  s += ",\n  \"column_attributes\": [";
  for (uint16_t col = 0; col < cols; ++col) {
    int16_t type = 0, width = 0, decimals = 0;
    uint32_t flags = 0;
    char name[20] = "";
    if (!TFILECOLGETATTRIBUTES(ctx, col, &type, &width, &decimals, &flags, name, sizeof name)) continue;
    s += col ? ",\n    " : "\n    ";
    s += "{\"col\": " + std::to_string(col) + ", \"name\": ";
    AppendJsonString(&s, name);
    s += ", \"type\": \"" + TypeName(type) + "\", \"width\": " + std::to_string(width) +
         ", \"decimals\": " + std::to_string(decimals) + ", \"flags\": " + std::to_string(flags) + "}";
  }
  s += cols ? "\n  ]\n}\n" : "]\n}\n";
  return s;
}

}  // namespace

int CmdDump(int argc, char **argv) {
  Args args;
  if (int rc = ParseArgs(argc, argv, {"dump", {"format", "as"}, {"display"}, 1, 1, "name one file"}, &args); rc >= 0)
    return rc;
  const std::string &path = args.operands[0];
  if (StdoutClosed()) return kExitFailed;
  DumpState state;
  if (const std::string *as = args.Find("as")) {
    if (*as == "json")
      state.as = DumpAs::Json;
    else if (*as != "tsv")
      return UsageError("dump", "--as takes tsv or json, not '" + *as + "'");
  }
  state.display = args.Has("display");
  std::string format;
  if (int rc = ReadFormat(args, "format", "dump", path, &format); rc >= 0) return rc;

  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  Progress progress(path, true);
  state.progress = &progress;
  if (state.as == DumpAs::Json) {
    std::string head = "{\n  \"file\": ";
    AppendJsonString(&head, path.c_str());
    head += ",\n  \"format\": ";
    AppendJsonString(&head, format.c_str());
    head += ",\n  \"cells\": [";
    Emit(&state, head);
  }
  g_dump = &state;
  // Nothing is kept, so the grid's row limit does not apply.
  FILECTX *ctx = StreamImport(path, format, DumpCallback, &progress, TXF_ANYSIZE);
  g_dump = nullptr;
  int rc = kExitOk;
  if (!ctx) {
    const int16_t code = ErrorCode();
    if (!state.write_failed) ReportToolkitError("cannot read " + path + " as " + format);
    if (state.as == DumpAs::Json) {
      // Closed all the same, so the output stays valid JSON.
      std::string tail = "\n  ],\n  \"error\": {\"code\": " + std::to_string(code) + ", \"message\": ";
      AppendJsonString(&tail, ErrorText(code).c_str());
      tail += "}\n}\n";
      Emit(&state, tail);
    }
    rc = kExitFailed;
  } else {
    if (state.as == DumpAs::Json) Emit(&state, JsonTail(ctx));
    TFILECLOSE(ctx);
  }
  if (std::fflush(stdout) != 0 || state.write_failed || std::ferror(stdout)) {
    Fail(std::string("writing the dump failed: ") + std::strerror(errno ? errno : EIO));
    return kExitFailed;
  }
  return rc;
}

}  // namespace tx26
