// BMDP portable files: the writer, and what the New System writer shares
// with it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "converter/bmdp.h"
#include "converter/columns.h"
#include "converter/skeleton.h"

namespace vantimex {

namespace {

constexpr size_t kLine = 80;     // header, numbers, names, codes and statement lines
constexpr int kRecordMax = 80;   // data records

// The number after the format letter: a field's width.
int FieldWidth(int column) { return std::atoi(ColumnFormat[column] + 1); }

// Appends `item` to `out`, starting a new line first when the current line
// already holds `line_length` characters.
void AppendItem(std::string &out, size_t *line_used, const std::string &item) {
  if (*line_used >= kLine) {
    out += '\n';
    *line_used = 0;
  }
  out += item;
  *line_used += item.size();
}

// The format statement ("(F8.2,A4/F6.1)") and the codes of the type record,
// from the column formats as the writer fixes them: a column that saw no
// value becomes F1.0, a text column at most A4.
void BuildFormats(int count, std::string &statement, std::string &types) {
  CFormat(types, "%4d%4d%4d%4d\n", 5, 1, 0, 4 * count);
  size_t line_used = 0;
  int record = 0;
  statement.assign(1, '(');
  for (int i = 0; i < count; ++i) {
    char *f = ColumnFormat[i];
    if (std::strcmp(f, "F0.0") == 0) std::strcpy(f, "F1.0");
    std::string code;
    if (f[0] == 'A') {
      int w = std::clamp<int>(ColumnWidth[i], 1, 4);
      ColumnWidth[i] = static_cast<uint8_t>(w);
      ColumnDecimals[i] = 0;
      std::snprintf(f, sizeof ColumnFormat[i], "A%d", w);
      CFormat(code, " -%c0", '0' + w);
    } else {
      std::string digits;
      for (const char *p = f; *p; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
      CFormat(code, "%4s", digits.c_str());
    }
    int width = FieldWidth(i);
    if (i > 0) {
      bool full = record + width > kRecordMax;
      statement += full ? '/' : ',';
      if (full) record = 0;
    }
    statement += f;
    record += width;
    AppendItem(types, &line_used, code);
  }
  statement += ')';
  CFormatAppend(types, "\n%4d%4d%4d%4d\n", 0, 0, 0, 0);
}

// The statement in lines of exactly 80 characters, blank-padded to a
// multiple of 4.
std::string StatementLines(const std::string &statement) {
  std::string out;
  for (size_t at = 0; at < statement.size(); at += kLine) {
    if (at) out += '\n';
    out += statement.substr(at, kLine);
  }
  out.append((4 - statement.size() % 4) % 4, ' ');
  out += '\n';
  return out;
}

// The data set name of the header: bytes that readers would not take for
// a name (controls, bytes above 127) become "_".
std::string HeaderName(const char *target) {
  std::string name = GetBaseName8(target);
  for (char &c : name)
    if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 0x7f) c = '_';
  return name;
}

// The header line, the variable numbers and the names.
int BuildHeader(WriterRun &run, const char *target, size_t statement_words, std::string &out) {
  int count = run.count();
  std::string time, date;
  GetDateTime(&time, 1, &date, 1);
  CFormat(out, "%4d%4d%-8s%-8s%8s%24s%8s%4d%4d%4d%4d\n", 3, count, HeaderName(target).c_str(), "DATA", date.c_str(),
          time.c_str(), "", 0, 0, static_cast<int>(statement_words), 4);
  std::string item;
  size_t line_used = 4;
  out += "   3";
  for (int i = 1; i <= count; ++i) {
    CFormat(item, "%4d", i);
    AppendItem(out, &line_used, item);
  }
  out += '\n';
  line_used = 0;
  std::string name;
  for (int i = 0; i < count; ++i) {
    int r = run.ReadName(i, name, nullptr);
    if (r < 0) return r;
    if (name.size() > 8) name.resize(8);
    CFormat(item, "%-8s", name.c_str());
    AppendItem(out, &line_used, item);
  }
  out += '\n';
  return RESULT_OK;
}

}  // namespace

TargetRemover::~TargetRemover() {
  if (!armed_) return;
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_)
    ::unlink(path_.c_str());
}

void TargetRemover::Watch(const TextFile &file) {
  dev_ = file.Device();
  ino_ = file.Inode();
  armed_ = true;
}

int TargetRemover::Commit(std::unique_ptr<TextFile> &file) {
  int r = WriterRun::CloseTarget(file, path_);
  if (r == RESULT_OK) Keep();
  return r;
}

int OutputBuf(TextFile *f, std::string &record) {
  if (record.empty()) return RESULT_OK;
  bool ok = f->Puts(record) && f->Puts("\n");
  record.clear();
  if (ok) return RESULT_OK;
  SetMessage("Error in OutputBuf()\n");
  return BMDP_WRITE_FAILED;
}

void MakeBmdpMissingField(std::string &out, int column) {
  out.assign(static_cast<size_t>(std::max(TotalWidth(column), 1)), '*');
}

int tobmdp(int source_code, const char *source, const char *target, int /*option*/) {
  WriterRun run(source_code, source, 0);
  int count = run.OpenCountScan();
  if (count < 0) return count;

  std::string statement, types;
  BuildFormats(count, statement, types);
  std::string formats = StatementLines(statement);
  size_t words = (formats.size() - std::count(formats.begin(), formats.end(), '\n')) / 4;
  std::string header;
  int r = BuildHeader(run, target, words, header);
  if (r < 0) return r;

  std::unique_ptr<TextFile> out;
  int err = 0;
  r = run.CreateTarget(target, TextFile::Mode::kWriteDos, out, &err);
  if (r == RESULT_FAILED) return r;
  if (r < 0) {
    SetMessage("Error: open file \"%s\" for output fail. (errno=%d)", target, err);
    return RESULT_FAILED;
  }
  TargetRemover remover(target);
  remover.Watch(*out);
  if (!out->Puts(header) || !out->Puts(types) || !out->Puts(formats)) {
    SetMessage("Error in fputs() (tobmdp)");
    return RESULT_IO_FAILED;
  }

  std::string record, field;
  CaseSteps steps;
  steps.value = [&](int col, bool missing, std::string &text) -> int {
    int width = FieldWidth(col);
    if (static_cast<int>(record.size()) + width > kRecordMax && OutputBuf(out.get(), record) < 0)
      return BMDP_WRITE_FAILED;
    if (missing || text.find('*') != std::string::npos || IsBlankString(text.c_str())) {
      MakeBmdpMissingField(field, col);
    } else {
      FormatCell(col, text, field);
      // A text as wide as its field (A1 to A4).
      if (ColumnFormat[col][0] == 'A') field.resize(static_cast<size_t>(width), ' ');
    }
    record += field;
    return RESULT_OK;
  };
  steps.end_of_case = [&] { return OutputBuf(out.get(), record); };
  steps.mismatch = [&](int col, const std::string &text) {
    std::string mismatch = MessageBuffer;
    SetMessage("%s\n(wCol=%d, numvar=%d, str=%s)\n", mismatch.c_str(), col, count, text.c_str());
  };
  r = run.CopyCases(steps, 0);
  return r < 0 ? r : remover.Commit(out);
}

}  // namespace vantimex
