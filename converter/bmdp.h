// BMDP portable files: a text file whose data records are cut into fields by
// a Fortran-style format statement (F, G and A fields, X skips, "/" record
// breaks). The reader interprets the statement; the writer makes one from
// the column formats. The New System writer shares the record output and
// the removal of a failed target.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "converter/vantimex.h"

namespace vantimex {

// One entry of the record layout built from the format statement.
struct BmdpLayoutEntry {
  enum Kind : uint8_t { kField, kSkip, kBreak } kind;
  int32_t size;  // the field's width, or the columns skipped (0 for a break)
};

// The layout for the run: a field per variable, in order, with the skips
// and record breaks of the statement. When the statement names fewer
// variables than the file has (format reversion), the layout ends with a
// break and is read again from its first entry for the next variables.
extern std::vector<BmdpLayoutEntry> BmdpLayout;
extern bool BmdpLayoutRepeats;

// Reader results besides the shared ones.
enum : int {
  BMDP_HEX_ZERO = -1,       // zero bytes in a record under option 1 or 2 (CheckBmdpLine;
                            // the cell reader gives RESULT_FAILED, as -1 is its end of file)
  BMDP_BAD_MISSING = -2,    // a four-byte missing code under option 2
  BMDP_RECORD_UNREAD = -2,  // the file ended inside a case
  BMDP_WRITE_FAILED = -3,   // a data record not written (OutputBuf)
};

int IsBMDPFile(const char *path);
int GetBMDPNumVar(TextFile *f);
int GetBMDPFileInfo(TextFile *f, int count, int option);
int GetBMDPVarName(TextFile *f, int index, int count, std::string &name, std::string *label);
int GetBMDPDataCell(TextFile *f, int column, std::string &text, int option);
// The byte check of one data record (its line end dropped): binary missing
// codes become "**" and "****", zero bytes blanks (option 0) or a failure.
// RESULT_OK, or the failure with its message.
int CheckBmdpLine(std::string &record, int option);
void FreeBmdpLayout();

// One line without its line end ("\n"; a reader in DOS mode also takes CR
// LF); false when nothing is left (the end of the file, or a read error).
// At most `max` characters are read; *longer tells whether the line went on
// (the rest stays unread); *ended whether it had a line end.
bool ReadBmdpLine(TextFile *f, std::string &line, size_t max = SIZE_MAX, bool *longer = nullptr,
                  bool *ended = nullptr);

// The writer. The line option matters only for BMDP portable sources, which
// this writer never has.
int tobmdp(int source_code, const char *source, const char *target, int option);
// Writes the record and a line end when it is not empty, then empties it:
// RESULT_OK, or BMDP_WRITE_FAILED with "Error in OutputBuf()\n".
int OutputBuf(TextFile *f, std::string &record);
// A field of "*" as wide as the column's total printed width.
void MakeBmdpMissingField(std::string &out, int column);

// Removes the target of a writer that failed: only the regular file that
// the writer opened (never a device such as /dev/full, nor another file put
// at the path since), unless Keep() was called.
class TargetRemover {
 public:
  explicit TargetRemover(std::string path) : path_(std::move(path)) {}
  ~TargetRemover();
  TargetRemover(const TargetRemover &) = delete;
  TargetRemover &operator=(const TargetRemover &) = delete;
  void Watch(const TextFile &file);
  void Keep() { armed_ = false; }
  // Closes the finished target (WriterRun::CloseTarget) and keeps it when
  // that succeeded: RESULT_OK, or the failure with its message.
  int Commit(std::unique_ptr<TextFile> &file);

 private:
  std::string path_;
  bool armed_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

extern const ReaderOps kBmdpReader;

}  // namespace vantimex
