// BMDP portable files: the reader.
#include "converter/bmdp.h"

#include <algorithm>
#include <cstring>

#include "converter/columns.h"
#include "converter/skeleton.h"

namespace vantimex {

std::vector<BmdpLayoutEntry> BmdpLayout;
bool BmdpLayoutRepeats = false;

namespace {

// Widths and repeat counts are read up to this value (larger ones are
// refused or capped anyway).
constexpr long kNumberCap = 1000000;
constexpr int kMaxFieldWidth = 80;

// The header line: at most 80 characters and its line end.
constexpr size_t kHeaderLength = 80;
// A names line holds 10 names of 8 characters.
constexpr size_t kNamesLineLength = 80;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The variable count in characters 4 to 7 of the header: blanks around a
// number other than 0. -1 when they hold anything else.
int HeaderCount(const std::string &line) {
  if (line.size() < 8) return -1;
  std::string field = line.substr(4, 4);
  size_t a = field.find_first_not_of(' ');
  if (a == std::string::npos) return -1;
  size_t b = field.find_last_not_of(' ');
  int n = 0;
  for (size_t i = a; i <= b; ++i) {
    if (!IsDigit(field[i])) return -1;
    n = n * 10 + (field[i] - '0');
  }
  return n > 0 ? n : -1;
}

// A number at text[*at] (after blanks), saturating; -1 when there is none.
long ReadNumber(const std::string &text, size_t *at) {
  size_t i = *at;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size() || !IsDigit(text[i])) return -1;
  long n = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) n = std::min(kNumberCap, n * 10 + (text[i] - '0'));
  *at = i;
  return n;
}

// Builds BmdpLayout and the column formats from the lines of the format
// statement.
class StatementParser {
 public:
  explicit StatementParser(int count) : count_(count) {}

  // One line of the statement (its line end dropped). RESULT_OK, or a
  // failure with its message.
  int Line(const std::string &line) {
    for (char c : line) depth_ += c == '(' ? 1 : c == ')' ? -1 : 0;
    // The text carried over from the line before holds no separator, so
    // the search starts at the new line (a long run of lines without one
    // is not searched again and again).
    std::string &text = carry_;
    size_t pos = 0, from = text.size();
    bool fresh = text.empty();
    text += line;
    if (fresh) PassParentheses(text, &pos);
    for (;;) {
      size_t sep = text.find_first_of(",)/", std::max(pos, from));
      if (sep == std::string::npos) {
        // An item split between lines is joined with the next one.
        text.erase(0, pos);
        return RESULT_OK;
      }
      if (sep > pos) {
        flag_ = flag_ == 1 && text[sep] == ')' ? 2 : 0;
        int r = Item(text.substr(pos, sep - pos));
        if (r < 0) return r;
      }
      if (text[sep] == '/') BmdpLayout.push_back({BmdpLayoutEntry::kBreak, 0});
      pos = sep + 1;
      PassParentheses(text, &pos);
    }
  }

  bool done() const { return depth_ == 0; }
  int assigned() const { return assigned_; }
  // Whether the statement ended with an item alone in its own parentheses.
  bool ends_with_lone_item() const { return flag_ == 2; }

 private:
  void PassParentheses(const std::string &text, size_t *pos) {
    for (; *pos < text.size() && (text[*pos] == '(' || text[*pos] == ')'); ++*pos) flag_ = text[*pos] == '(' ? 1 : 0;
  }

  int Item(const std::string &item) {
    size_t letter = std::string::npos;
    for (char want : {'F', 'G', 'A'}) {
      letter = item.find(want);
      if (letter != std::string::npos) break;
    }
    if (letter == std::string::npos) {
      size_t x = item.find('X');
      if (x == std::string::npos) return RESULT_OK;  // takes nothing
      size_t at = 0;
      long n = ReadNumber(item.substr(0, x), &at);
      // A skip of no columns does nothing.
      if (n != 0) BmdpLayout.push_back({BmdpLayoutEntry::kSkip, static_cast<int32_t>(n < 0 ? 1 : n)});
      return RESULT_OK;
    }
    size_t at = 0;
    long repeat = ReadNumber(item.substr(0, letter), &at);
    if (repeat <= 0) repeat = 1;
    char kind = item[letter];
    at = letter + 1;
    long width = ReadNumber(item, &at);
    long decimals = 0;
    bool point = false;
    if (kind != 'A' && at < item.size() && item[at] == '.') {
      ++at;
      point = true;
      decimals = std::max(0L, ReadNumber(item, &at));
    }
    if (width < 1 || width > kMaxFieldWidth || decimals >= width) {
      SetMessage("*SYSERR check BMDP port file internal format statement: the item \"%.40s\" needs a width from 1 "
                 "to %d and fewer decimals than its width.",
                 item.c_str(), kMaxFieldWidth);
      return RESULT_FAILED;
    }
    std::string format;
    if (point)
      CFormat(format, "%c%ld.%ld", kind, width, decimals);
    else
      CFormat(format, "%c%ld", kind, width);
    for (long k = 0; k < repeat && assigned_ < count_; ++k, ++assigned_) {
      std::strcpy(ColumnFormat[assigned_], format.c_str());
      ColumnWidth[assigned_] = static_cast<uint8_t>(width);
      ColumnDecimals[assigned_] = 0;
      BmdpLayout.push_back({BmdpLayoutEntry::kField, static_cast<int32_t>(width)});
    }
    return RESULT_OK;
  }

  int count_;
  int assigned_ = 0;
  int depth_ = 0;
  int flag_ = 0;
  std::string carry_;
};

// The widest record of the layout: the sum of the entries between breaks.
int64_t LongestRecord() {
  int64_t longest = 0, record = 0;
  for (const BmdpLayoutEntry &e : BmdpLayout) {
    if (e.kind == BmdpLayoutEntry::kBreak) {
      record = 0;
      continue;
    }
    record += e.size;
    longest = std::max(longest, record);
  }
  return longest;
}

int ClampOption(int option) { return option >= 0 && option <= 2 ? option : 0; }

// Name pass state: the current names line and the position in it.
std::string g_names_line;
size_t g_names_pos = 0;

// Data state: the current record, the position in it, the next layout entry.
std::string g_record;
size_t g_record_pos = 0;
size_t g_entry = 0;

int NameError(TextFile *f, int error) {
  SetMessage("* SYSERR: from GetBMDPVarName() (error=%d).", error);
  f->ClearError();
  return RESULT_IO_FAILED;
}

// Reads the next data record, checked. RESULT_OK, CELL_FILE_END at the end
// of the data (column 0), or a failure with its message.
int ReadRecord(TextFile *f, int column, int option) {
  bool longer = false;
  size_t limit = static_cast<size_t>(BmdpLineLimit[option]);
  if (!ReadBmdpLine(f, g_record, limit, &longer)) {
    if (column == 0 && !f->Error()) return CELL_FILE_END;
    SetMessage("Error in fgets() (at GetBMDPDataCell) (col=%d)", column);
    f->ClearError();
    return BMDP_RECORD_UNREAD;
  }
  if (longer) {
    // The rest of the line would be taken for the next record.
    SetMessage("*SYSERR - data line in BMDP port file exceed %d bytes. (wrong data)", BmdpLineLimit[option]);
    return RESULT_FAILED;
  }
  g_record_pos = 0;
  int r = CheckBmdpLine(g_record, option);
  // The check's -1 would read as the end of the file: the data would end
  // there without a word.
  return r == BMDP_HEX_ZERO ? RESULT_FAILED : r;
}

int CheckBmdpFile(const char *path) {
  int r;
  std::unique_ptr<TextFile> f = OpenSourceFile(FMT_BMDP, path, &r);
  if (!f) return r;
  std::string line;
  bool longer = false, ended = false;
  bool read = ReadBmdpLine(f.get(), line, kHeaderLength + 1, &longer, &ended);
  size_t length = line.size() + (ended ? 1 : 0);
  bool ok = read && !longer && length <= kHeaderLength + 1 && line.size() >= 16 && line[3] >= '1' &&
            line[3] <= '4' && HeaderCount(line) > 0;
  for (size_t i = 8; ok && i < 16; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    ok = c >= ' ' && c < 0x7f;  // letters, digits, punctuation or blanks
  }
  if (!ok) {
    SetMessage("\"%s\" is not a BMDP file. Please check!", path);
    return RESULT_NOT_THIS_KIND;
  }
  return RESULT_OK;
}

}  // namespace

bool ReadBmdpLine(TextFile *f, std::string &line, size_t max, bool *longer, bool *ended) {
  line.clear();
  if (longer) *longer = false;
  if (ended) *ended = false;
  bool any = false;
  for (;;) {
    int c = f->Getc();
    if (c == TextFile::kEof) return any;
    any = true;
    if (c == '\n') {
      if (ended) *ended = true;
      return true;
    }
    if (line.size() >= max) {
      f->Ungetc(c);
      if (longer) *longer = true;
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
}

int IsBMDPFile(const char *path) { return CheckBmdpFile(path); }

int GetBMDPNumVar(TextFile *f) {
  if (SetBeginLocation(f) < 0) return RESULT_SEEK_FAILED;
  std::string line;
  ReadBmdpLine(f, line);
  int count = HeaderCount(line);
  if (RemVarNameLocation(f) < 0) return RESULT_SEEK_FAILED;
  if (count <= 0) {
    SetMessage("Error in getting number of variables (or num. of var<=0).");
    return RESULT_IO_FAILED;
  }
  return count;
}

int GetBMDPVarName(TextFile *f, int index, int count, std::string &name, std::string * /*label*/) {
  name.clear();
  if (index == 0) {
    if (SetBeginLocation(f) < 0) return RESULT_SEEK_FAILED;
    std::string line;
    if (!ReadBmdpLine(f, line)) return NameError(f, 1);
    // The variable numbers: "   3" and four characters a variable.
    for (int k = 0; k < count * 4 / 80 + 1; ++k)
      if (!ReadBmdpLine(f, line)) return NameError(f, 2);
    if (RemVarNameLocation(f) < 0) return RESULT_SEEK_FAILED;
    if (!ReadBmdpLine(f, g_names_line)) return NameError(f, 3);
    g_names_pos = 0;
  }
  if (g_names_pos >= kNamesLineLength || g_names_pos >= g_names_line.size()) {
    if (!ReadBmdpLine(f, g_names_line)) return NameError(f, 4);
    g_names_pos = 0;
  }
  name = g_names_line.substr(g_names_pos, 8);
  TrimRight(name);
  g_names_pos += 8;
  return RESULT_OK;
}

int GetBMDPFileInfo(TextFile *f, int count, int option) {
  option = ClampOption(option);
  if (ExceedsVarLimit(count)) return RESULT_FAILED;
  // The statement is looked for after the names, read as the name pass
  // reads them: a names line that begins with "(" (a name such as "(A)")
  // is no statement.
  std::string name;
  for (int i = 0; i < count; ++i) {
    int r = GetBMDPVarName(f, i, count, name, nullptr);
    if (r < 0) return r;
  }
  InitColumnFormats(count);
  FreeBmdpLayout();
  StatementParser parser(count);
  bool started = false;
  std::string line;
  while (!started || !parser.done()) {
    if (!ReadBmdpLine(f, line)) {
      SetMessage("*SYSERR - the BMDP port file ends before its format statement is complete.");
      f->ClearError();
      return RESULT_READ_ERROR;
    }
    if (!started) {
      if (line.empty() || line[0] != '(') continue;
      started = true;
    }
    int r = parser.Line(line);
    if (r < 0) return r;
  }
  if (parser.assigned() < count) {
    // Format reversion: the statement is used again for the variables
    // that it did not reach, from a new record.
    if (parser.assigned() == 0) {
      SetMessage("*SYSERR check BMDP port file internal format statement: it gives no variable a format.");
      return RESULT_FAILED;
    }
    BmdpLayout.push_back({BmdpLayoutEntry::kBreak, 0});
    if (option == 2 && !parser.ends_with_lone_item()) {
      SetMessage("*SYSERR check BMDP port file internal format statement.");
      return RESULT_FAILED;
    }
    BmdpLayoutRepeats = true;
    for (int i = parser.assigned(); i < count; ++i) {
      int from = i % parser.assigned();
      std::strcpy(ColumnFormat[i], ColumnFormat[from]);
      ColumnWidth[i] = ColumnWidth[from];
      ColumnDecimals[i] = 0;
    }
  }
  if (LongestRecord() > BmdpLineLimit[option]) {
    SetMessage("*SYSERR - data line in BMDP port file exceed %d bytes. (wrong data)", BmdpLineLimit[option]);
    return RESULT_FAILED;
  }
  if (RemDataLocation(f) < 0) return RESULT_SEEK_FAILED;
  return RESULT_OK;
}

int CheckBmdpLine(std::string &record, int option) {
  const size_t n = record.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(record[i]);
    if (c == 0x80 && i + 1 < n && static_cast<unsigned char>(record[i + 1]) == 0x75) {
      record[i] = record[i + 1] = '*';
      ++i;
    } else if (c == 0 && i + 3 < n && record[i + 1] == 0 && static_cast<unsigned char>(record[i + 2]) == 0x80 &&
               static_cast<unsigned char>(record[i + 3]) == 0x75) {
      if (option == 2) {
        SetMessage("*SYSERR - BMDP port file consists of wrong missing data.");
        return BMDP_BAD_MISSING;
      }
      record.replace(i, 4, "****");
      i += 3;
    } else if (c == 0) {
      if (option != 0) {
        SetMessage("*SYSERR - BMDP port file consists hex 0 data");
        return BMDP_HEX_ZERO;
      }
      record[i] = ' ';
    }
  }
  return RESULT_OK;
}

int GetBMDPDataCell(TextFile *f, int column, std::string &text, int option) {
  option = ClampOption(option);
  text.clear();
  bool need_record = column == 0;
  if (column == 0) g_entry = 0;
  for (;;) {
    if (need_record) {
      int r = ReadRecord(f, column, option);
      if (r != RESULT_OK) return r;
      need_record = false;
    }
    if (g_entry >= BmdpLayout.size()) {
      if (!BmdpLayoutRepeats || BmdpLayout.empty()) {
        SetMessage("*SYSERR - the BMDP port file's format statement has no field for column %d.", column + 1);
        return RESULT_FAILED;
      }
      g_entry = 0;
    }
    const BmdpLayoutEntry &e = BmdpLayout[g_entry++];
    if (e.kind == BmdpLayoutEntry::kBreak) {
      need_record = true;
    } else if (e.kind == BmdpLayoutEntry::kSkip) {
      g_record_pos += static_cast<size_t>(e.size);
    } else {
      if (g_record_pos < g_record.size()) text = g_record.substr(g_record_pos, static_cast<size_t>(e.size));
      g_record_pos += static_cast<size_t>(e.size);
      break;
    }
  }
  if (text.find('*') != std::string::npos || IsBlankString(text.c_str())) return CELL_MISSING;
  int range = CheckRange(text.c_str());
  if (range == RANGE_TOO_LARGE) return CELL_MISSING;
  if (range == RANGE_TOO_SMALL) text.assign(1, '0');
  TrimRight(text);
  return CELL_VALUE;
}

void FreeBmdpLayout() {
  BmdpLayout.clear();
  BmdpLayout.shrink_to_fit();
  BmdpLayoutRepeats = false;
}

const ReaderOps kBmdpReader = {
    CheckBmdpFile, GetBMDPNumVar, GetBMDPFileInfo, GetBMDPVarName, GetBMDPDataCell, FreeBmdpLayout,
};

}  // namespace vantimex
