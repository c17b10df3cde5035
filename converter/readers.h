// The converter's readers for other programs: tell a statistics file's
// kind and read its data set (names, labels, column formats, then the
// values case by case) through the same reader operations that the
// writers use. The readers keep run-wide state (the column tables, the
// remembered positions, MessageBuffer), so one data set is read at a time,
// from one thread at a time; the program's own command line, message file
// and exit codes are not involved.
#pragma once

#include <memory>
#include <string>

#include "converter/vantimex.h"

namespace vantimex {

// The kind of a statistics file: the format code of the first kind whose
// reader takes it, or 0. The kinds with a mark of their own (SAS transport,
// SPSS portable, BMDP New System) are asked first; a BMDP portable file,
// whose check looks at its first line only, must also give its variable
// count, its format statement and its names. A title/data pair is named by
// its title file: a path ending in ".ti" whose ".da" file exists and whose
// title file names at least one variable.
int DetectDataSetKind(const char *path);
// True when reading this kind is built.
bool CanReadKind(int code);
// The data file of a title file path ("x.ti" -> "x.da", "X.TI" -> "X.DA");
// "" when the path does not end in ".ti".
std::string DataFileOfTitle(const std::string &title_path);

// One value of a case, as the reader gives it.
struct DataSetValue {
  bool missing = false;
  std::string text;  // the reader's text (numbers as their column format prints them)
};

class DataSetReader {
 public:
  DataSetReader() = default;
  ~DataSetReader();  // releases what the kind's reader kept
  DataSetReader(const DataSetReader &) = delete;
  DataSetReader &operator=(const DataSetReader &) = delete;

  // Opens the source (a title/data pair by its ".ti" path), counts its
  // variables, runs the scan pass and reads every name and label.
  // RESULT_OK, or a negative result with the reason in Message().
  int Open(int code, const std::string &path);
  int count() const { return count_; }
  const std::string &name(int column) const;
  const std::string &label(int column) const;
  // The column's format from the scan pass ("F8.2", "G14.6", "A8").
  std::string format(int column) const;
  bool is_text(int column) const { return format(column)[0] == 'A'; }
  int width(int column) const;
  int decimals(int column) const;

  // Goes back to the first case (the names stay as read).
  int Rewind();
  // The next case into values (count() entries): 1 for a case, 0 at the
  // end of the data, a negative result on a failure (Message() says why:
  // also a case with too few or too many values).
  int NextCase(DataSetValue *values);

  // The message of the last failure.
  static const std::string &Message() { return MessageBuffer; }

 private:
  int code_ = 0;
  int count_ = 0;
  bool ended_ = false;
  std::unique_ptr<TextFile> names_, data_;
  std::unique_ptr<std::string[]> names_list_, labels_;
};

}  // namespace vantimex
