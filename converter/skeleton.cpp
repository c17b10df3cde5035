/*
 * Carries a conversion from the source to the writer: it opens the source, counts its variables,
 * runs the scan pass, then hands over names and cells. The order matters, as the scan needs the
 * stored count and the case loop starts from the data position. ApplyRowRules turns raw cell
 * results into row steps for both ScanColumnFormats and CopyCases, so the two agree on where a
 * case ends. Target files are also created and closed here, with a check against overwriting an
 * input.
 */
#include "converter/skeleton.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "converter/columns.h"

namespace vantimex {

bool MessageFileIdentity(dev_t *dev, ino_t *ino);  // driver.cpp

// A line end must arrive together with the last column's text. With three columns, a line of two
// values ends at column 1 and is a mismatch; in a line of four, the fourth is read as column 0 of
// a new case, and its line end there is the mismatch.
RowStep ApplyRowRules(int result, int column, int count, const std::string &text) {
  bool last = column == count - 1;
  if (result == CELL_MISSING_LINE_END) return last ? RowStep::kCell : RowStep::kMismatch;
  if (result > 0) return RowStep::kCell;
  if (result == CELL_LINE_END || result == CELL_FILE_END) {
    if (last && !text.empty()) return result == CELL_FILE_END ? RowStep::kLastCell : RowStep::kCell;
    if (result == CELL_FILE_END && text.empty() && column == 0) return RowStep::kEnd;
    return RowStep::kMismatch;
  }
  return RowStep::kFail;
}

void SetMismatchMessage() {
  SetMessage("The number of variable names in the title file is not equal to the number\n"
             "of columns in the data file.");
}

bool ExceedsVarLimit(int count) {
  if (count <= MAXVAR) return false;
  SetMessage("The datafile has %d variables which exceeds the program limit of %d.", count, MAXVAR);
  return true;
}

int ScanColumnFormats(TextFile *f, int count, int (*cell)(TextFile *, int, std::string &, int)) {
  if (ExceedsVarLimit(count)) return RESULT_FAILED;
  InitColumnFormats(count);
  std::string text;
  for (;;) {
    for (int col = 0; col < count; ++col) {
      int r = cell(f, col, text, 0);
      RowStep step = ApplyRowRules(r, col, count, text);
      if (step == RowStep::kEnd) return RESULT_OK;
      if (step == RowStep::kFail) return r;
      if (step == RowStep::kMismatch) {
        SetMismatchMessage();
        return RESULT_FAILED;
      }
      // A missing cell tells nothing about the column's type or width, so it leaves the format as
      // it is.
      if (r != CELL_MISSING && r != CELL_MISSING_LINE_END) {
        int ok = IsNotNumber(text.c_str()) ? SetAlphaFormat(text.c_str(), col, static_cast<int>(text.size()))
                                           : SetNumericFormat(TextToNumber(text.c_str()), col);
        if (ok == FORMAT_MIXED) {
          SetMixedColumnMessage(col + 1);
          return RESULT_FAILED;
        }
      }
      // Tested after the value is recorded; leaving sooner would keep the final cell out of its
      // column's format.
      if (step == RowStep::kLastCell) return RESULT_OK;
    }
  }
}

WriterRun::WriterRun(int source_code, const char *source_path, int option)
    : code_(source_code), kind_(FindKind(source_code)), path_(source_path), option_(option) {}

WriterRun::~WriterRun() = default;

// Only a paired kind fills names_; otherwise it stays null and names_file() falls back to data_,
// so names and cells come from one file.
int WriterRun::Open() {
  int r;
  if (kind_ && kind_->pair_names) {
    std::string names, data;
    r = kind_->pair_names(path_.c_str(), names, data);
    if (r < 0) return r;
    names_ = OpenSourceFile(code_, names.c_str(), &r);
    if (!names_) return r;
    data_ = OpenSourceFile(code_, data.c_str(), &r);
    return data_ ? RESULT_OK : r;
  }
  data_ = OpenSourceFile(code_, path_.c_str(), &r);
  return data_ ? RESULT_OK : r;
}

int WriterRun::Count() {
  int n = GetNumVar(code_, names_file());
  if (ExceedsVarLimit(n)) return RESULT_FAILED;
  // A count of 0 gets its message here and becomes RESULT_FAILED, while a negative count passes
  // through unchanged. count_ is stored only after both checks.
  if (n < 1) {
    if (n == 0) SetMessage("ERROR - no variables found in \"%s\".", path_.c_str());
    return n < 0 ? n : RESULT_FAILED;
  }
  count_ = n;
  return n;
}

int WriterRun::Scan() {
  return GetFileInfo(code_, data_file(), count_, kind_ && kind_->scan_takes_option ? option_ : 0);
}

int WriterRun::OpenCountScan() {
  int r = Open();
  if (r < 0) return r;
  r = Count();
  if (r < 0) return r;
  r = Scan();
  if (r < 0) return r;
  return count_;
}

int WriterRun::ReadName(int index, std::string &name, std::string *label) {
  name.clear();
  if (label) label->clear();
  int r = GetVarName(code_, names_file(), index, count_, name, label);
  if (r >= 0) return RESULT_OK;
  if (r == NAME_FILE_END && kind_ && kind_->names_may_end_unterminated) {
    // The names file ended: fine at the last name (its line had no line
    // end), a mismatch earlier.
    if (index == count_ - 1) return RESULT_OK;
    SetMismatchMessage();
    return RESULT_FAILED;
  }
  return r;
}

int WriterRun::GoToData() { return SetDataLocation(data_file()) < 0 ? RESULT_SEEK_FAILED : RESULT_OK; }

// The line end survives only in the RowStep, so callers can test *result against CELL_MISSING
// alone.
RowStep WriterRun::ReadCell(int column, std::string &text, int *result, int option) {
  int r = GetDataCell(code_, data_file(), column, text, option);
  RowStep step = ApplyRowRules(r, column, count_, text);
  if (step == RowStep::kMismatch) SetMismatchMessage();
  *result = r == CELL_MISSING_LINE_END ? CELL_MISSING : r;
  return step;
}

int WriterRun::CopyCases(const CaseSteps &steps, int option) {
  if (GoToData() < 0) return RESULT_SEEK_FAILED;
  std::string text;
  for (;;) {
    for (int col = 0; col < count_; ++col) {
      int result;
      RowStep step = ReadCell(col, text, &result, option);
      switch (step) {
        case RowStep::kEnd:
          return RESULT_OK;
        case RowStep::kMismatch:
          if (steps.mismatch) steps.mismatch(col, text);
          return RESULT_FAILED;
        case RowStep::kFail:
          return result;
        case RowStep::kCell:
        case RowStep::kLastCell:
          break;
      }
      // The value step runs before the kLastCell test, so the final cell is still delivered and
      // its case closed by end_of_case. kEnd needs neither, as no case has begun.
      int r = steps.value(col, result == CELL_MISSING, text);
      if (r < 0) return r;
      if (step == RowStep::kLastCell) {
        r = steps.end_of_case ? steps.end_of_case() : RESULT_OK;
        return r < 0 ? r : RESULT_OK;
      }
    }
    int r = steps.end_of_case ? steps.end_of_case() : RESULT_OK;
    if (r < 0) return r;
  }
}

int WriterRun::CreateTarget(const std::string &path, TextFile::Mode mode, std::unique_ptr<TextFile> &out,
                            int *err) {
  // Device and inode are compared, not the path text, so a link to an input file or another
  // spelling of its path is caught too. This has to happen before the target is opened for
  // writing.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    bool same = false;
    for (TextFile *f : {names_.get(), data_.get()})
      if (f && f->Device() == st.st_dev && f->Inode() == st.st_ino) same = true;
    dev_t mdev;
    ino_t mino;
    if (MessageFileIdentity(&mdev, &mino) && mdev == st.st_dev && mino == st.st_ino) same = true;
    if (same) {
      SetMessage("ERROR - The target file \"%s\" is the source file (or the message file); "
                 "writing it would destroy it.",
                 path.c_str());
      return RESULT_FAILED;
    }
  }
  int e = 0;
  out = TextFile::Open(path, mode, &e);
  if (!out) {
    if (err) *err = e;
    return RESULT_IO_FAILED;
  }
  return RESULT_OK;
}

int WriterRun::CloseTarget(std::unique_ptr<TextFile> &file, const std::string &path) {
  if (!file) return RESULT_OK;
  bool ok = file->Close();
  // Read between Close and reset, because reset destroys the object that is asked for the number.
  int e = file->ErrorNumber();
  file.reset();
  if (ok) return RESULT_OK;
  SetMessage("SYSERR: Fail to write or close the file \"%s\" (%s).", path.c_str(), std::strerror(e));
  return RESULT_IO_FAILED;
}

// With the three source steps run first, a bad source reports its own failure; the notice about
// the target kind appears only once the scan has succeeded.
int RunUnbuiltWriter(const KindInfo &target, int source_code, const char *source, int option) {
  WriterRun run(source_code, source, option);
  int r = run.OpenCountScan();
  if (r < 0) return r;
  SetMessage("ERROR - Writing %s files is not available in this version of VANTIMEX.", target.name);
  return RESULT_FAILED;
}

}  // namespace vantimex
