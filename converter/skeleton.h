// The steps every writer shares: open the source, count its variables, run
// its scan pass, read names, and read the cells case by case under the row
// rules. Files opened here are closed when the run object goes away.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/vantimex.h"

namespace vantimex {

// What a cell means for the case being read.
enum class RowStep {
  kCell,      // a cell to use
  kLastCell,  // a cell to use, after which the data end (no final line end)
  kEnd,       // the data ended cleanly between cases
  kMismatch,  // a case with too few or too many values
  kFail,      // a read failure; the reader's message stands
};
RowStep ApplyRowRules(int result, int column, int count, const std::string &text);
// "The number of variable names in the title file is not equal to ...".
void SetMismatchMessage();
// The limit message when count exceeds MAXVAR; true when it does.
bool ExceedsVarLimit(int count);

// The scan pass of a source whose column formats come from its data: the
// cells of every case, read with `cell` under the row rules, each value
// recorded in the column formats. RESULT_OK at the end of the data; else
// the mismatch or the mixed-column failure (RESULT_FAILED), or the reader's.
int ScanColumnFormats(TextFile *f, int count, int (*cell)(TextFile *, int, std::string &, int));

// What a writer supplies to the case loop: a step for each value read
// (missing or not; a negative result ends the loop) and a step at the end of
// each case (may be empty), also after a last case that lacked its line end.
struct CaseSteps {
  std::function<int(int column, bool missing, std::string &text)> value;
  std::function<int()> end_of_case;
  // Called with the cell that made a case too short or too long, after the
  // mismatch message is set (may be empty).
  std::function<void(int column, const std::string &text)> mismatch;
};

class WriterRun {
 public:
  WriterRun(int source_code, const char *source_path, int option);
  ~WriterRun();
  WriterRun(const WriterRun &) = delete;
  WriterRun &operator=(const WriterRun &) = delete;

  int Open();   // step 1: RESULT_OK, or the failure result
  int Count();  // step 2: the count, or a negative result
  int Scan();   // step 3: 0 or above, or a negative result
  // Steps 1 to 3: the count, or a negative result.
  int OpenCountScan();
  // Step 5: one name (and label when asked for). RESULT_OK, or a failure.
  int ReadName(int index, std::string &name, std::string *label);
  int GoToData();  // step 6: RESULT_OK, or RESULT_SEEK_FAILED
  // Step 7: the cell of one column, with the reader's result in *result
  // (CELL_MISSING for every missing value that is used).
  RowStep ReadCell(int column, std::string &text, int *result, int option);
  // Steps 6 and 7: every case from the first data record to the end of the
  // data, through the writer's steps. RESULT_OK when the data ended (cleanly
  // or after a last case without its line end); else the failure: the
  // mismatch, the reader's or a step's.
  int CopyCases(const CaseSteps &steps, int option);

  // Creates a target file, refusing one that is the source file itself
  // (writing it would destroy the input). RESULT_OK; RESULT_FAILED for the
  // source file (message set); RESULT_IO_FAILED when it cannot be created
  // (errno in *err; the caller words the message).
  int CreateTarget(const std::string &path, TextFile::Mode mode, std::unique_ptr<TextFile> &out,
                   int *err = nullptr);
  // Flushes and closes a target: RESULT_OK, or RESULT_IO_FAILED with a
  // SYSERR message.
  static int CloseTarget(std::unique_ptr<TextFile> &file, const std::string &path);

  int count() const { return count_; }
  int source_code() const { return code_; }
  TextFile *names_file() const { return names_ ? names_.get() : data_.get(); }
  TextFile *data_file() const { return data_.get(); }

 private:
  int code_;
  const KindInfo *kind_;  // nullptr for an unknown code
  std::string path_;
  int option_;
  int count_ = 0;
  std::unique_ptr<TextFile> names_;  // title file of a title/data pair
  std::unique_ptr<TextFile> data_;   // data file, or the single source file
};

// The writer of a kind that is not built yet: steps 1 to 3, then a failure.
int RunUnbuiltWriter(const KindInfo &target, int source_code, const char *source, int option);

}  // namespace vantimex
