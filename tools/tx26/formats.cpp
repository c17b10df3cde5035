// tx26 formats, tx26 guess.
#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "tools/tx26/codepage.h"
#include "tools/tx26/dataset.h"
#include "tools/tx26/source.h"
#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {

// What a separated-text format does with its fields; the other formats
// keep typed cells and have no separator.
struct TextRow {
  // The format name is matched without regard to case; separator and numbers are printed as they
  // stand, so each must fit its column in PrintRow.
  const char *format, *separator, *numbers;
};
// A format left out of this table is listed with "-" as its separator and "typed" numbers.
const TextRow kTextRows[] = {
    {"TAB", "TAB", "texts"},        {"TXT", "TAB", "recognised"},   {"CSV", "comma", "texts"},
    {"QSV", "comma", "unquoted"},   {"ISV", "comma", "recognised"}, {"SSV", "blanks", "texts"},
    {"SIV", "blank", "recognised"}, {"ETV", "TAB", "recognised"},
};

// Answers 0 to every event without looking at it: Probe needs no cells, just the error code that
// the open leaves behind.
int16_t ProbeCallback(int16_t, intptr_t) { return 0; }

// Whether the format's filter is built for reading and for writing: a
// filter that is not answers an import or export with error 124. An empty
// read of /dev/null and an empty write to it tell.
void Probe(const char *format, bool *read, bool *write) {
  // The verdict comes from the error code and not from whether the open succeeded: an empty file
  // may be refused for other reasons, and such a filter still counts as built. The code is cleared
  // first, or an earlier 124 would be taken for this format's answer.
  FILECTX *ctx = nullptr;
  TSYSCLEARERRORCODE();
  if (TFILEOPENREADEX(&ctx, "/dev/null", format, TXF_NOSTORE, ProbeCallback)) TFILECLOSE(ctx);
  *read = ErrorCode() != TX26_ERR_FILTER;
  TSYSCLEARERRORCODE();
  // The close took the pointer by value, so after a successful read it still holds the closed
  // context; it is reset before the second open.
  ctx = nullptr;
  if (TFILEOPENWRITEEX(&ctx, "/dev/null", format, TXF_NOSTORE, ProbeCallback)) TFILECLOSE(ctx);
  *write = ErrorCode() != TX26_ERR_FILTER;
  // Leaves no error from probing behind for a later ErrorCode to pick up.
  TSYSCLEARERRORCODE();
}

// The widths here must match those of the heading line in CmdFormats, or the columns drift apart.
void PrintRow(const char *name, bool read, bool write, const char *separator, const char *numbers,
              const std::string &extensions, const char *description) {
  std::printf("%-11s %-4s %-5s %-9s %-10s %-15s %s\n", name, read ? "yes" : "no", write ? "yes" : "no", separator,
              numbers, extensions.c_str(), description);
}

}  // namespace

int CmdFormats(int argc, char **argv) {
  Args args;
  // ParseArgs gives a negative value to go on; zero or more is the exit code to end with.
  if (int rc = ParseArgs(argc, argv, {"formats", {}, {}, 0, 0, "formats takes no operands"}, &args); rc >= 0)
    return rc;
  int16_t count = 0;
  TSYSGETNUMFORMATS(&count);
  if (count == 0) {
    Fail("the toolkit has no formats registered");
    return kExitFailed;
  }
  std::printf("%-11s %-4s %-5s %-9s %-10s %-15s %s\n", "NAME", "READ", "WRITE", "SEPARATOR", "NUMBERS", "EXTENSIONS",
              "DESCRIPTION");
  for (int16_t i = 0; i < count; ++i) {
    char name[32], description[64];
    // The order matters: the second call looks up the name that the first has just filled in.
    if (!TSYSGETFORMATNAME(i, name, sizeof name) || !TSYSGETFORMATINFO(name, description, sizeof description)) {
      ReportToolkitError("the formats could not be listed");
      return kExitFailed;
    }
    const char *separator = "-", *numbers = "typed";
    for (const TextRow &row : kTextRows)
      if (strcasecmp(row.format, name) == 0) separator = row.separator, numbers = row.numbers;
    bool read = false, write = false;
    Probe(name, &read, &write);
    // A filter that can write is still shown as "no" when IsReadOnlyFormat names it.
    write = write && !IsReadOnlyFormat(name);
    const std::string extensions = ExtensionsOfFormat(name);
    PrintRow(name, read, write, separator, numbers, extensions.empty() ? "-" : extensions, description);
  }
  // These kinds have their own readers, so they are not probed, and their WRITE column is always
  // "no".
  for (const DataSetKind &kind : DataSetKinds())
    PrintRow(kind.name, DataSetReadable(kind.code), false, "-", "typed", "-", kind.description);
  std::printf(
      "\n"
      "NUMBERS: how a format reads numbers: typed cells; recognised in text fields; only in\n"
      "unquoted fields; or kept as texts. EXTENSIONS: what convert writes the format for.\n"
      "Aliases (a real format name wins): %s\n"
      "  (xls reads any Excel version and writes XLS4).\n"
      "Reading: the content tells the format, else the extension; a CSV file named .csv is\n"
      "read as QSV, a TAB file named .tsv, .tab or .txt as TXT (--from CSV or TAB: texts).\n"
      "Statistics files (SPSS ... VANT, the last named by its .ti file) read as a sheet: the\n"
      "names in row 0, a case a row. Texts: --encoding %s.\n",
      AliasList().c_str(), EncodingNames());
  return kExitOk;
}

int CmdGuess(int argc, char **argv) {
  Args args;
  if (int rc = ParseArgs(argc, argv, {"guess", {}, {}, 1, SIZE_MAX, "name at least one file"}, &args); rc >= 0)
    return rc;
  int rc = kExitOk;
  SourceRules rules;
  rules.command = "guess";
  rules.typed = false;
  rules.guess_only = true;
  for (const std::string &operand : args.operands) {
    Source src;
    // A file that cannot be told does not stop the loop: with three operands and the second
    // failing, the first and third are still printed and the exit code is kExitFailed.
    if (ResolveSource(args, rules, operand, &src) >= 0) {
      rc = kExitFailed;
      continue;
    }
    std::printf("%s\t%s\n", operand.c_str(), src.format.c_str());
    // The path is then a temporary copy of the input, which nothing needs once the format is
    // printed.
    if (src.copied) unlink(src.path.c_str());
  }
  return rc;
}

}  // namespace tx26
