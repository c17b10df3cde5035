// tx26 dump: every cell the import delivers, streamed through the import
// callback with the no-store and any-size flags, so nothing is kept, the
// memory used does not grow with the file, and rows past the grid's limit
// are read too. A statistics data set is read case by case the same way.
// Texts are shown in UTF-8, from the code page of the source.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/tx26/cells.h"
#include "tools/tx26/codepage.h"
#include "tools/tx26/dataset.h"
#include "tools/tx26/progress.h"
#include "tools/tx26/source.h"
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
  Transcoder *texts = nullptr;  // null: the texts are UTF-8 already
  std::string line, text;
};
DumpState *g_dump = nullptr;

void Emit(DumpState *d, const std::string &text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) d->write_failed = true;
}

// A text of the source in UTF-8 (in d->text when it had to be converted).
const char *Shown(DumpState *d, const char *text) {
  if (!d->texts) return text;
  d->texts->Convert(text, std::strlen(text), &d->text);
  return d->text.c_str();
}

void AppendCellJson(DumpState *d, const Cell &c) {
  std::string &s = d->line;
  s += d->first_cell ? "\n    " : ",\n    ";
  d->first_cell = false;
  s += "{\"row\": " + std::to_string(c.row) + ", \"col\": " + std::to_string(c.col) + ", \"type\": \"" +
       TypeName(c.type) + "\", \"width\": " + std::to_string(c.width) +
       ", \"decimals\": " + std::to_string(c.decimals) + ", \"flags\": " + std::to_string(c.flags);
  if (d->display) {
    s += ", \"display\": ";
    AppendJsonString(&s, Shown(d, DisplayText(c).c_str()));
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
    AppendJsonString(&s, Shown(d, c.text));
  }
  s += '}';
}

void AppendCellTsv(DumpState *d, const Cell &c) {
  std::string &s = d->line;
  s += std::to_string(c.row) + '\t' + std::to_string(c.col) + '\t' + TypeName(c.type) + '\t';
  if (d->display)
    AppendTsvEscaped(&s, Shown(d, DisplayText(c).c_str()));
  else if (c.type == CELL_SHORT)
    s += std::to_string(c.short_value);
  else if (c.type == CELL_DOUBLE)
    s += FormatDouble(c.double_value);
  else if (c.type == CELL_TEXT)
    AppendTsvEscaped(&s, Shown(d, c.text));
  s += '\n';
}

// One cell out; false when the output cannot be written.
bool DumpCell(DumpState *d, const Cell &c) {
  d->line.clear();
  if (d->as == DumpAs::Json)
    AppendCellJson(d, c);
  else
    AppendCellTsv(d, c);
  Emit(d, d->line);
  if (d->progress) d->progress->Tick();
  return !d->write_failed;
}

int16_t DumpCallback(int16_t event, intptr_t param) {
  if (event != TXE_STORE || !g_dump) return 1;
  auto *ctx = reinterpret_cast<FILECTX *>(param);
  DumpState *d = g_dump;
  if (d->write_failed) return 0;
  Cell c;
  if (!ReadCursorCell(ctx, &c)) return 1;
  if (!DumpCell(d, c)) TFILEABORTPROCESS(ctx, 1, TXA_SILENT);  // nobody reads the rest
  // With the no-store flag this is the store's answer to the filter.
  return 1;
}

// The column attribute entries of the JSON tail, one by one.
struct ColumnJson {
  int16_t type, width, decimals;
  uint32_t flags;
  std::string name;
  const std::string *label;  // a data set's variable label, or null
};

std::string JsonTail(DumpState *d, int64_t rows, unsigned cols, unsigned planes, const char *header,
                     const char *footer, const std::vector<ColumnJson> &columns) {
  std::string s;
  s += "\n  ],\n  \"rows\": " + std::to_string(rows) + ",\n  \"columns\": " + std::to_string(cols) +
       ",\n  \"planes\": " + std::to_string(planes) + ",\n  \"header\": ";
  AppendJsonString(&s, Shown(d, header));
  s += ",\n  \"footer\": ";
  AppendJsonString(&s, Shown(d, footer));
  s += ",\n  \"column_attributes\": [";
  for (size_t col = 0; col < columns.size(); ++col) {
    const ColumnJson &c = columns[col];
    s += col ? ",\n    " : "\n    ";
    s += "{\"col\": " + std::to_string(col) + ", \"name\": ";
    AppendJsonString(&s, Shown(d, c.name.c_str()));
    s += ", \"type\": \"" + TypeName(c.type) + "\", \"width\": " + std::to_string(c.width) +
         ", \"decimals\": " + std::to_string(c.decimals) + ", \"flags\": " + std::to_string(c.flags);
    if (c.label) {
      s += ", \"label\": ";
      AppendJsonString(&s, Shown(d, c.label->c_str()));
    }
    s += "}";
  }
  s += columns.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return s;
}

std::string JsonTail(DumpState *d, FILECTX *ctx) {
  int32_t rows = 0;
  uint16_t cols = 0, planes = 0;
  TFILEGETACTIVESIZE(ctx, &rows, &cols, &planes);
  char header[256], footer[256];
  TFILEGETPRINTHEADER(ctx, header, sizeof header);
  TFILEGETPRINTFOOTER(ctx, footer, sizeof footer);
  std::vector<ColumnJson> columns;
  for (uint16_t col = 0; col < cols; ++col) {
    ColumnJson c{0, 0, 0, 0, std::string(), nullptr};
    char name[20] = "";
    if (!TFILECOLGETATTRIBUTES(ctx, col, &c.type, &c.width, &c.decimals, &c.flags, name, sizeof name)) continue;
    c.name = name;
    columns.push_back(c);
  }
  return JsonTail(d, rows, cols, planes, header, footer, columns);
}

std::string JsonError(int16_t code, const std::string &message) {
  std::string tail = "\n  ],\n  \"error\": {\"code\": " + std::to_string(code) + ", \"message\": ";
  AppendJsonString(&tail, message.c_str());
  tail += "}\n}\n";
  return tail;
}

// A data set, case by case. The exit code.
int DumpDataSet(DumpState *d, const Source &src) {
  DataSetSheet sheet;
  if (!sheet.Open(src.dataset, src.path, src.shown)) {
    if (d->as == DumpAs::Json) Emit(d, JsonError(0, "the data set could not be read"));
    return kExitFailed;
  }
  Cell c;
  int r;
  while ((r = sheet.Next(&c)) > 0)
    if (!DumpCell(d, c)) break;
  if (d->progress) d->progress->Done();
  if (d->write_failed) return kExitFailed;
  if (r < 0) {
    if (d->as == DumpAs::Json) Emit(d, JsonError(0, "the data set could not be read to its end"));
    return kExitFailed;
  }
  if (d->as == DumpAs::Json) {
    std::vector<ColumnJson> columns;
    for (int col = 0; col < sheet.columns(); ++col) {
      ColumnJson cj{0, 0, 0, 0, sheet.name(col), &sheet.label(col)};
      sheet.ColumnAttributes(col, &cj.type, &cj.width, &cj.decimals, &cj.flags);
      columns.push_back(cj);
    }
    Emit(d, JsonTail(d, sheet.rows(), unsigned(sheet.columns()), 1, "", "", columns));
  }
  return kExitOk;
}

}  // namespace

int CmdDump(int argc, char **argv) {
  Args args;
  if (int rc = ParseArgs(argc, argv, {"dump", {"format", "as", "encoding"}, {"display"}, 1, 1, "name one file"},
                         &args);
      rc >= 0)
    return rc;
  const std::string &operand = args.operands[0];
  if (StdoutClosed()) return kExitFailed;
  DumpState state;
  if (const std::string *as = args.Find("as")) {
    if (*as == "json")
      state.as = DumpAs::Json;
    else if (*as != "tsv")
      return UsageError("dump", "--as takes tsv or json, not '" + *as + "'");
  }
  state.display = args.Has("display");
  Source src;
  SourceRules rules;
  rules.option = "format";
  rules.command = "dump";
  rules.stream_named = true;
  if (int rc = ResolveSource(args, rules, operand, &src); rc >= 0) return rc;
  Transcoder texts(src.encoding, "UTF-8");
  if (!texts.identity()) state.texts = &texts;

  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  Progress progress(src.path, true);
  state.progress = &progress;
  if (state.as == DumpAs::Json) {
    std::string head = "{\n  \"file\": ";
    AppendJsonString(&head, src.operand.c_str());
    head += ",\n  \"format\": ";
    AppendJsonString(&head, src.format.c_str());
    head += ",\n  \"encoding\": ";
    AppendJsonString(&head, EncodingShown(src.encoding).c_str());
    head += ",\n  \"cells\": [";
    Emit(&state, head);
  }
  int rc = kExitOk;
  if (src.dataset) {
    rc = DumpDataSet(&state, src);
  } else {
    g_dump = &state;
    // Nothing is kept, so the grid's row limit does not apply.
    FILECTX *ctx = StreamImport(src.path, src.format, DumpCallback, &progress, TXF_ANYSIZE);
    g_dump = nullptr;
    if (!ctx) {
      const int16_t code = ErrorCode();
      if (!state.write_failed) ReportToolkitError("cannot read " + src.shown + " as " + src.format);
      // Closed all the same, so the output stays valid JSON.
      if (state.as == DumpAs::Json) Emit(&state, JsonError(code, ErrorText(code)));
      rc = kExitFailed;
    } else {
      if (state.as == DumpAs::Json) Emit(&state, JsonTail(&state, ctx));
      TFILECLOSE(ctx);
    }
  }
  if (std::fflush(stdout) != 0 || state.write_failed || std::ferror(stdout)) {
    Fail(std::string("writing the dump failed: ") + std::strerror(errno ? errno : EIO));
    return kExitFailed;
  }
  if (texts.replaced())
    Fail(std::to_string(texts.replaced()) + " bytes of " + src.shown + " are no characters of " +
         EncodingShown(src.encoding) + " (" + src.encoding_origin + "); shown as U+FFFD");
  return rc;
}

}  // namespace tx26
