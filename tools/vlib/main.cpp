// vlib: browse the catalog of the expression language's functions.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "vlibapi.h"

namespace {

// These values are the process exit status and are repeated in words at the end of kUsage, so the
// two must change together. Status 1 also covers a failed write to stdout, which main detects.
constexpr int kExitOk = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;
constexpr int kWidth = 78;

const char kUsage[] =
    "usage: vlib COMMAND [ARGUMENTS]\n"
    "\n"
    "Browse the catalog of the expression language's functions.\n"
    "\n"
    "commands:\n"
    "  groups              list the groups with their function indexes\n"
    "  list [GROUP]        list the functions with the argument counts they take,\n"
    "                      of one group when GROUP (a number or a name) is given\n"
    "  show FUNC [COUNT]   show the forms of a function (by name, case-sensitive,\n"
    "                      or by index): syntax, template and description, of the\n"
    "                      form with COUNT arguments when given\n"
    "  search TEXT         list the functions whose name or description contains\n"
    "                      TEXT, ignoring the case of letters\n"
    "  keys                list the key terms\n"
    "  version             show the catalog's version\n"
    "  -h, --help          show this help\n"
    "\n"
    "exit status: 0 done, 1 nothing found, 2 usage error\n";

// Returns the status as well as printing, so a command can end with "return Usage(...)". The
// message goes to stderr, which keeps stdout clean for piping.
int Usage(const std::string &message) {
  std::fprintf(stderr, "vlib: %s\nTry 'vlib --help' for more information.\n", message.c_str());
  return kExitUsage;
}

int NotFound(const std::string &message) {
  std::fprintf(stderr, "vlib: %s\n", message.c_str());
  return kExitNotFound;
}

// A whole decimal number within [lo, hi], or -1.
int ParseNumber(const char *s, int lo, int hi) {
  // strtol would skip leading blanks and take a sign, so the first character must be a digit. This
  // turns away "", " 5", "+5" and "-1", while "007" still passes as 7.
  if (*s < '0' || *s > '9') return -1;
  // strtol sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(s, &end, 10);
  // The check on end rejects trailing text such as "12x". Since -1 reports failure, lo must not be
  // negative.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return -1;
  return static_cast<int>(v);
}

std::string Name(int16_t index) {
  char text[VLIB_NAME_SIZE];
  VLIBNAME(index, text);
  return text;
}

std::string GroupName(int16_t group) {
  char text[VLIB_GROUP_SIZE];
  VLIBGROUPNAME(group, text);
  return text;
}

int16_t GroupOf(int16_t index) {
  int16_t group = 0;
  VLIBGROUP(index, &group);
  return group;
}

std::vector<int16_t> Variants(int16_t index) {
  int16_t list[VLIB_VARIANT_SLOTS];
  int16_t count = 0;
  VLIBVARIANTS(index, &count, list);
  return std::vector<int16_t>(list, list + count);
}

// The argument counts as the catalog writes them: runs of three or more as
// "3-12", the rest separated by ",".
std::string CountList(const std::vector<int16_t> &counts) {
  // Counts must be in ascending order for runs to be found. For 1, 2, 4, 5, 6 the result is
  // "1,2,4-6"; an empty list gives an empty string.
  std::string out;
  for (std::size_t i = 0; i < counts.size();) {
    std::size_t j = i;
    while (j + 1 < counts.size() && counts[j + 1] == counts[j] + 1) ++j;
    if (!out.empty()) out += ',';
    // A difference of 2 means three numbers in the run. A pair fails this test, so its first
    // number is written alone and the next pass starts at the second.
    if (j - i >= 2) {
      out += std::to_string(counts[i]) + "-" + std::to_string(counts[j]);
      i = j + 1;
    } else {
      out += std::to_string(counts[i]);
      ++i;
    }
  }
  return out;
}

// Text filled into lines of at most kWidth columns, each indented.
void PrintWrapped(const std::string &text, int indent) {
  // The indent counts towards kWidth: with an indent of 2, a line has room for 76 characters of
  // text.
  const std::string pad(indent, ' ');
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    const std::size_t end = text.find(' ', at);
    const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end;
    // Trailing blanks leave an empty word here; without this test they would add a stray space to
    // the line.
    if (word.empty()) continue;
    // The 1 is the space before the word. With indent 2 and 70 characters in the line, a word of 5
    // just fits at 78, and one of 6 starts a new line. A word too long for any line is printed
    // whole on its own.
    if (!line.empty() && indent + line.size() + 1 + word.size() > kWidth) {
      std::printf("%s%s\n", pad.c_str(), line.c_str());
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // The loop prints a line when the next word overflows it, so the last one is still pending here.
  // Empty text prints nothing.
  if (!line.empty()) std::printf("%s%s\n", pad.c_str(), line.c_str());
}

void PrintFunctionLine(int16_t index) {
  std::printf("  %3d  %-10s (%s)\n", index, Name(index).c_str(), CountList(Variants(index)).c_str());
}

int CmdGroups() {
  for (int16_t g = 0; g < VLIB_GROUP_COUNT; ++g) {
    int first = -1, last = -1;
    for (int16_t i = 0; i < VLIB_FUNCTION_COUNT; ++i) {
      if (GroupOf(i) != g) continue;
      if (first < 0) first = i;
      last = i;
    }
    // The count is taken from the span, so it relies on a group's indexes being contiguous: 10 to
    // 14 gives 5.
    std::printf("%2d  %-14s %3d functions, indexes %d-%d\n", g, GroupName(g).c_str(), last - first + 1, first,
                last);
  }
  return kExitOk;
}

// A group by number or by name, ignoring case; -1 when none.
int FindGroup(const char *arg) {
  // A number is tried first. One outside the range falls through and is compared with the names
  // like other text.
  if (const int n = ParseNumber(arg, 0, VLIB_GROUP_COUNT - 1); n >= 0) return n;
  for (int16_t g = 0; g < VLIB_GROUP_COUNT; ++g) {
    const std::string name = GroupName(g);
    // The lengths must be equal because strncasecmp stops after name.size() characters and would
    // otherwise accept an argument that merely begins with a group name.
    if (name.size() == std::strlen(arg) && strncasecmp(name.c_str(), arg, name.size()) == 0) return g;
  }
  return -1;
}

int CmdList(const char *groupArg) {
  // -1 stands for no filter, which is why a failed FindGroup has to return before the loop.
  int only = -1;
  if (groupArg != nullptr && (only = FindGroup(groupArg)) < 0)
    return Usage("no group '" + std::string(groupArg) + "' (see 'vlib groups')");
  int16_t shown = -1;
  for (int16_t i = 0; i < VLIB_FUNCTION_COUNT; ++i) {
    const int16_t g = GroupOf(i);
    if (only >= 0 && g != only) continue;
    // A heading is printed whenever the group changes from the previous function, so a group whose
    // indexes were not adjacent would get its heading more than once.
    if (g != shown) {
      std::printf("%s%d %s\n", shown < 0 ? "" : "\n", g, GroupName(g).c_str());
      shown = g;
    }
    PrintFunctionLine(i);
  }
  return kExitOk;
}

// The results of the three calls are not checked, so args must be a count the function really has;
// CmdShow passes values taken from Variants.
void ShowForm(int16_t index, int16_t args) {
  char syntax[VLIB_SYNTAX_SIZE], templ[VLIB_SYNTAX_SIZE], text[VLIB_TEXT_SIZE];
  VLIBSYNTAX(index, args, syntax);
  VLIBTEMPLATE(index, args, templ);
  VLIBLONG(index, args, text);
  std::printf("\n%s    template: %s\n", syntax, templ);
  PrintWrapped(text, 2);
}

int CmdShow(const char *func, const char *countArg) {
  int16_t index = -1;
  if (const int n = ParseNumber(func, 0, VLIB_FUNCTION_COUNT - 1); n >= 0) {
    index = static_cast<int16_t>(n);
  } else if (VLIBFUNCTIONINDEX(func, &index) != VLIB_OK) {
    // The lookup failed, so gather the names that differ from the argument in case alone and offer
    // them in place of the search hint.
    std::string similar;
    for (int16_t i = 0; i < VLIB_FUNCTION_COUNT; ++i) {
      const std::string name = Name(i);
      if (name.size() == std::strlen(func) && strncasecmp(name.c_str(), func, name.size()) == 0)
        similar += (similar.empty() ? "" : ", ") + name;
    }
    std::string message = "no function named '" + std::string(func) + "'";
    message += similar.empty() ? " (try 'vlib search " + std::string(func) + "')"
                               : " (names are case-sensitive: " + similar + ")";
    return NotFound(message);
  }
  const std::vector<int16_t> counts = Variants(index);
  // -1 means that every form is shown.
  int args = -1;
  if (countArg != nullptr) {
    if ((args = ParseNumber(countArg, 0, VLIB_MAX_ARGS)) < 0)
      return Usage("argument count '" + std::string(countArg) + "' is not a number from 0 to 12");
    char syntax[VLIB_SYNTAX_SIZE];
    // The call serves as a probe for the form and its text is dropped. A count in range without a
    // form is "not found" (1), whereas a malformed one is a usage error (2).
    if (VLIBSYNTAX(index, static_cast<int16_t>(args), syntax) != VLIB_OK)
      return NotFound(Name(index) + " has no form with " + countArg + " arguments (it takes " + CountList(counts) + ")");
  }
  const int16_t g = GroupOf(index);
  std::printf("%s: function %d, group %d (%s)\n", Name(index).c_str(), index, g, GroupName(g).c_str());
  for (int16_t n : counts) {
    if (args < 0 || n == args) ShowForm(index, n);
  }
  return kExitOk;
}

int CmdSearch(const char *text) {
  // One slot per function, so a search that matches the whole catalog still fits.
  int16_t list[VLIB_FUNCTION_COUNT];
  int16_t count = 0;
  VLIBSEARCH(text, &count, list);
  if (count == 0) return NotFound("nothing matches '" + std::string(text) + "'");
  for (int16_t k = 0; k < count; ++k) PrintFunctionLine(list[k]);
  return kExitOk;
}

int CmdKeys() {
  int16_t count = 0;
  // The table and its strings belong to the catalog; they are read here and not freed.
  const char *const *table = nullptr;
  VLIBKEYLIST(&count, &table);
  for (int16_t k = 0; k < count; ++k) std::printf("%s\n", table[k]);
  return kExitOk;
}

int CmdVersion() {
  char text[VLIB_VERSION_SIZE];
  VLIBGETVERSION(text);
  std::printf("%s\n", text);
  return kExitOk;
}

// Commands return their status instead of exiting, so that main can still check the output
// afterwards.
int Run(int argc, char **argv) {
  if (argc < 2) return Usage("no command given");
  const std::string cmd = argv[1];
  const int extra = argc - 2;
  auto arity = [&](int lo, int hi) { return extra >= lo && extra <= hi; };
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (cmd == "groups" && arity(0, 0)) return CmdGroups();
  if (cmd == "list" && arity(0, 1)) return CmdList(extra == 1 ? argv[2] : nullptr);
  if (cmd == "show" && arity(1, 2)) return CmdShow(argv[2], extra == 2 ? argv[3] : nullptr);
  if (cmd == "search" && arity(1, 1)) return CmdSearch(argv[2]);
  if (cmd == "keys" && arity(0, 0)) return CmdKeys();
  if (cmd == "version" && arity(0, 0)) return CmdVersion();
  // A known command gets here only when its arity test failed. A new command has to be added to
  // this list too, or a wrong argument count would be reported as an unknown command.
  for (const char *known : {"groups", "list", "show", "search", "keys", "version"}) {
    if (cmd == known) return Usage("wrong number of arguments for '" + cmd + "'");
  }
  return Usage("unknown command '" + cmd + "'");
}

}  // namespace

int main(int argc, char **argv) {
  const int rc = Run(argc, argv);
  // Output is buffered, so a full disk may show up only at the flush, while ferror catches writes
  // that failed earlier. Either one replaces the command's own status.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "vlib: cannot write the output: %s\n", std::strerror(errno));
    return kExitNotFound;
  }
  return rc;
}
