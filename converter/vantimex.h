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

// Cell results of the data cell operation.
enum : int {
  CELL_VALUE = 1,
  CELL_MISSING = 9,
  CELL_LINE_END = 0,
  CELL_FILE_END = -1,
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

// One row of the table of file kinds (kinds.cpp).
struct KindInfo {
  int code;
  const char *keyword;   // command-line keyword, without the "-"
  const char *name;      // for messages
  bool raw_source;       // opened as raw bytes (no line-end translation)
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
