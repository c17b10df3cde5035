// tx26: the toolkit's command-line front end: list formats, guess a file's
// format, dump a file's cells, convert a file from one format to another.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/tx26/tempdir.h"
#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {

struct CommandHelp {
  const char *name;
  const char *synopsis;
  const char *details;
};

const CommandHelp kHelp[] = {
    {"formats", "tx26 formats",
     "Lists the formats the toolkit knows: name, description, and the file-name\n"
     "extensions that make convert write that format.\n"},
    {"guess", "tx26 guess FILE...",
     "Prints each file's name and the format the toolkit takes it for, one line\n"
     "each (FILE<TAB>FORMAT). Exit status 1 when any file could not be told.\n"},
    {"dump", "tx26 dump FILE [--format NAME] [--as tsv|json] [--display]",
     "Prints every cell stored by the import, in file order, one per line.\n"
     "  --format NAME  read FILE as this format (default: guessed)\n"
     "  --as tsv       ROW<TAB>COL<TAB>TYPE<TAB>VALUE (default); texts escape\n"
     "                 backslash, TAB, LF, CR as \\\\ \\t \\n \\r, other control\n"
     "                 bytes as \\xNN\n"
     "  --as json      one object with the cells (row, col, type, width, decimals,\n"
     "                 flags, value), then the active size, print header and\n"
     "                 footer, and the column attributes\n"
     "  --display      the value is the cell's text form, as the toolkit shows it\n"
     "                 (dates as mm/dd/yyyy, currency, percent, ...)\n"
     "Cells are streamed, not kept, so a file of any size can be dumped.\n"},
    {"convert", "tx26 convert IN OUT [--from NAME] [--to NAME]",
     "Reads IN and writes its cells, column attributes, print header and footer\n"
     "to OUT.\n"
     "  --from NAME    read IN as this format (default: guessed)\n"
     "  --to NAME      write this format (default: from OUT's extension; see\n"
     "                 tx26 formats). .txt, like .tsv and .tab, writes TAB, which\n"
     "                 writes texts as they stand; TXT would enclose any quote.\n"
     "OUT is written under a temporary name beside it and renamed when complete,\n"
     "so it is never left half-written. OUT - writes to standard output, IN -\n"
     "reads standard input. Into separated text (CSV, TAB, ...) the cells are\n"
     "streamed, so a file of any length converts in flat memory; other formats,\n"
     "and sources whose cells are not stored row by row, go through the\n"
     "toolkit's grid (at most 262,144 rows and about two million cells).\n"
     "Temporary files (the grid's pool file, a copy of standard input) go to a\n"
     "directory of the tool's own in TEMP (else TMP, TMPDIR, /tmp), removed on\n"
     "every exit and on SIGINT, SIGTERM and SIGHUP.\n"},
    {"version", "tx26 version", "Prints the toolkit's version.\n"},
};

void PrintOverview(FILE *to) {
  std::fprintf(to, "usage: tx26 COMMAND [ARGS]\n\ncommands:\n");
  for (const CommandHelp &h : kHelp) std::fprintf(to, "  %s\n", h.synopsis);
  std::fprintf(to, "\nRun 'tx26 COMMAND --help' for a command's options.\n"
                   "Exit status: 0 done, 1 failed (the reason on stderr), 2 wrong usage.\n");
}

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

int main(int argc, char **argv) {
  using namespace tx26;
  GuardStandardDescriptors();
  if (argc < 2) {
    PrintOverview(stderr);
    return kExitUsage;
  }
  const char *command = argv[1];
  if (!std::strcmp(command, "--help") || !std::strcmp(command, "-h") || !std::strcmp(command, "help")) {
    if (argc > 2) {
      PrintCommandUsage(argv[2], true);
      return kExitOk;
    }
    PrintOverview(stdout);
    return kExitOk;
  }
  if (!std::strcmp(command, "--version")) command = "version";

  struct {
    const char *name;
    int (*run)(int, char **);
  } const commands[] = {
      {"formats", CmdFormats}, {"guess", CmdGuess}, {"dump", CmdDump},
      {"convert", CmdConvert}, {"version", CmdVersion},
  };
  for (const auto &c : commands) {
    if (std::strcmp(c.name, command) != 0) continue;
    if (!std::strcmp(command, "version")) return c.run(argc - 2, argv + 2);
    // The toolkit's temporary files go to a directory of the tool's own,
    // which goes again on every way out (and on the signals that end it).
    // Only convert makes temporary files; the other commands run without
    // one when it cannot be made.
    const bool needs_temp = !std::strcmp(command, "convert");
    if (!MakePrivateTempDir(needs_temp) && needs_temp) return kExitFailed;
    std::atexit(RemovePrivateTempDir);
    if (!TSYSINIT(kInitOptions)) {
      Fail("the toolkit could not start");
      return kExitFailed;
    }
    const int rc = c.run(argc - 2, argv + 2);
    TSYSEXIT(0);
    RemovePrivateTempDir();
    return rc;
  }
  Fail(std::string("unknown command '") + command + "'");
  PrintOverview(stderr);
  return kExitUsage;
}
