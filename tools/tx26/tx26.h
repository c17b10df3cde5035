// tx26: what the commands share. The tool uses the toolkit's public C
// interface only, as any host application would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tx26wd16.h"

namespace tx26 {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the toolkit or the system refused
constexpr int kExitUsage = 2;   // the command line is wrong

// Options of TSYSINIT: the largest pool class, so that one open file holds
// as many cells as the toolkit can keep.
constexpr uint32_t kInitOptions = TX26_POOL_32000_3000;

// Parsed command line of one command: its operands and its --name VALUE
// or --name=VALUE options (a flag option has an empty value; the last of
// the same name counts).
struct Args {
  std::vector<std::string> operands;
  std::vector<std::pair<std::string, std::string>> options;

  const std::string *Find(const std::string &name) const;
  bool Has(const std::string &name) const { return Find(name) != nullptr; }
};

// What a command takes: options with a value, flag options, and how many
// operands (with the message for a wrong count).
struct CommandSyntax {
  const char *command;
  std::vector<std::string> value_options;
  std::vector<std::string> flag_options;
  size_t min_operands, max_operands;
  const char *operands_message;
};

// Splits argv after the command word. Anything starting with "-" that the
// syntax does not name is refused; "--" ends the options; "-" alone is an
// operand. Returns -1 when the command is to run, or the exit code to
// return at once: kExitOk after printing the help for --help, kExitUsage
// after a usage error.
int ParseArgs(int argc, char **argv, const CommandSyntax &syntax, Args *args);

// A format named on the command line: a toolkit format (its registered
// spelling), a statistics data set's kind, or an alias (tsv = TAB, xls =
// XLS4 for writing and any Excel version for reading, dbf = DBF3PLUS,
// lotus = WK1, slk and sylk = SYLK). A real format name always wins.
struct FormatChoice {
  std::string name;  // "" when the option is not given
  int dataset = 0;   // the converter's code of a data set kind
  bool any_excel = false;  // "xls" for reading: the file's own Excel version
};
// The format named by an option. Returns -1, or kExitUsage after reporting
// an unknown name (or, for writing, one that cannot be written).
int NamedFormat(const Args &args, const char *option, const char *command, bool writing, FormatChoice *format);
// The aliases, as "tsv=TAB xls=XLS4 ..." for the listing.
std::string AliasList();
// A format that is read and never written: XLS5NonOle, the plain Excel 5.0
// stream, whose export writes nothing (an empty file, with no error to
// tell); XLS5 writes that stream.
bool IsReadOnlyFormat(const std::string &format);

// Format families: see codepage.h.

// Prints "tx26: WHAT: <text of the toolkit's error code> (error N)" on
// stderr. When no code is set, fallback_code is reported in its place.
void ReportToolkitError(const std::string &what, int16_t fallback_code = 0);
// The same for a given code.
void ReportErrorCode(const std::string &what, int16_t code);
// The toolkit's text of a code.
std::string ErrorText(int16_t code);
// The calling thread's toolkit error code.
int16_t ErrorCode();

// Prints "tx26: MESSAGE" on stderr.
void Fail(const std::string &message);
// Opens /dev/null on any of descriptors 0-2 that is closed, so that no file
// opened later takes its number (a copy meant for standard output would go
// into it); remembers whether standard output was closed.
void GuardStandardDescriptors();
// True when the output to standard output cannot go anywhere (it was closed
// at start); Fail()s with the reason.
bool StdoutClosed();
// Prints "tx26: MESSAGE" and the command's short usage; returns kExitUsage.
int UsageError(const char *command, const std::string &message);

// The format that a file name's extension implies ("" when none does).
std::string FormatForExtension(const std::string &path);
// The extensions that imply a format, joined with blanks (".csv").
std::string ExtensionsOfFormat(const std::string &format);
// Guesses the format of an existing file; "" when the toolkit cannot tell
// (its error code then says why, or is 0).
std::string GuessFormat(const std::string &path);
// The extension of a path, with its dot ("" when none).
std::string ExtensionOf(const std::string &path);
// The extension a batch conversion gives its outputs in a format.
std::string OutputExtension(const std::string &format);

// Checks that a file exists and is readable; reports and returns false.
// A pipe or device is not opened (a writer waiting at a pipe would take
// the open for the reader and be cut off by its close).
bool CheckReadable(const std::string &path);

class Progress;
// Reads path as format with the no-store flag: each cell the import
// delivers goes to callback (event TXE_STORE, the cell in the cursor) and
// is not kept. The error code is cleared first. Returns the open context
// (active size and column attributes still to be read), or null when the
// import failed (the error code tells). The progress bar is erased after.
// extra_flags are added to the open flags (TXF_ANYSIZE: rows of any count).
FILECTX *StreamImport(const std::string &path, const std::string &format, TFILECALLBACK callback,
                      Progress *progress, uint32_t extra_flags = 0);

// Each command: argc/argv start after the command word.
int CmdFormats(int argc, char **argv);
int CmdGuess(int argc, char **argv);
int CmdDump(int argc, char **argv);
int CmdConvert(int argc, char **argv);
void PrintCommandUsage(const char *command, bool full);

}  // namespace tx26
