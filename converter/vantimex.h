// VANTIMEX: the statistical file converter. Run-wide state, the format
// codes, the reader interface every source kind offers and its dispatchers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "converter/textfile.h"

namespace vantimex {

// Format codes, one per file kind.
enum : int {
  FMT_BMDP = 1000,
  FMT_BMDPNS = 1001,
  FMT_VANTRIX = 1002,
  FMT_SAS = 1003,
  FMT_SPSS = 1004,
};

constexpr int MAXVAR = 1000;

// Results of the converter's routines. 1 (or a count) is success; a
// negative result is a failure whose message is already in MessageBuffer,
// and the driver treats every negative result alike.
enum : int {
  RESULT_OK = 1,
  RESULT_NOT_THIS_KIND = 0,   // the source check: not a file of that kind
  RESULT_IO_FAILED = -1,      // a failed read or write (of bytes or of a file's content);
                              // a positioning operation's own failure
  RESULT_SEEK_FAILED = -2,    // a positioning failure passed on by the caller
  RESULT_VALUE_TOO_LONG = -3, // a data value longer than 80 characters
  RESULT_READ_ERROR = -4,     // a read error inside a data value
  RESULT_FAILED = -9,         // a failure whose message the routine has just written
                              // (open errors, limits, bad input)
};

// Results of the data cell operation (besides the failures above).
enum : int {
  CELL_VALUE = 1,
  CELL_MISSING = 9,
  CELL_LINE_END = 0,    // a value that ended its line (title/data reader only)
  CELL_FILE_END = -1,   // the file ended; the text may still hold a last value
  // A missing value that ended its line (title/data reader only): like
  // CELL_LINE_END it is expected at the last column, so that a case split
  // after a missing value is a mismatch and not half of a case.
  CELL_MISSING_LINE_END = 10,
};

// The name operation's end of file.
constexpr int NAME_FILE_END = -1;

// Results of the column-format routines: SetAlphaFormat and
// SetNumericFormat give RESULT_OK or FORMAT_MIXED, FormatCell RESULT_OK or
// FORMAT_UNKNOWN; CheckRange classifies a magnitude.
enum : int {
  FORMAT_MIXED = -1,    // the column already holds values of the other kind
  FORMAT_UNKNOWN = -1,  // a format letter other than A, F and G
};
enum : int {
  RANGE_OK = 0,
  RANGE_TOO_LARGE = 1,   // read as a missing value
  RANGE_TOO_SMALL = -1,  // not zero, but too small to keep: read as 0
};

// Exit codes of the program.
enum : int {
  EXIT_CODE_DONE = 0,
  EXIT_CODE_FAILED = 1,
  EXIT_CODE_USAGE = 2,
};

// The message of the failure that ended the run. It grows as needed, so a
// message that carries a path is never cut.
extern std::string MessageBuffer;
// Sets MessageBuffer from a printf format that the program itself supplies
// (never from input); arguments are printed in the C locale.
void SetMessage(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Remembered positions in the source file (raw byte offsets).
extern int64_t VarNamePosition;
extern int64_t DataPosition;

// Line limits of BMDP portable data records, by line option.
extern const int BmdpLineLimit[3];

// The message file `_module.out`: the driver opens it; writes go to stderr
// when it could not be created (or in unit tests, where none is open).
void WriteMessageFile(const char *text);
void WriteMessageFile(const std::string &text);

// Positioning operations: 1, or -1 with the message set.
int RemVarNameLocation(TextFile *f);
int RemDataLocation(TextFile *f);
int SetBeginLocation(TextFile *f);
int SetVarNameLocation(TextFile *f);
int SetDataLocation(TextFile *f);
// Diagnostic: writes both remembered positions to the message file.
void PrintLocations();

// Opens a source file: raw for SAS transport and BMDP New System files, DOS
// text for the others. On failure -9 with the message, and nullptr.
std::unique_ptr<TextFile> OpenSourceFile(int code, const char *path, int *result);

// The reader interface of one source kind. Results as in the dispatchers.
struct ReaderOps {
  // The source check (nullptr: none, always yes): above 0 yes.
  int (*check)(const char *path);
  int (*num_var)(TextFile *f);
  int (*file_info)(TextFile *f, int count, int option);
  // label may be nullptr (the writer carries no labels).
  int (*var_name)(TextFile *f, int index, int count, std::string &name, std::string *label);
  int (*data_cell)(TextFile *f, int column, std::string &text, int option);
  // Releases what the reader kept for the run (nullptr: nothing).
  void (*release)();
};

using WriterEntry = int (*)(int source_code, const char *source, const char *target, int option);

// Makes the names of a source kept in two files (names, data) from the
// path given: RESULT_OK, or a failure with its message.
using PairNames = int (*)(const char *path, std::string &names_file, std::string &data_file);

// One row of the table of file kinds (kinds.cpp). What the writer skeleton
// does differently for a source kind is said here, not in the skeleton.
struct KindInfo {
  int code;
  const char *keyword;   // command-line keyword, without the "-"
  const char *name;      // for messages
  bool raw_source;       // opened as raw bytes (no line-end translation)
  // A source of two files: names from the first, the scan pass and the
  // cells from the second (nullptr: one file).
  PairNames pair_names;
  // The scan pass gets the line option (0 otherwise).
  bool scan_takes_option;
  // The name pass's end of file at the last index means that the last line
  // lacked its line end (success); earlier it is a case mismatch.
  bool names_may_end_unterminated;
  const ReaderOps *reader;  // nullptr: reading this kind is not built
  WriterEntry writer;       // nullptr: writing this kind is not built
};

const KindInfo *FindKind(int code);
const KindInfo *FindKindByKeyword(const char *keyword);
// Test hook: replaces the reader of a kind (nullptr restores the built-in
// one); returns the previous reader.
const ReaderOps *ReplaceReaderForTest(int code, const ReaderOps *ops);

// Dispatchers keyed by the source code; an unknown code gives 0.
int GetNumVar(int code, TextFile *f);
int GetVarName(int code, TextFile *f, int index, int count, std::string &name, std::string *label);
int GetFileInfo(int code, TextFile *f, int count, int option);
int GetDataCell(int code, TextFile *f, int column, std::string &text, int option);
// The source check of a kind; a kind without a check gives 1.
int CheckSourceFile(int code, const char *path);

// The whole run: command line, message file, dispatch; the exit code.
int RunConversion(int argc, char **argv);

}  // namespace vantimex
