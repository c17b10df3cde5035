/*
 * Reads and writes a pair of files: a title file with one variable per line and a data file with
 * one case per line. For reading, the pass that counts the title lines and the pass that reads the
 * names must agree on which lines hold a variable. Data cells come from GetVantrixDataCell, both
 * in the scan for column formats and through the reader table. For writing, tovant scans the
 * source, writes the title file and then builds one line of text per case in callbacks given to
 * CopyCases.
 */
#include "converter/vantrix.h"

#include <cstring>

#include "converter/columns.h"
#include "converter/skeleton.h"

namespace vantimex {

namespace {

bool IsWhite(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// The class of an ended data value: missing (a lone "*" or ".", or out of
// range), else base; a value too small to keep becomes "0". A missing value
// that ended its line says so, as any other value there does.
int ClassifyValue(std::string &text, int base) {
  int range = CheckRange(text.c_str());
  if (IsMissingToken(text.c_str()) || range == RANGE_TOO_LARGE)
    return base == CELL_LINE_END ? CELL_MISSING_LINE_END : CELL_MISSING;
  if (range == RANGE_TOO_SMALL) {
    text.clear();
    text.push_back('0');
  }
  return base;
}

int VarNameOp(TextFile *f, int index, int count, std::string &name, std::string *label) {
  return GetVANTRIXVarName(f, index, count, name, label);
}

}  // namespace

// The base "survey" gives "survey.ti" and "survey.da"; "survey.ti" is refused, as is a path that
// ends in a dot.
int MakeVANTRIXNames(const char *path, std::string &title, std::string &data) {
  const char *dot = std::strrchr(path, '.');
  // A dot before a directory separator ("./survey") is no extension.
  if (dot && dot[1] != '\\' && dot[1] != '/') {
    std::string base(path, static_cast<size_t>(dot - path));
    SetMessage("Please provide no extension (.%s) for the BMDP/VANTRIX file \"%s\"."
               "\nVANTIMEX program will append \".ti\" and \".da\" to the BMDP/VANTRIX filename.\n",
               dot + 1, base.c_str());
    return RESULT_FAILED;
  }
  title = std::string(path) + ".ti";
  data = std::string(path) + ".da";
  return RESULT_OK;
}

int GetVANTRIXNumVar(TextFile *f) {
  // ReadLine stores at most 256 characters here, so a line of 254 and its '\n' passes as 255, and
  // 256 means too long.
  char buf[257];
  int count = 0;
  for (;;) {
    int n = f->ReadLine(buf, sizeof buf);
    if (n <= 0) break;
    if (n > 255) {
      SetMessage("*Error - VANTRIX title file has line longer than 254 char.");
      return RESULT_IO_FAILED;
    }
    if (std::memchr(buf, '\b', n) || std::memchr(buf, '\r', n) || std::memchr(buf, '\f', n)) {
      SetMessage("*Error - Char. \\b, \\r or \\f detected in title file.");
      return RESULT_IO_FAILED;
    }
    int i = 0;
    while (i < n && (buf[i] == ' ' || buf[i] == '\t')) ++i;
    unsigned char c = static_cast<unsigned char>(buf[i]);
    // A line that starts with "##" is a comment; one that starts with a single '#' counts as a
    // variable.
    if (c == '#' && buf[i + 1] == '#') continue;
    if (i < n && c == '\n') continue;
    // Bytes above 127 are letters of some 8-bit character set.
    if ((c > ' ' && c < 0x7f) || c >= 0x80) {
      ++count;
      continue;
    }
    // Reached by a control character at the start of a line, or by a last line of blanks without
    // '\n', where c is the terminating zero.
    SetMessage("*Data Error in VANTRIX title file.");
    return RESULT_IO_FAILED;
  }
  if (f->Error()) {
    SetMessage("*Error in fgets() for VANTRIX title file");
    f->ClearError();
    return RESULT_IO_FAILED;
  }
  if (count == 0) {
    SetMessage("ERROR - Number of variables in the VANTRIX title file = 0.");
    return RESULT_IO_FAILED;
  }
  return count;
}

// Index 0 goes back to the start of the file and a later index reads on from the last call, so the
// names must be asked for in order. "AGE ## Age in years" gives the name "AGE" and the label "Age
// in years"; a single '#' stays part of the name.
int GetVANTRIXVarName(TextFile *f, int index, int /*count*/, std::string &name, std::string *label) {
  if (index == 0 && SetBeginLocation(f) < 0) return RESULT_SEEK_FAILED;
  name.clear();
  if (label) label->clear();
  int state = 0;  // 0 ordinary, 1 after "#", 2 after "##", 3 in the label
  auto append = [&name](char c) {
    if (name.size() < 8) name.push_back(c);
  };
  for (;;) {
    int c = f->Getc();
    if (c < 0) {
      if (f->Error()) {
        SetMessage("*Error in fgetc() at GetVANTRIXVarName().");
        f->ClearError();
        return RESULT_FAILED;
      }
      if (state == 1) append('#');
      TrimRight(name);
      // The name may still hold a last variable whose line had no '\n'; the caller judges that by
      // the index.
      return NAME_FILE_END;
    }
    if (c == '\n') {
      if (state == 1) append('#');
      TrimRight(name);
      if (name.empty()) {
        // Lines of blanks, or blanks and a "##" comment, hold no variable,
        // as the counting pass sees them.
        if (label) label->clear();
        state = 0;
        continue;
      }
      return RESULT_OK;
    }
    // Tested before the '#' case, so that a '#' inside a label is kept as text.
    if (state == 2 || state == 3) {
      if (!label || name.empty()) continue;
      if (state == 2 && IsWhite(c)) continue;
      state = 3;
      if (label->size() < 120) label->push_back(static_cast<char>(c));
      continue;
    }
    if (c == '#') {
      state = state == 1 ? 2 : 1;
      continue;
    }
    if (state == 1) append('#');
    append(IsWhite(c) ? ' ' : static_cast<char>(c));
    state = 0;
  }
}

// A value ends only when something follows its blanks, so blanks at the end of a line do not hide
// the line end. "1 2 \n" gives "1" with CELL_VALUE, when the '2' is pushed back, then "2" with
// CELL_LINE_END.
int GetVantrixDataCell(TextFile *f, int column, std::string &text, int /*option*/) {
  text.clear();
  bool blank_seen = false;
  for (;;) {
    int c = f->Getc();
    if (c < 0) {
      if (f->Error()) {
        SetMessage("*Error in fgetc() at GetVantrixDataCell().");
        f->ClearError();
        return RESULT_READ_ERROR;
      }
      if (text.empty()) return CELL_FILE_END;
      // A last value without a line end: a missing one is reported as
      // missing now and the end comes with the next call.
      return ClassifyValue(text, CELL_FILE_END);
    }
    if (c == '\n') {
      // Empty lines are skipped only before a case's first column; further on the line end closes
      // the cell even without text.
      if (text.empty() && column == 0) continue;
      return ClassifyValue(text, CELL_LINE_END);
    }
    if (IsWhite(c)) {
      if (!text.empty()) blank_seen = true;
      continue;
    }
    if (blank_seen) {
      f->Ungetc(c);
      return ClassifyValue(text, CELL_VALUE);
    }
    if (text.size() >= 80) {
      SetMessage("*Error - very long strange data found.\n%s", text.c_str());
      return RESULT_VALUE_TOO_LONG;
    }
    text.push_back(static_cast<char>(c));
  }
}

int GetVANTRIXFileInfo(TextFile *f, int count, int /*option*/) {
  if (SetBeginLocation(f) < 0 || RemDataLocation(f) < 0) return RESULT_SEEK_FAILED;
  return ScanColumnFormats(f, count, GetVantrixDataCell);
}

const ReaderOps kVantrixReader = {
    nullptr, GetVANTRIXNumVar, GetVANTRIXFileInfo, VarNameOp, GetVantrixDataCell, nullptr,
};

namespace {

// Writes one piece of the target, with the "Error in fputs()" message.
bool Put(TextFile *f, const std::string &s, int at) {
  if (f->Puts(s)) return true;
  SetMessage("Error in fputs() (at=%d)", at);
  return false;
}

int WriteTitleFile(WriterRun &run, const std::string &path) {
  std::unique_ptr<TextFile> title;
  int r = run.CreateTarget(path, TextFile::Mode::kWriteDos, title);
  if (r == RESULT_FAILED) return r;
  if (r < 0) {
    SetMessage("Error in opening the file \"%s\". File may not exist.", path.c_str());
    return RESULT_IO_FAILED;
  }
  std::string name, label, line;
  for (int i = 0; i < run.count(); ++i) {
    r = run.ReadName(i, name, &label);
    if (r < 0) return r;
    TrimRight(name);
    line = name;
    if (!label.empty()) line += " ## " + label;
    if (!Put(title.get(), line, 1) || !Put(title.get(), "\n", 4)) return RESULT_IO_FAILED;
  }
  return WriterRun::CloseTarget(title, path);
}

}  // namespace

int tovant(int source_code, const char *source, const char *target, int option) {
  WriterRun run(source_code, source, option);
  // A source that fails here ends the run before either target is created.
  int count = run.OpenCountScan();
  if (count < 0) return count;

  std::string title_path = std::string(target) + ".ti";
  std::string data_path = std::string(target) + ".da";
  int r = WriteTitleFile(run, title_path);
  if (r < 0) return r;

  std::unique_ptr<TextFile> data;
  r = run.CreateTarget(data_path, TextFile::Mode::kWriteDos, data);
  if (r == RESULT_FAILED) return r;
  if (r < 0) {
    SetMessage("Error in opening the file \"%s\". File may not exist.", data_path.c_str());
    return RESULT_IO_FAILED;
  }
  // Blanks separate the values, so a field of width 0 would vanish for the reader. The new text
  // has the same length as the old, so it fits.
  for (int col = 0; col < count; ++col)
    if (std::strcmp(ColumnFormat[col], "F0.0") == 0) std::strcpy(ColumnFormat[col], "F1.0");

  std::string field, line;
  CaseSteps steps;
  steps.value = [&](int col, bool missing, std::string &text) {
    if (missing) {
      MakeMissingField(field, col);
    } else {
      // A blank inside a text value would split it into two cells when the file is read again.
      if (ColumnFormat[col][0] == 'A') FillInnerBlanks(text, '_');
      TrimRight(text);
      FormatCell(col, text, field);
    }
    line += field;
    line += col < count - 1 ? " " : "\n";
    return RESULT_OK;
  };
  steps.end_of_case = [&] {
    bool ok = Put(data.get(), line, 3);
    line.clear();
    return ok ? RESULT_OK : RESULT_IO_FAILED;
  };
  r = run.CopyCases(steps, option);
  if (r < 0) return r;
  // The last cases may still be in the buffer, so the close decides whether the run succeeded.
  return WriterRun::CloseTarget(data, data_path);
}

}  // namespace vantimex
