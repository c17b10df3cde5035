#include "tools/tx26/source.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "converter/readers.h"
#include "tools/tx26/codepage.h"
#include "tools/tx26/dataset.h"
#include "tools/tx26/tempdir.h"

namespace tx26 {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
// What a guess reads of a copied head: the text formats look at their
// first lines only.
constexpr size_t kGuessHead = 1 << 16;

bool WriteAll(int fd, const char *p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Copies what descriptor in gives (at most limit bytes; 0: all of it) into
// a new file of the private directory, without a leading byte-order mark
// when drop_bom. The copy's name, or "" after reporting.
std::string CopyToPrivate(int in, const std::string &shown, bool drop_bom, size_t limit, bool *had_bom) {
  static int copies = 0;
  if (PrivateTempDir().empty()) {
    Fail("cannot copy " + shown + ": no temporary directory could be made in " + UserTempDir());
    return std::string();
  }
  const std::string copy = PrivateTempDir() + "/input-" + std::to_string(++copies);
  const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  int err = errno;
  bool first = true;
  size_t total = 0;
  static char buf[1 << 16];
  while (ok && (limit == 0 || total < limit)) {
    const size_t want = limit ? std::min(sizeof buf, limit - total) : sizeof buf;
    ssize_t got = read(in, buf, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      err = errno;
      break;
    }
    total += size_t(got);
    const char *p = buf;
    if (first) {
      // The mark may come in pieces from a pipe.
      while (got < 3 && std::memcmp(buf, kBom, size_t(got)) == 0) {
        const ssize_t more = read(in, buf + got, size_t(3 - got));
        if (more < 0 && errno == EINTR) continue;
        if (more <= 0) break;
        got += more;
        total += size_t(more);
      }
      if (drop_bom && got >= 3 && std::memcmp(buf, kBom, 3) == 0) {
        p += 3;
        got -= 3;
        *had_bom = true;
      }
      first = false;
    }
    if (!WriteAll(fd, p, size_t(got))) {
      ok = false;
      err = errno;
    }
  }
  if (fd >= 0 && close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    Fail("cannot copy " + shown + " into the temporary directory " + UserTempDir() + ": " + std::strerror(err));
    unlink(copy.c_str());
    return std::string();
  }
  return copy;
}

bool StartsWithBom(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[3];
  const bool bom = read(fd, head, 3) == 3 && std::memcmp(head, kBom, 3) == 0;
  close(fd);
  return bom;
}

// The formats whose files may begin with a byte-order mark.
bool IsTextFormat(const std::string &format) {
  return IsSeparatedText(format) || strcasecmp(format.c_str(), "DIF") == 0 || strcasecmp(format.c_str(), "SYLK") == 0;
}

// A guessed CSV or TAB file read with numbers recognised, by its name.
std::string TypedFormat(const std::string &format, const Source &s) {
  const std::string ext = ExtensionOf(s.operand);
  const bool stdin_input = s.operand == "-";
  if (strcasecmp(format.c_str(), "CSV") == 0 && (stdin_input || strcasecmp(ext.c_str(), ".csv") == 0)) return "QSV";
  if (strcasecmp(format.c_str(), "TAB") == 0 &&
      (stdin_input || strcasecmp(ext.c_str(), ".tsv") == 0 || strcasecmp(ext.c_str(), ".tab") == 0 ||
       strcasecmp(ext.c_str(), ".txt") == 0))
    return "TXT";
  return format;
}

int GuessSource(const SourceRules &rules, const FormatChoice &named, Source *s) {
  if (!named.any_excel && !s->bom) {
    if (const int code = DetectDataSet(s->path)) {
      s->dataset = code;
      s->format = DataSetKindByCode(code)->name;
      return -1;
    }
  }
  std::string format = GuessFormat(s->path);
  if (format.empty()) {
    const int16_t code = ErrorCode();
    // Only a text file may be refused by content alone (a first line with
    // a byte of 0x80 or above is no separated text); a binary format's own
    // check is the last word on it.
    const std::string by_name = FormatForExtension(s->operand);
    if (!IsSeparatedText(by_name) || named.any_excel) {
      ReportErrorCode(rules.guess_only ? s->shown : "cannot tell the format of " + s->shown + "; name it with --" + rules.option,
                      code ? code : int16_t(TX26_ERR_GUESS_FAILED));
      return kExitFailed;
    }
    format = rules.typed ? TypedFormat(by_name, *s) : by_name;
    Fail("no format recognises the content of " + s->shown + "; it is read as " + format + ", as its extension " +
         ExtensionOf(s->operand) + " says");
  } else if (named.any_excel && !IsExcelFormat(format)) {
    Fail(s->shown + " is no Excel file (its content is " + format + "); name its format with --" + rules.option);
    return kExitFailed;
  } else if (rules.typed) {
    format = TypedFormat(format, *s);
  }
  s->format = format;
  return -1;
}

int ResolveEncoding(const Args &args, const char *command, Source *s) {
  if (const std::string *name = args.Find("encoding")) {
    if (!EncodingByName(*name, &s->encoding))
      return UsageError(command, "unknown encoding '" + *name + "' (--encoding takes " + EncodingNames() + ")");
    s->encoding_origin = "--encoding";
    return -1;
  }
  if (s->bom) {
    s->encoding = "UTF-8";
    s->encoding_origin = "the file's byte-order mark";
    return -1;
  }
  if (!s->dataset && !s->streamed) {
    s->encoding = FileEncodingMark(s->path, s->format);
    if (!s->encoding.empty()) {
      s->encoding_origin = "the file's mark";
      return -1;
    }
  }
  s->encoding = DefaultEncoding(s->format, s->dataset != 0);
  s->encoding_origin = "the format's usual code page";
  return -1;
}

}  // namespace

int ResolveSource(const Args &args, const SourceRules &rules, const std::string &operand, Source *s) {
  *s = Source();
  s->operand = operand;
  s->shown = operand == "-" ? std::string("standard input") : operand;
  FormatChoice named;
  if (int rc = NamedFormat(args, rules.option, rules.command, false, &named); rc >= 0) return rc;
  const bool from_stdin = operand == "-";
  if (!from_stdin && !CheckReadable(operand)) return kExitFailed;

  struct stat st;
  const bool regular = !from_stdin && stat(operand.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const bool may_have_bom = named.name.empty() || IsTextFormat(named.name);
  if (regular) {
    s->path = operand;
    if (may_have_bom && StartsWithBom(operand)) {
      // Read past the mark through a copy without it (only the head of it
      // for a guess).
      const int in = open(operand.c_str(), O_RDONLY | O_CLOEXEC);
      if (in < 0) {
        Fail(operand + ": " + std::strerror(errno));
        return kExitFailed;
      }
      s->path = CopyToPrivate(in, s->shown, true, rules.guess_only ? kGuessHead : 0, &s->bom);
      close(in);
      if (s->path.empty()) return kExitFailed;
      s->copied = true;
    }
  } else if (rules.stream_named && !named.name.empty() && !named.dataset && !named.any_excel) {
    // Read once, as it comes: nothing needs to go back in it.
    s->path = from_stdin ? std::string("/dev/stdin") : operand;
    s->streamed = true;
    struct stat pst;
    if (!from_stdin && stat(operand.c_str(), &pst) == 0 && S_ISFIFO(pst.st_mode)) {
      const int fd = open(operand.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        Fail(operand + ": " + std::strerror(errno));
        return kExitFailed;
      }
      s->held = std::shared_ptr<int>(new int(fd), [](int *p) {
        close(*p);
        delete p;
      });
      s->path = "/proc/self/fd/" + std::to_string(fd);
    }
  } else {
    // A pipe or device can be read once only: copied first, so that it can
    // be guessed and read (more than once, for some readers).
    const int in = from_stdin ? STDIN_FILENO : open(operand.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      Fail(operand + ": " + std::strerror(errno));
      return kExitFailed;
    }
    s->path = CopyToPrivate(in, s->shown, may_have_bom, 0, &s->bom);
    if (in != STDIN_FILENO) close(in);
    if (s->path.empty()) return kExitFailed;
    s->copied = true;
  }

  if (named.dataset) {
    s->dataset = named.dataset;
    s->format = named.name;
  } else if (!named.name.empty() && !named.any_excel) {
    s->format = named.name;
  } else if (int rc = GuessSource(rules, named, s); rc >= 0) {
    return rc;
  }
  return rules.guess_only ? -1 : ResolveEncoding(args, rules.command, s);
}

std::vector<std::pair<dev_t, ino_t>> SourceFiles(const Source &s) {
  std::vector<std::pair<dev_t, ino_t>> files;
  if (s.operand == "-") return files;
  std::vector<std::string> paths = {s.operand};
  if (s.dataset == vantimex::FMT_VANTRIX) paths.push_back(vantimex::DataFileOfTitle(s.operand));
  for (const std::string &p : paths) {
    struct stat st;
    if (!p.empty() && stat(p.c_str(), &st) == 0) files.emplace_back(st.st_dev, st.st_ino);
  }
  return files;
}

}  // namespace tx26
