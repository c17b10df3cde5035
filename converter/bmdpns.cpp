// BMDP New System files: the reader.
#include "converter/bmdpns.h"

#include <cstring>

#include "converter/bmdp.h"
#include "converter/columns.h"
#include "converter/skeleton.h"

namespace vantimex {

namespace {

constexpr char kSignature[] = "nsnsd\x01";
constexpr size_t kSignatureLength = 6;
constexpr size_t kFirstLineMax = 81;
constexpr size_t kValueMax = 80;
constexpr char kBell = '\a';

// Delimiters of the names in the /VA list.
constexpr char kNameDelimiters[] = ",'.\r\n";

bool IsNameDelimiter(char c) { return c == '\0' || std::strchr(kNameDelimiters, c) != nullptr; }

bool Begins(const std::string &line, const char *key) { return line.compare(0, std::strlen(key), key) == 0; }

// The next token of `line` from *pos (as strtok finds it: delimiters
// before it are passed over); false when there is none.
bool NextToken(const std::string &line, size_t *pos, const char *delimiters, std::string &token) {
  auto is_delimiter = [delimiters](char c) { return c == '\0' || std::strchr(delimiters, c) != nullptr; };
  size_t i = *pos;
  while (i < line.size() && is_delimiter(line[i])) ++i;
  if (i >= line.size()) {
    *pos = i;
    return false;
  }
  size_t end = i;
  while (end < line.size() && !is_delimiter(line[end])) ++end;
  token = line.substr(i, end - i);
  *pos = end < line.size() ? end + 1 : end;
  return true;
}

// Name pass state: the current names line, the position in it, and the
// name that the next call returns.
std::string g_line;
size_t g_pos = 0;
std::string g_pending;
bool g_has_pending = false;

void CutName(std::string &name) {
  if (name.size() > kBmdpnsNameMax) name.resize(kBmdpnsNameMax);
}

int NameError(TextFile *f, int error) {
  SetMessage("* SYSERR: from GetBMDPNSVarName() (error=%d).", error);
  f->ClearError();
  return RESULT_IO_FAILED;
}

// Reads lines up to one that begins with `key`; false at the end of the file.
bool FindLine(TextFile *f, const char *key) {
  std::string line;
  while (ReadBmdpLine(f, line))
    if (Begins(line, key)) return true;
  return false;
}

// The class of an ended value: missing when it holds "*", is blank or too
// large; a value too small to keep becomes "0".
int ClassifyValue(std::string &text) {
  if (text.find('*') != std::string::npos || IsBlankString(text.c_str())) return CELL_MISSING;
  int range = CheckRange(text.c_str());
  if (range == RANGE_TOO_LARGE) return CELL_MISSING;
  if (range == RANGE_TOO_SMALL) text.assign(1, '0');
  return CELL_VALUE;
}

bool IsWhite(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

int CheckBmdpnsFile(const char *path) {
  int r;
  std::unique_ptr<TextFile> f = OpenSourceFile(FMT_BMDPNS, path, &r);
  if (!f) return r;
  std::string line;
  bool longer = false, ended = false;
  bool read = ReadBmdpLine(f.get(), line, kFirstLineMax, &longer, &ended);
  if (!read || longer || line.size() + (ended ? 1 : 0) > kFirstLineMax ||
      line.compare(0, kSignatureLength, kSignature, kSignatureLength) != 0) {
    SetMessage("\"%s\" is not a BMDP New System file. Please check!", path);
    return RESULT_NOT_THIS_KIND;
  }
  return 1;
}

}  // namespace

int IsBMDPNSFile(const char *path) { return CheckBmdpnsFile(path); }

int GetBMDPNSNumVar(TextFile *f) {
  if (SetBeginLocation(f) < 0) return RESULT_SEEK_FAILED;
  int total = 0;
  if (FindLine(f, "/VA")) {
    if (RemVarNameLocation(f) < 0) return RESULT_SEEK_FAILED;
    std::string line, token;
    for (bool first = true; ReadBmdpLine(f, line); first = false) {
      if (Begins(line, ".") || Begins(line, "/")) break;
      int n = 0;
      for (size_t pos = 0; NextToken(line, &pos, kNameDelimiters, token);) ++n;
      // A line that does not begin with a delimiter goes on with the last
      // name of the line before.
      if (!first && n > 0 && !IsNameDelimiter(line[0])) --n;
      total += n;
    }
  }
  if (total <= 0) {
    SetMessage("Error in getting number of variables (num=0).");
    return RESULT_IO_FAILED;
  }
  return total;
}

int GetBMDPNSVarName(TextFile *f, int index, int count, std::string &name, std::string * /*label*/) {
  name.clear();
  if (index == 0) {
    if (SetVarNameLocation(f) < 0) return RESULT_SEEK_FAILED;
    if (!ReadBmdpLine(f, g_line)) return NameError(f, 1);
    g_pos = 0;
    g_has_pending = NextToken(g_line, &g_pos, "'", g_pending);
  }
  if (!g_has_pending) return NameError(f, -8);
  name = g_pending;
  CutName(name);
  g_has_pending = false;
  if (index == count - 1) return RESULT_OK;
  if (NextToken(g_line, &g_pos, kNameDelimiters, g_pending)) {
    g_has_pending = true;
    return RESULT_OK;
  }
  if (!ReadBmdpLine(f, g_line)) return NameError(f, 1);
  if (Begins(g_line, "/")) return NameError(f, 2);
  g_pos = 0;
  std::string token;
  if (!NextToken(g_line, &g_pos, kNameDelimiters, token)) return RESULT_OK;
  if (!IsNameDelimiter(g_line[0])) {
    // The name goes on in this line.
    name += token;
    CutName(name);
    g_has_pending = NextToken(g_line, &g_pos, kNameDelimiters, g_pending);
  } else {
    g_pending = token;
    g_has_pending = true;
  }
  return RESULT_OK;
}

int GetBMDPNSDataCell(TextFile *f, int /*column*/, std::string &text, int /*option*/) {
  text.clear();
  bool blank = false;
  for (;;) {
    int c = f->Getc();
    if (c == TextFile::kEof && f->Error()) {
      SetMessage("*Error in fgetc() at GetBMDPNSDataCell().");
      f->ClearError();
      return RESULT_READ_ERROR;
    }
    if (c == TextFile::kEof || c == kBell) {
      if (text.empty()) return CELL_FILE_END;
      // A last value ends the data with it; a missing one is given first,
      // and the end comes with the next call. ("**" is missing here too.)
      if (ClassifyValue(text) == CELL_MISSING) {
        f->Ungetc(c);
        return CELL_MISSING;
      }
      return CELL_FILE_END;
    }
    if (c == '\n' || IsWhite(c)) {
      if (!text.empty()) blank = true;
      continue;
    }
    if (blank) {
      f->Ungetc(c);
      return ClassifyValue(text);
    }
    // Quotes are dropped before the length is checked: a text of 80
    // characters is written in quotes.
    if (c == '"') continue;
    if (text.size() >= kValueMax) {
      SetMessage("*Error - very long strange data found.\n%s", text.c_str());
      return RESULT_VALUE_TOO_LONG;
    }
    text.push_back(static_cast<char>(c));
  }
}

int GetBMDPNSFileInfo(TextFile *f, int count, int /*option*/) {
  if (SetBeginLocation(f) < 0) return RESULT_SEEK_FAILED;
  std::string line;
  for (;;) {
    if (!ReadBmdpLine(f, line)) {
      SetMessage("Error - cannot find /DA section in New System file");
      f->ClearError();
      return RESULT_IO_FAILED;
    }
    if (Begins(line, "/VA") && RemVarNameLocation(f) < 0) return RESULT_SEEK_FAILED;
    if (Begins(line, "/DA")) break;
  }
  if (RemDataLocation(f) < 0) return RESULT_SEEK_FAILED;
  return ScanColumnFormats(f, count, GetBMDPNSDataCell);
}

const ReaderOps kBmdpnsReader = {
    CheckBmdpnsFile, GetBMDPNSNumVar, GetBMDPNSFileInfo, GetBMDPNSVarName, GetBMDPNSDataCell, nullptr,
};

}  // namespace vantimex
