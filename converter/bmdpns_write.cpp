// BMDP New System files: the writer.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "converter/bmdp.h"
#include "converter/bmdpns.h"
#include "converter/columns.h"
#include "converter/skeleton.h"

namespace vantimex {

namespace {

constexpr size_t kLine = 80;
constexpr size_t kRecordMax = 80;
constexpr size_t kCopyBlock = 2048;

// The signature (with its four-byte value 1), then the object section.
constexpr char kSignature[] = "nsnsd\x01\x00\x00\x00";
constexpr size_t kSignatureLength = 9;
constexpr char kObjects[] =
    "\n0,0,10,10,1000\n[OIL]\n"
    "NIL,0,0,0,0\nNIL,0,0,0,0\nNIL,0,0,0,0\nNIL,0,0,0,0\nNIL,0,0,0,0\n"
    "NIL,0,0,0,0\nNIL,0,0,0,0\nNIL,0,0,0,0\nNIL,0,0,0,0\nNIL,0,0,0,0\n"
    "[ENDOIL]\n";

// A list line not written: outbuf_if80 gives RESULT_IO_FAILED, the writer
// RESULT_FAILED.
int ListFailed(int result = RESULT_FAILED) {
  SetMessage("Error in fputs() outbuf_if80()");
  return result;
}

// A list of items that run on in one text, broken into lines by
// outbuf_if80, and the section keys between the lists.
class ListWriter {
 public:
  explicit ListWriter(TextFile *f) : f_(f) {}
  // One item and what follows it: "," or "." after the last.
  int Add(const std::string &item, bool last) {
    text_ += item;
    text_ += last ? '.' : ',';
    return outbuf_if80(text_, f_) < 0 ? RESULT_FAILED : RESULT_OK;
  }
  // What remains of the list, then a line end, the key and a line end.
  int Key(const char *key) {
    bool ok = f_->Puts(text_) && f_->Puts("\n") && f_->Puts(key) && f_->Puts("\n");
    text_.clear();
    return ok ? RESULT_OK : ListFailed();
  }

 private:
  TextFile *f_;
  std::string text_;
};

// The scratch file that keeps the data records until the number of cases
// (which comes first in the file) is known. It is made with mkstemp
// (O_EXCL, mode 0600) in the target's directory and unlinked at once, so
// that no path of the run leaves it behind.
class ScratchFile {
 public:
  ~ScratchFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Create(const std::string &directory) {
    std::string name = directory + "/fnXXXXXX";
    fd_ = ::mkostemp(&name[0], O_CLOEXEC);
    if (fd_ < 0) return false;
    ::unlink(name.c_str());
    name_ = name;
    writer_ = TextFile::FromDescriptor(::dup(fd_), TextFile::Mode::kWriteRaw, name_);
    return writer_ != nullptr;
  }
  TextFile *writer() { return writer_.get(); }
  // Copies what was written to `out` (line ends become CR LF there).
  int CopyTo(TextFile *out) {
    if (!writer_->Close()) {
      SetMessage("Error in OutputBuf()\n");
      return BMDP_WRITE_FAILED;
    }
    writer_.reset();
    if (::lseek(fd_, 0, SEEK_SET) != 0) return ReadFailed();
    std::unique_ptr<TextFile> reader = TextFile::FromDescriptor(fd_, TextFile::Mode::kReadRaw, name_);
    fd_ = -1;
    char block[kCopyBlock];
    for (;;) {
      size_t n = reader->ReadBytes(block, sizeof block);
      if (reader->Error()) return ReadFailed();
      if (n == 0) return RESULT_OK;
      if (!out->Write(block, n)) return ListFailed();
    }
  }

 private:
  static int ReadFailed() {
    SetMessage("Error in fread() - tobmdpns.c\n");
    return RESULT_FAILED;
  }
  int fd_ = -1;
  std::string name_;
  std::unique_ptr<TextFile> writer_;
};

// The directory of a path ("." for a bare name).
std::string DirectoryOf(const char *path) {
  const char *slash = std::strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, static_cast<size_t>(slash - path));
}

// The number after the format letter, and after its point.
int FormatWidth(int column) { return std::atoi(ColumnFormat[column] + 1); }
int FormatDecimals(int column) {
  const char *point = std::strchr(ColumnFormat[column], '.');
  return point ? std::atoi(point + 1) : 0;
}
bool IsText(int column) { return ColumnFormat[column][0] == 'A'; }

// A name is written in apostrophes and read back up to the next "'", ","
// or "."; one that holds these (or a line end) or is empty would come back
// as other names, and the values after it in the wrong columns.
int CheckName(const std::string &name, int index) {
  if (!name.empty() && name.find_first_of("',.\r\n", 0, 5) == std::string::npos &&
      name.find('\0') == std::string::npos)
    return RESULT_OK;
  SetMessage("ERROR - The variable name \"%s\" (variable %d) cannot be written to a BMDP New System file:\n"
             "a name is not empty and holds none of the characters ' , and . (nor a line end).",
             name.c_str(), index + 1);
  return RESULT_FAILED;
}

// The names, cut to 30 characters (read once more for the settings).
int ReadNames(WriterRun &run, std::vector<std::string> &names) {
  names.assign(static_cast<size_t>(run.count()), std::string());
  for (int i = 0; i < run.count(); ++i) {
    std::string &name = names[static_cast<size_t>(i)];
    int r = run.ReadName(i, name, nullptr);
    if (r < 0) return r;
    if (name.size() > kBmdpnsNameMax) name.resize(kBmdpnsNameMax);
  }
  return RESULT_OK;
}

int WriteNumbers(ListWriter &list, long from, long to) {
  std::string item;
  for (long i = from; i <= to; ++i) {
    CFormat(item, "%ld", i);
    if (list.Add(item, i == to) < 0) return RESULT_FAILED;
  }
  return RESULT_OK;
}

// The [VARINFO] section: the settings of each variable, then the empty
// formats and the "." lines of the other settings.
int WriteSettings(WriterRun &run, TextFile *out) {
  std::vector<std::string> names;
  int r = ReadNames(run, names);
  if (r < 0) return r;
  int count = run.count();
  if (!out->Puts("\a\n[VARINFO]\n/VI\n")) return ListFailed();
  ListWriter list(out);
  std::string item;
  for (int i = 0; i < count; ++i) {
    int width = std::max(FormatWidth(i), static_cast<int>(names[static_cast<size_t>(i)].size()));
    CFormat(item, "%d,1,1,%d,%d,%d,0,0", width, IsText(i) ? 1 : 0, IsText(i) ? 0 : FormatDecimals(i),
            IsText(i) ? 5 : 2);
    if (list.Add(item, i == count - 1) < 0) return RESULT_FAILED;
  }
  if (list.Key("/FM") < 0) return RESULT_FAILED;
  for (int i = 0; i < count; ++i)
    if (list.Add("''", i == count - 1) < 0) return RESULT_FAILED;
  if (list.Key("/CP") < 0) return RESULT_FAILED;
  std::string dots;
  for (int i = 0; i < count; ++i) dots += ".\n";
  if (!out->Puts(dots) || !out->Puts("/TL\n") || !out->Puts(dots) || !out->Puts("/DV\n") || !out->Puts(dots))
    return ListFailed();
  return RESULT_OK;
}

}  // namespace

int outbuf_if80(std::string &text, TextFile *f) {
  size_t at = 0;
  while (text.size() - at >= kLine) {
    size_t comma = text.rfind(',', at + kLine - 1);
    size_t n = comma != std::string::npos && comma >= at ? comma + 1 - at : kLine;
    if (!f->Write(text.data() + at, n) || !f->Write("\n", 1)) return ListFailed(RESULT_IO_FAILED);
    at += n;
  }
  text.erase(0, at);
  return RESULT_OK;
}

int tobmdpns(int source_code, const char *source, const char *target, int option) {
  WriterRun run(source_code, source, option);
  int r = run.Open();
  if (r < 0) return r;
  int count = run.Count();
  if (count < 0) return count;

  std::unique_ptr<TextFile> out;
  r = run.CreateTarget(target, TextFile::Mode::kWriteDos, out);
  if (r == RESULT_FAILED) return r;
  TargetRemover remover(target);
  ScratchFile scratch;
  if (out) remover.Watch(*out);
  if (r < 0 || !scratch.Create(DirectoryOf(target))) {
    SetMessage("Error in open file for output (tobmdpns)");
    return RESULT_FAILED;
  }
  if (!out->Write(kSignature, kSignatureLength) || !out->Puts(kObjects)) {
    SetMessage("Error in fputs() for header information (tobmdpns)");
    return RESULT_IO_FAILED;
  }
  if (!out->Puts("\n[DATA]\n/VA\n")) return ListFailed();

  ListWriter list(out.get());
  std::vector<std::string> names;
  r = ReadNames(run, names);
  if (r < 0) return r;
  for (int i = 0; i < count; ++i) {
    const std::string &name = names[static_cast<size_t>(i)];
    if (CheckName(name, i) < 0 || list.Add("'" + name + "'", i == count - 1) < 0) return RESULT_FAILED;
  }
  if (list.Key("/VS") < 0 || WriteNumbers(list, 1, count) < 0) return RESULT_FAILED;

  r = run.Scan();
  if (r < 0) return r;
  std::string record, field;
  long cases = 0;
  CaseSteps steps;
  steps.value = [&](int col, bool missing, std::string &text) -> int {
    if (missing) {
      MakeMissingField(field, col);
    } else if (IsText(col)) {
      FillInnerBlanks(text, '_');
      TrimRight(text);
      field = "\"" + text + "\"";
    } else {
      FormatCell(col, text, field);
    }
    field += ' ';
    if (record.size() + field.size() > kRecordMax && OutputBuf(scratch.writer(), record) < 0)
      return BMDP_WRITE_FAILED;
    record += field;
    return RESULT_OK;
  };
  steps.end_of_case = [&] {
    ++cases;
    return OutputBuf(scratch.writer(), record);
  };
  r = run.CopyCases(steps, option);
  if (r < 0) return r;

  if (list.Key("/CS") < 0 || WriteNumbers(list, 1, cases) < 0 || list.Key("/VT") < 0) return RESULT_FAILED;
  for (int i = 0; i < count; ++i)
    if (list.Add(IsText(i) ? "5" : "2", i == count - 1) < 0) return RESULT_FAILED;
  if (list.Key("/DA") < 0) return RESULT_FAILED;
  r = scratch.CopyTo(out.get());
  if (r < 0) return r;
  r = WriteSettings(run, out.get());
  return r < 0 ? r : remover.Commit(out);
}

}  // namespace vantimex
