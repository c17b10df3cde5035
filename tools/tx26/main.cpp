// tx26: the toolkit's command-line front end: list formats, guess a file's
// format, dump a file's cells, convert a file from one format to another.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/tx26/tempdir.h"
#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {

// The synopsis is printed both after "usage: " and in the overview; a second line in it brings its
// own indentation, seven blanks to line up with the first. The details must end in a newline, as
// nothing is added after them.
struct CommandHelp {
  const char *name;
  const char *synopsis;
  const char *details;
};

// The overview lists the commands in this order. The names must be spelled as in the commands
// table in main: a command missing here still runs, but asking for its help gives the general
// overview instead.
const CommandHelp kHelp[] = {
    {"formats", "tx26 formats",
     "Lists the formats tx26 knows in columns: name, whether it is read and\n"
     "written, the separator and how numbers are read (separated text), the\n"
     "file-name extensions that make convert write it, and a description;\n"
     "then the aliases (tsv, xls, dbf, lotus, slk, sylk).\n"},
    {"guess", "tx26 guess FILE...",
     "Prints each file's name and the format tx26 takes it for, one line each\n"
     "(FILE<TAB>FORMAT): statistics files (SPSS portable, SAS transport, BMDP\n"
     "portable and New System, a title/data pair named by its .ti file) first,\n"
     "then the toolkit's formats; when no content fits, the file's extension\n"
     "(said on stderr). A leading UTF-8 byte-order mark is read past; - reads\n"
     "standard input. Exit status 1 when any file could not be told.\n"},
    {"dump", "tx26 dump FILE [--format NAME] [--as tsv|json] [--display] [--encoding NAME]",
     "Prints every cell stored by the import, in file order, one per line.\n"
     "  --format NAME    read FILE as this format (default: as tx26 guess tells,\n"
     "                   a .csv file as QSV, a .tsv .tab .txt file as TXT)\n"
     "  --as tsv         ROW<TAB>COL<TAB>TYPE<TAB>VALUE (default); texts escape\n"
     "                   backslash, TAB, LF, CR as \\\\ \\t \\n \\r, other control\n"
     "                   bytes as \\xNN\n"
     "  --as json        one object with the cells (row, col, type, width, decimals,\n"
     "                   flags, value), then the active size, print header and\n"
     "                   footer, and the column attributes (with each variable's\n"
     "                   label for a statistics file)\n"
     "  --display        the value is the cell's text form, as the toolkit shows it\n"
     "                   (dates as mm/dd/yyyy, currency, percent, ...)\n"
     "  --encoding NAME  the code page of FILE's texts: cp437, cp850, cp1252,\n"
     "                   latin1, mac-roman, utf-8 (default: the file's mark: a\n"
     "                   dBASE language byte, an Excel CODEPAGE record, a UTF-8\n"
     "                   byte-order mark; else cp1252 for Excel, dBASE, SYLK and\n"
     "                   statistics files, cp437 for Lotus and DIF, utf-8 for\n"
     "                   separated text). Texts are shown in UTF-8.\n"
     "Cells are streamed, not kept, so a file of any size can be dumped. A\n"
     "statistics file gives its names in row 0 and a case a row. FILE - reads\n"
     "standard input; a pipe or device is read as it comes when --format names\n"
     "its format, else copied to a temporary file first to be guessed.\n"},
    {"convert", "tx26 convert IN OUT [--from NAME] [--to NAME] [--encoding NAME] [--display]\n"
                "       tx26 convert --to NAME --out-dir DIR FILE...",
     "Reads IN and writes its cells, column attributes, print header and footer\n"
     "to OUT.\n"
     "  --from NAME      read IN as this format (default: as tx26 guess tells, a\n"
     "                   .csv file as QSV: numbers in unquoted fields, so \"007\"\n"
     "                   stays a text and 007 becomes 7; a .tsv .tab .txt file as\n"
     "                   TXT; --from CSV or TAB reads every field as a text)\n"
     "  --to NAME        write this format (default: from OUT's extension; see\n"
     "                   tx26 formats). .txt, like .tsv and .tab, writes TAB, which\n"
     "                   writes texts as they stand; TXT would enclose any quote.\n"
     "  --encoding NAME  the code page of IN's texts (see tx26 dump --help). They\n"
     "                   are written in OUT's: utf-8 for separated text, cp437 for\n"
     "                   Lotus and DIF, cp1252 for Excel, dBASE and SYLK; what that\n"
     "                   cannot hold becomes '?', a text past 511 bytes is cut at a\n"
     "                   character boundary (each counted in a warning)\n"
     "  --display        numbers into separated text as their formats show them;\n"
     "                   by default a plain number goes in the shortest form that\n"
     "                   reads back as the same value (dates, times, percent and\n"
     "                   currency keep their text forms)\n"
     "  --out-dir DIR    the batch form: each FILE into DIR under its own name with\n"
     "                   the extension of the --to format\n"
     "OUT is written under a temporary name beside it and renamed when complete,\n"
     "so it is never left half-written; an OUT that is IN itself (the same file)\n"
     "is refused. OUT - writes to standard output, IN - reads standard input.\n"
     "A statistics file (SPSS portable, SAS transport, BMDP, title/data pair)\n"
     "is read as a sheet: the names in row 0, a case a row; one wider than 256\n"
     "variables is refused, and so is one of more than 262,143 cases except into\n"
     "separated text. Into separated text (CSV, TAB, ...) the cells are streamed,\n"
     "so a file of any length converts in flat memory; other formats, and\n"
     "sources whose cells are not stored row by row, go through the toolkit's\n"
     "grid (at most 262,144 rows and about two million cells).\n"
     "Temporary files (the grid's pool file, a copy of standard input) go to a\n"
     "directory of the tool's own in TEMP (else TMP, TMPDIR, /tmp), removed on\n"
     "every exit and on SIGINT, SIGTERM and SIGHUP.\n"},
    {"version", "tx26 version", "Prints the toolkit's version.\n"},
};

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// wrong, so that a pipe reading the output never receives an error's usage text.
void PrintOverview(FILE *to) {
  std::fprintf(to, "usage: tx26 COMMAND [ARGS]\n\ncommands:\n");
  for (const CommandHelp &h : kHelp) std::fprintf(to, "  %s\n", h.synopsis);
  std::fprintf(to, "\nRun 'tx26 COMMAND --help' for a command's options.\n"
                   "Exit status: 0 done, 1 failed (the reason on stderr), 2 wrong usage.\n");
}

// main runs this without TSYSINIT and without a temporary directory, so nothing may be added here
// that needs either.
int CmdVersion(int argc, char **argv) {
  Args args;
  if (int rc = ParseArgs(argc, argv, {"version", {}, {}, 0, 0, "version takes no operands"}, &args); rc >= 0)
    return rc;
  int16_t major = 0, minor = 0;
  TSYSGETVERSION(&major, &minor);
  std::printf("tx26 %d.%d\n", major, minor);
  return kExitOk;
}

}  // namespace

// With full set, the synopsis and the details go to stdout; without it the synopsis alone goes to
// stderr. A name that is not in kHelp falls through to the overview on the same stream.
void PrintCommandUsage(const char *command, bool full) {
  for (const CommandHelp &h : kHelp) {
    if (std::strcmp(h.name, command) != 0) continue;
    FILE *to = full ? stdout : stderr;
    std::fprintf(to, "usage: %s\n", h.synopsis);
    if (full) std::fprintf(to, "\n%s", h.details);
    return;
  }
  PrintOverview(full ? stdout : stderr);
}

}  // namespace tx26

// Settles help and version first, then looks the command up in a table and runs it between the
// toolkit's start and its end. The command's result becomes the exit status; an unknown or absent
// command gives kExitUsage.
int main(int argc, char **argv) {
  using namespace tx26;
  // Comes before anything is printed or opened, so that all later code, including the output files
  // of convert, runs with the standard descriptors already seen to.
  GuardStandardDescriptors();
  if (argc < 2) {
    PrintOverview(stderr);
    return kExitUsage;
  }
  const char *command = argv[1];
  if (!std::strcmp(command, "--help") || !std::strcmp(command, "-h") || !std::strcmp(command, "help")) {
    // "tx26 help dump" and "tx26 --help dump" both print the help of dump. An unknown name there
    // prints the overview and still counts as done, with exit status 0.
    if (argc > 2) {
      PrintCommandUsage(argv[2], true);
      return kExitOk;
    }
    PrintOverview(stdout);
    return kExitOk;
  }
  // Rewritten to the command's plain name, so the table lookup and the version test below need to
  // know one spelling only.
  if (!std::strcmp(command, "--version")) command = "version";

  // Each function gets just the arguments after the command: for "tx26 dump a.csv --display", argc
  // is 2 and argv[0] is "a.csv", not a program name. A new command needs an entry both here and in
  // kHelp.
  struct {
    const char *name;
    int (*run)(int, char **);
  } const commands[] = {
      {"formats", CmdFormats}, {"guess", CmdGuess}, {"dump", CmdDump},
      {"convert", CmdConvert}, {"version", CmdVersion},
  };
  for (const auto &c : commands) {
    if (std::strcmp(c.name, command) != 0) continue;
    // Returns before any setup, so the version can be printed even where the toolkit cannot start
    // or no temporary directory can be made.
    if (!std::strcmp(command, "version")) return c.run(argc - 2, argv + 2);
    // The toolkit's temporary files go to a directory of the tool's own,
    // which goes again on every way out (and on the signals that end it).
    // Only convert makes temporary files; the other commands run without
    // one when it cannot be made.
    const bool needs_temp = !std::strcmp(command, "convert");
    // The flag tells MakePrivateTempDir whether the directory is required; a failure ends the run
    // for convert alone.
    if (!MakePrivateTempDir(needs_temp) && needs_temp) return kExitFailed;
    // Registered before TSYSINIT, so the directory is also removed when the toolkit fails to start
    // or something calls exit. On the normal way out it is removed explicitly below as well, so
    // RemovePrivateTempDir has to bear a second call.
    std::atexit(RemovePrivateTempDir);
    if (!TSYSINIT(kInitOptions)) {
      Fail("the toolkit could not start");
      return kExitFailed;
    }
    // The result is held while the cleanup runs, and neither cleanup step changes it.
    const int rc = c.run(argc - 2, argv + 2);
    // The toolkit is ended first, while the directory that holds its temporary files still exists;
    // the removal follows.
    TSYSEXIT(0);
    RemovePrivateTempDir();
    return rc;
  }
  // Reached when no table entry matched, before the toolkit was started or a directory made, so
  // there is nothing to undo.
  Fail(std::string("unknown command '") + command + "'");
  PrintOverview(stderr);
  return kExitUsage;
}
