#include "converter/skeleton.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "converter/vantrix.h"

namespace vantimex {

bool MessageFileIdentity(dev_t *dev, ino_t *ino);  // driver.cpp

RowStep ApplyRowRules(int result, int column, int count, const std::string &text) {
  if (result > 0) return RowStep::kCell;
  if (result == 0 || result == -1) {
    if (column == count - 1 && !text.empty()) return result == -1 ? RowStep::kLastCell : RowStep::kCell;
    if (result == -1 && text.empty() && column == 0) return RowStep::kEnd;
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

WriterRun::WriterRun(int source_code, const char *source_path, int option)
    : code_(source_code), path_(source_path), option_(option) {}

WriterRun::~WriterRun() = default;

int WriterRun::Open() {
  if (code_ == FMT_VANTRIX) {
    std::string title, data;
    int r = MakeVANTRIXNames(path_.c_str(), title, data);
    if (r < 0) return r;
    names_ = OpenSourceFile(code_, title.c_str(), &r);
    if (!names_) return r;
    data_ = OpenSourceFile(code_, data.c_str(), &r);
    if (!data_) return r;
    return 1;
  }
  int r;
  data_ = OpenSourceFile(code_, path_.c_str(), &r);
  return data_ ? 1 : r;
}

int WriterRun::Count() {
  int n = GetNumVar(code_, names_file());
  if (n > MAXVAR) {
    ExceedsVarLimit(n);
    return -9;
  }
  if (n < 1) {
    if (n == 0) SetMessage("ERROR - no variables found in \"%s\".", path_.c_str());
    return n < 0 ? n : -9;
  }
  count_ = n;
  return n;
}

int WriterRun::Scan() { return GetFileInfo(code_, data_file(), count_, code_ == FMT_BMDP ? option_ : 0); }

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
  if (r >= 0) return 1;
  if (code_ == FMT_VANTRIX && r == -1) {
    // The title file ended: fine at the last name (its line had no line
    // end), a mismatch earlier.
    if (index == count_ - 1) return 1;
    SetMismatchMessage();
    return -9;
  }
  return r;
}

int WriterRun::GoToData() { return SetDataLocation(data_file()) < 0 ? -2 : 1; }

RowStep WriterRun::ReadCell(int column, std::string &text, int *result, int option) {
  int r = GetDataCell(code_, data_file(), column, text, option);
  *result = r;
  RowStep step = ApplyRowRules(r, column, count_, text);
  if (step == RowStep::kMismatch) SetMismatchMessage();
  return step;
}

int WriterRun::CreateTarget(const std::string &path, TextFile::Mode mode, std::unique_ptr<TextFile> &out,
                            int *err) {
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
      return -9;
    }
  }
  int e = 0;
  out = TextFile::Open(path, mode, &e);
  if (!out) {
    if (err) *err = e;
    return -1;
  }
  return 1;
}

int WriterRun::CloseTarget(std::unique_ptr<TextFile> &file, const std::string &path) {
  if (!file) return 1;
  bool ok = file->Close();
  int e = file->ErrorNumber();
  file.reset();
  if (ok) return 1;
  SetMessage("SYSERR: Fail to write or close the file \"%s\" (%s).", path.c_str(), std::strerror(e));
  return -1;
}

int RunUnbuiltWriter(const KindInfo &target, int source_code, const char *source, int option) {
  WriterRun run(source_code, source, option);
  int r = run.OpenCountScan();
  if (r < 0) return r;
  SetMessage("ERROR - Writing %s files is not available in this version of VANTIMEX.", target.name);
  return -9;
}

}  // namespace vantimex
