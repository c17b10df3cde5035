#include "converter/vantrix.h"

#include <cstring>

#include "converter/columns.h"
#include "converter/skeleton.h"

namespace vantimex {

namespace {

bool IsWhite(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// The class of an ended data value: 9 missing (a lone "*" or ".", or out of
// range), else base; a value too small to keep becomes "0".
int ClassifyValue(std::string &text, int base) {
  if (IsMissingToken(text.c_str())) return 9;
  int range = CheckRange(text.c_str());
  if (range == 1) return 9;
  if (range == -1) {
    text.clear();
    text.push_back('0');
  }
  return base;
}

int VarNameOp(TextFile *f, int index, int count, std::string &name, std::string *label) {
  return GetVANTRIXVarName(f, index, count, name, label);
}

}  // namespace

int MakeVANTRIXNames(const char *path, std::string &title, std::string &data) {
  const char *dot = std::strrchr(path, '.');
  // A dot before a directory separator ("./survey") is no extension.
  if (dot && dot[1] != '\\' && dot[1] != '/') {
    std::string base(path, static_cast<size_t>(dot - path));
    SetMessage("Please provide no extension (.%s) for the BMDP/VANTRIX file \"%s\"."
               "\nVANTIMEX program will append \".ti\" and \".da\" to the BMDP/VANTRIX filename.\n",
               dot + 1, base.c_str());
    return -9;
  }
  title = std::string(path) + ".ti";
  data = std::string(path) + ".da";
  return 1;
}

int GetVANTRIXNumVar(TextFile *f) {
  char buf[257];
  int count = 0;
  for (;;) {
    int n = f->ReadLine(buf, sizeof buf);
    if (n <= 0) break;
    if (n > 255) {
      SetMessage("*Error - VANTRIX title file has line longer than 254 char.");
      return -1;
    }
    if (std::memchr(buf, '\b', n) || std::memchr(buf, '\r', n) || std::memchr(buf, '\f', n)) {
      SetMessage("*Error - Char. \\b, \\r or \\f detected in title file.");
      return -1;
    }
    int i = 0;
    while (i < n && (buf[i] == ' ' || buf[i] == '\t')) ++i;
    unsigned char c = static_cast<unsigned char>(buf[i]);
    if (c == '#' && buf[i + 1] == '#') continue;
    if (i < n && c == '\n') continue;
    // Bytes above 127 are letters of some 8-bit character set.
    if ((c > ' ' && c < 0x7f) || c >= 0x80) {
      ++count;
      continue;
    }
    SetMessage("*Data Error in VANTRIX title file.");
    return -1;
  }
  if (f->Error()) {
    SetMessage("*Error in fgets() for VANTRIX title file");
    f->ClearError();
    return -1;
  }
  if (count == 0) {
    SetMessage("ERROR - Number of variables in the VANTRIX title file = 0.");
    return -1;
  }
  return count;
}

int GetVANTRIXVarName(TextFile *f, int index, int /*count*/, std::string &name, std::string *label) {
  if (index == 0 && SetBeginLocation(f) < 0) return -2;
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
        return -9;
      }
      if (state == 1) append('#');
      TrimRight(name);
      return -1;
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
      return 1;
    }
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

int GetVantrixDataCell(TextFile *f, int column, std::string &text, int /*option*/) {
  text.clear();
  bool blank_seen = false;
  for (;;) {
    int c = f->Getc();
    if (c < 0) {
      if (f->Error()) {
        SetMessage("*Error in fgetc() at GetVantrixDataCell().");
        f->ClearError();
        return -4;
      }
      if (text.empty()) return -1;
      // A last value without a line end: a missing one is reported as
      // missing now and the end comes with the next call.
      return ClassifyValue(text, -1);
    }
    if (c == '\n') {
      if (text.empty() && column == 0) continue;
      return ClassifyValue(text, 0);
    }
    if (IsWhite(c)) {
      if (!text.empty()) blank_seen = true;
      continue;
    }
    if (blank_seen) {
      f->Ungetc(c);
      return ClassifyValue(text, 1);
    }
    if (text.size() >= 80) {
      SetMessage("*Error - very long strange data found.\n%s", text.c_str());
      return -3;
    }
    text.push_back(static_cast<char>(c));
  }
}

int GetVANTRIXFileInfo(TextFile *f, int count, int /*option*/) {
  if (SetBeginLocation(f) < 0 || RemDataLocation(f) < 0) return -2;
  if (ExceedsVarLimit(count)) return -9;
  InitColumnFormats(count);
  std::string text;
  for (;;) {
    for (int col = 0; col < count; ++col) {
      int r = GetVantrixDataCell(f, col, text);
      RowStep step = ApplyRowRules(r, col, count, text);
      if (step == RowStep::kEnd) return 1;
      if (step == RowStep::kFail) return r;
      if (step == RowStep::kMismatch) {
        SetMismatchMessage();
        return -9;
      }
      if (r != 9) {
        int ok = IsNotNumber(text.c_str())
                     ? SetAlphaFormat(text.c_str(), col, static_cast<int>(text.size()))
                     : SetNumericFormat(TextToNumber(text.c_str()), col);
        if (ok < 0) {
          SetMixedColumnMessage(col + 1);
          return -9;
        }
      }
      if (step == RowStep::kLastCell) return 1;
    }
  }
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
  if (r == -9) return r;
  if (r < 0) {
    SetMessage("Error in opening the file \"%s\". File may not exist.", path.c_str());
    return -1;
  }
  std::string name, label, line;
  for (int i = 0; i < run.count(); ++i) {
    r = run.ReadName(i, name, &label);
    if (r < 0) return r;
    TrimRight(name);
    line = name;
    if (!label.empty()) line += " ## " + label;
    if (!Put(title.get(), line, 1) || !Put(title.get(), "\n", 4)) return -1;
  }
  return WriterRun::CloseTarget(title, path);
}

}  // namespace

int tovant(int source_code, const char *source, const char *target, int option) {
  WriterRun run(source_code, source, option);
  int count = run.OpenCountScan();
  if (count < 0) return count;

  std::string title_path = std::string(target) + ".ti";
  std::string data_path = std::string(target) + ".da";
  int r = WriteTitleFile(run, title_path);
  if (r < 0) return r;

  std::unique_ptr<TextFile> data;
  r = run.CreateTarget(data_path, TextFile::Mode::kWriteDos, data);
  if (r == -9) return r;
  if (r < 0) {
    SetMessage("Error in opening the file \"%s\". File may not exist.", data_path.c_str());
    return -1;
  }
  for (int col = 0; col < count; ++col)
    if (std::strcmp(ColumnFormat[col], "F0.0") == 0) std::strcpy(ColumnFormat[col], "F1.0");
  if (run.GoToData() < 0) return -2;

  std::string text, field, line;
  for (;;) {
    line.clear();
    bool last_case = false;
    for (int col = 0; col < count; ++col) {
      int result;
      RowStep step = run.ReadCell(col, text, &result, option);
      if (step == RowStep::kEnd) return WriterRun::CloseTarget(data, data_path);
      if (step == RowStep::kMismatch) return -9;
      if (step == RowStep::kFail) return result;
      if (result == 9) {
        MakeMissingField(field, col);
      } else {
        if (ColumnFormat[col][0] == 'A') FillInnerBlanks(text, '_');
        TrimRight(text);
        FormatCell(col, text, field);
      }
      line += field;
      line += col < count - 1 ? " " : "\n";
      if (step == RowStep::kLastCell) last_case = true;
    }
    if (!Put(data.get(), line, 3)) return -1;
    if (last_case) return WriterRun::CloseTarget(data, data_path);
  }
}

}  // namespace vantimex
