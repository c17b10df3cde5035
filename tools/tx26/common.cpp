// tx26: argument parsing, error reports, format names and extensions.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/tx26/codepage.h"
#include "tools/tx26/dataset.h"
#include "tools/tx26/progress.h"
#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {
bool g_stdout_closed = false;
}  // namespace

void GuardStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
    if (fd == 1) g_stdout_closed = true;
  }
}

bool StdoutClosed() {
  if (g_stdout_closed) Fail("standard output is closed: nothing can be written to it");
  return g_stdout_closed;
}

namespace {

// File-name extensions and the format each implies when writing. One row
// per extension: a filter that lands adds its rows here.
//
// .txt is TAB, not TXT: both write the same separators and number texts,
// but TAB writes a text as it stands unless it holds a TAB, CR or LF or
// begins with a quote, which is what readers of tab-separated text expect,
// while TXT encloses and doubles every quote. (On reading the extension
// does not count: the format is guessed, and a tab-separated first line is
// taken as TAB; name --from TXT to have numbers recognised.)
struct ExtensionRow {
  const char *extension;
  const char *format;
};
const ExtensionRow kExtensions[] = {
    {".csv", "CSV"}, {".tsv", "TAB"}, {".tab", "TAB"}, {".txt", "TAB"},
    {".wks", "WKS"}, {".wk1", "WK1"}, {".wr1", "WR1"}, {".wrk", "WRK"}, {".wkq", "WKQ"},
    {".wk3", "WK3"}, {".wk4", "WK4"}, {".dbf", "DBF3PLUS"},
    // Excel 2.x to 5.0 share .xls; on reading the content decides (an
    // Excel 95 workbook is XLS5 in a compound file, XLS5NonOle as a plain
    // record stream).
    {".xls", "XLS4"},
    {".dif", "DIF"}, {".slk", "SYLK"},
};

}  // namespace

const std::string *Args::Find(const std::string &name) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it)
    if (it->first == name) return &it->second;
  return nullptr;
}

int ParseArgs(int argc, char **argv, const CommandSyntax &syntax, Args *args) {
  auto is_one_of = [](const std::vector<std::string> &list, const std::string &s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  bool options_end = false;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (options_end || a.size() < 2 || a[0] != '-') {
      args->operands.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      PrintCommandUsage(syntax.command, true);
      return kExitOk;
    }
    std::string value;
    bool has_value = false;
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a.resize(eq);
      has_value = true;
    }
    const std::string name = a.rfind("--", 0) == 0 ? a.substr(2) : std::string();
    if (!name.empty() && is_one_of(syntax.value_options, name)) {
      if (!has_value) {
        if (i + 1 >= argc) return UsageError(syntax.command, "option --" + name + " needs a value");
        value = argv[++i];
      }
      args->options.emplace_back(name, value);
    } else if (!name.empty() && is_one_of(syntax.flag_options, name) && !has_value) {
      args->options.emplace_back(name, std::string());
    } else {
      return UsageError(syntax.command, "unknown option " + std::string(argv[i]));
    }
  }
  if (args->operands.size() < syntax.min_operands || args->operands.size() > syntax.max_operands)
    return UsageError(syntax.command, syntax.operands_message);
  return -1;
}

namespace {

// Common names of formats. Reading with "xls" takes the file's own Excel
// version (the guess tells it); writing it gives Excel 4.0.
struct AliasRow {
  const char *alias;
  const char *format;
};
const AliasRow kAliases[] = {
    {"tsv", "TAB"}, {"xls", "XLS4"}, {"dbf", "DBF3PLUS"}, {"lotus", "WK1"}, {"slk", "SYLK"}, {"sylk", "SYLK"},
};

// The registered spelling of a toolkit format, or "".
std::string RegisteredName(const std::string &name) {
  if (!TSYSISFORMATREGISTERED(name.c_str())) return std::string();
  int16_t count = 0;
  TSYSGETNUMFORMATS(&count);
  for (int16_t i = 0; i < count; ++i) {
    char registered[32];
    if (TSYSGETFORMATNAME(i, registered, sizeof registered) && strcasecmp(registered, name.c_str()) == 0)
      return registered;
  }
  return name;
}

}  // namespace

int NamedFormat(const Args &args, const char *option, const char *command, bool writing, FormatChoice *format) {
  *format = FormatChoice();
  const std::string *name = args.Find(option);
  if (!name) return -1;
  if (std::string real = RegisteredName(*name); !real.empty()) {
    if (writing && IsReadOnlyFormat(real))
      return UsageError(command, real + " is read only; --" + std::string(option) +
                                     " XLS5 writes the plain Excel 5.0 stream");
    format->name = real;
    return -1;
  }
  if (const DataSetKind *kind = DataSetKindByName(*name)) {
    if (writing)
      return UsageError(command, std::string(kind->name) + " files are read by tx26, not written: vantimex writes them");
    format->name = kind->name;
    format->dataset = kind->code;
    return -1;
  }
  for (const AliasRow &row : kAliases) {
    if (strcasecmp(row.alias, name->c_str()) != 0) continue;
    format->name = RegisteredName(row.format);
    if (format->name.empty()) break;
    format->any_excel = !writing && IsExcelFormat(format->name);
    return -1;
  }
  return UsageError(command, "unknown format '" + *name + "' (tx26 formats lists them)");
}

bool IsReadOnlyFormat(const std::string &format) { return strcasecmp(format.c_str(), "XLS5NonOle") == 0; }

std::string AliasList() {
  std::string list;
  for (const AliasRow &row : kAliases) {
    if (!list.empty()) list += "  ";
    list += std::string(row.alias) + "=" + row.format;
  }
  return list;
}

int16_t ErrorCode() {
  int16_t code = 0;
  TSYSGETERRORCODE(&code);
  return code;
}

std::string ErrorText(int16_t code) {
  char text[256];
  TSYSGETERRORMSG(code, text, int16_t(sizeof text));
  return text;
}

void ReportToolkitError(const std::string &what, int16_t fallback_code) {
  const int16_t code = ErrorCode();
  ReportErrorCode(what, code ? code : fallback_code);
}

void ReportErrorCode(const std::string &what, int16_t code) {
  if (code == 0)
    Fail(what);
  else
    std::fprintf(stderr, "tx26: %s: %s (error %d)\n", what.c_str(), ErrorText(code).c_str(), code);
}

void Fail(const std::string &message) { std::fprintf(stderr, "tx26: %s\n", message.c_str()); }

int UsageError(const char *command, const std::string &message) {
  Fail(message);
  PrintCommandUsage(command, false);
  return kExitUsage;
}

std::string ExtensionOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot);
}

std::string FormatForExtension(const std::string &path) {
  const std::string extension = ExtensionOf(path);
  if (extension.empty()) return std::string();
  for (const ExtensionRow &row : kExtensions)
    if (strcasecmp(row.extension, extension.c_str()) == 0) return row.format;
  return std::string();
}

std::string ExtensionsOfFormat(const std::string &format) {
  std::string list;
  for (const ExtensionRow &row : kExtensions) {
    if (strcasecmp(row.format, format.c_str()) != 0) continue;
    if (!list.empty()) list += ' ';
    list += row.extension;
  }
  return list;
}

std::string OutputExtension(const std::string &format) {
  for (const ExtensionRow &row : kExtensions)
    if (strcasecmp(row.format, format.c_str()) == 0) return row.extension;
  // Formats no extension names: the one of their family.
  struct Family {
    const char *format, *extension;
  } const families[] = {{"QSV", ".csv"}, {"ISV", ".csv"}, {"TXT", ".txt"}, {"ETV", ".txt"}, {"SSV", ".txt"},
                        {"SIV", ".txt"}, {"DBF2", ".dbf"}, {"DBF3", ".dbf"}, {"DBF4", ".dbf"}, {"XLS2", ".xls"},
                        {"XLS3", ".xls"}, {"XLS5", ".xls"}, {"XLS5NonOle", ".xls"}, {"DIF", ".dif"}, {"SYLK", ".slk"}};
  for (const Family &f : families)
    if (strcasecmp(f.format, format.c_str()) == 0) return f.extension;
  std::string extension = "." + format;
  for (char &c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::string GuessFormat(const std::string &path) {
  // A code left over from an earlier call would end the guess at the
  // first format that says no.
  TSYSCLEARERRORCODE();
  char name[32];
  if (!TSYSGUESSFILEFORMAT(path.c_str(), name, sizeof name)) return std::string();
  return name;
}

FILECTX *StreamImport(const std::string &path, const std::string &format, TFILECALLBACK callback,
                      Progress *progress, uint32_t extra_flags) {
  TSYSCLEARERRORCODE();
  FILECTX *ctx = nullptr;
  if (!TFILEOPENREADEX(&ctx, path.c_str(), format.c_str(), TXF_NOSTORE | extra_flags, callback)) ctx = nullptr;
  if (progress) progress->Done();
  return ctx;
}

bool CheckReadable(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    Fail(path + ": " + std::strerror(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    Fail(path + ": is a directory");
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (access(path.c_str(), R_OK) == 0) return true;
    Fail(path + ": " + std::strerror(errno));
    return false;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail(path + ": " + std::strerror(errno));
    return false;
  }
  close(fd);
  return true;
}

}  // namespace tx26
