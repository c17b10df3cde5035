/*
 * Reads a data set case by case through the reader operations of its kind, and finds out the kind
 * of an unknown file. DataSetReader::Open checks the file, counts the variables, scans it and
 * loads the names; NextCase then delivers one case per call until the data ends, and Rewind starts
 * over. Formats and the data offset live in process-wide variables, so two readers open at the
 * same time would share them.
 */
#include "converter/readers.h"

#include <strings.h>
#include <sys/stat.h>

#include "converter/columns.h"
#include "converter/skeleton.h"

namespace vantimex {

namespace {

// The kinds tried by DetectDataSetKind, in order; `confirm`: the check
// alone is too weak, the file must also open as a data set.
struct DetectRow {
  int code;
  bool confirm;
};
// The title/data pair is not in this list because it is recognized by its file names, after these
// checks have failed.
const DetectRow kDetectOrder[] = {
    {FMT_SAS, false}, {FMT_SPSS, false}, {FMT_BMDPNS, false}, {FMT_BMDP, true}};

bool EndsWithTi(const std::string &path) {
  // A bare ".ti" without a name in front does not count as a title file.
  return path.size() > 3 && strcasecmp(path.c_str() + path.size() - 3, ".ti") == 0;
}

bool IsRegularFile(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives name() and label() something to refer to when the column is out of range.
const std::string kEmpty;

}  // namespace

bool CanReadKind(int code) {
  const KindInfo *kind = FindKind(code);
  return kind && kind->reader;
}

std::string DataFileOfTitle(const std::string &title_path) {
  if (!EndsWithTi(title_path)) return std::string();
  std::string data = title_path.substr(0, title_path.size() - 2);
  // The case of the "T" decides: "survival.ti" gives "survival.da", and "SURVIVAL.TI" gives
  // "SURVIVAL.DA".
  const bool upper = title_path[title_path.size() - 2] == 'T';
  data += upper ? "DA" : "da";
  return data;
}

int DetectDataSetKind(const char *path) {
  if (!path || !IsRegularFile(path)) return 0;
  for (const DetectRow &row : kDetectOrder) {
    const KindInfo *kind = FindKind(row.code);
    if (!kind || !kind->reader || !kind->reader->check) continue;
    MessageBuffer.clear();
    if (kind->reader->check(path) <= RESULT_NOT_THIS_KIND) continue;
    if (row.confirm) {
      // The probe goes out of scope at the end of this block, and its destructor releases the
      // reader's state before the kind is returned.
      DataSetReader probe;
      if (probe.Open(row.code, path) != RESULT_OK) continue;
    }
    return row.code;
  }
  const std::string data = DataFileOfTitle(path);
  if (!data.empty() && IsRegularFile(data) && CanReadKind(FMT_VANTRIX)) {
    int r;
    std::unique_ptr<TextFile> title = OpenSourceFile(FMT_VANTRIX, path, &r);
    // Matching names are not enough; the title must also yield at least one variable.
    if (title && GetNumVar(FMT_VANTRIX, title.get()) > 0) return FMT_VANTRIX;
  }
  return 0;
}

DataSetReader::~DataSetReader() {
  const KindInfo *kind = FindKind(code_);
  if (kind && kind->reader && kind->reader->release) kind->reader->release();
}

int DataSetReader::Open(int code, const std::string &path) {
  MessageBuffer.clear();
  const KindInfo *kind = FindKind(code);
  if (!kind || !kind->reader) {
    SetMessage("ERROR - Reading %s files is not available in this version of VANTIMEX.", kind ? kind->name : "such");
    return RESULT_FAILED;
  }
  // Set before the first step that can fail, so the destructor releases the reader even after an
  // unsuccessful Open.
  code_ = code;
  if (kind->reader->check && kind->reader->check(path.c_str()) <= RESULT_NOT_THIS_KIND) {
    if (MessageBuffer.empty()) SetMessage("\"%s\" is not a %s file.", path.c_str(), kind->name);
    return RESULT_FAILED;
  }
  int r = RESULT_OK;
  if (kind->pair_names) {
    const std::string data = DataFileOfTitle(path);
    if (data.empty()) {
      SetMessage("A title/data pair is named by its title file (\"%s\" does not end in \".ti\").", path.c_str());
      return RESULT_FAILED;
    }
    names_ = OpenSourceFile(code, path.c_str(), &r);
    if (!names_) return r;
    data_ = OpenSourceFile(code, data.c_str(), &r);
  } else {
    data_ = OpenSourceFile(code, path.c_str(), &r);
  }
  if (!data_) return r;
  // Names come from the title file of a pair; otherwise names and data share one open file and its
  // position.
  TextFile *names = names_ ? names_.get() : data_.get();

  int n = GetNumVar(code, names);
  if (ExceedsVarLimit(n)) return RESULT_FAILED;
  if (n < 1) {
    if (n == 0) SetMessage("ERROR - no variables found in \"%s\".", path.c_str());
    return n < 0 ? n : RESULT_FAILED;
  }
  // The count has to be known before this call, and ends up limiting the two name arrays as well.
  r = GetFileInfo(code, data_.get(), n, 0);
  if (r < 0) return r;
  names_list_ = std::make_unique<std::string[]>(static_cast<size_t>(n));
  labels_ = std::make_unique<std::string[]>(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    r = GetVarName(code, names, i, n, names_list_[i], &labels_[i]);
    if (r >= 0) continue;
    // A title file whose last line lacks its line end.
    if (r == NAME_FILE_END && kind->names_may_end_unterminated && i == n - 1) continue;
    // Running out of names before the last variable means the title and the count disagree, so it
    // is an error.
    if (r == NAME_FILE_END && kind->names_may_end_unterminated) {
      SetMismatchMessage();
      return RESULT_FAILED;
    }
    return r;
  }
  // Set only after the names have loaded, because the accessors use it as the bound of the arrays.
  count_ = n;
  return Rewind();
}

const std::string &DataSetReader::name(int column) const {
  return column >= 0 && column < count_ ? names_list_[column] : kEmpty;
}

const std::string &DataSetReader::label(int column) const {
  return column >= 0 && column < count_ ? labels_[column] : kEmpty;
}

// Reads the shared table, so it shows what the latest scan recorded, whichever reader started it.
std::string DataSetReader::format(int column) const {
  return column >= 0 && column < count_ && ColumnFormat[column][0] ? std::string(ColumnFormat[column]) : "F0.0";
}

int DataSetReader::width(int column) const { return column >= 0 && column < count_ ? ColumnWidth[column] : 0; }

int DataSetReader::decimals(int column) const {
  return column >= 0 && column < count_ ? ColumnDecimals[column] : 0;
}

int DataSetReader::Rewind() {
  ended_ = false;
  return SetDataLocation(data_.get()) < 0 ? RESULT_SEEK_FAILED : RESULT_OK;
}

// values needs room for count_ entries. Returns 1 for a case, 0 at the end and an error code on
// failure; after an end or a failure, further calls return 0 until Rewind.
int DataSetReader::NextCase(DataSetValue *values) {
  if (ended_ || count_ == 0) return 0;
  for (int col = 0; col < count_; ++col) {
    std::string &text = values[col].text;
    const int r = GetDataCell(code_, data_.get(), col, text, 0);
    switch (ApplyRowRules(r, col, count_, text)) {
      case RowStep::kEnd:
        ended_ = true;
        return 0;
      case RowStep::kMismatch:
        SetMismatchMessage();
        ended_ = true;
        return RESULT_FAILED;
      case RowStep::kFail:
        ended_ = true;
        return r < 0 ? r : RESULT_FAILED;
      case RowStep::kLastCell:
        // The break leaves only the switch, so this cell is still stored and the case delivered;
        // the next call reports the end.
        ended_ = true;
        break;
      case RowStep::kCell:
        break;
    }
    // A missing cell may have carried a token such as "*", so its text is emptied and the flag
    // alone tells.
    values[col].missing = r == CELL_MISSING || r == CELL_MISSING_LINE_END;
    if (values[col].missing) text.clear();
  }
  return 1;
}

}  // namespace vantimex
