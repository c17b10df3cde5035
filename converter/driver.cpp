// The command line, the message file and the dispatch to the readers and
// writers of the five file kinds.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "converter/skeleton.h"
#include "converter/vantimex.h"

namespace vantimex {

// Holds the text of the latest failure. SetMessage replaces it, and Convert writes it out when a
// step reports an error.
std::string MessageBuffer;
// These two offsets are single process-wide slots, so remembering a place in a second file
// overwrites that of the first.
int64_t VarNamePosition = 0;
int64_t DataPosition = 0;
const int BmdpLineLimit[3] = {900, 300, 80};

namespace {

// Open only while RunConversion runs. When it is null, WriteMessageFile goes to stderr.
std::unique_ptr<TextFile> g_message_file;
// Everything written to the message file, to repeat on stderr when the file
// turns out not to have been written.
std::string g_message_copy;

const char *const kUsage[] = {
    "\nVANTIMEX -format1 filename1 -format2 filename2",
    "\n              (source)           (target)\n",
    "\n  where  -format = -bmdp | -bmdpns | -vant | -sas | -spss",
    "\n",
    "\nExample: vantimex -bmdp survival.por -vant survival",
    "\n         Above example will convert BMDP port file \"survival.por\"",
    "\n         to VANTRIX title file \"survival.ti\" and VANTRIX data file",
    "\n         \"survival.da\".\n",
    "\nComment: For BMDP port file, please provide a file name with extension",
    "\n         name (such as \".por\") if any.",
    "\n         For VANTRIX files, please do NOT provide the extension names.",
    "\n         The program will create them (.ti and .da).",
    "\n",
};

void WriteUsage() {
  for (const char *line : kUsage) WriteMessageFile(line);
}

constexpr int kBadOption = -1;

// The fifth argument: "/", optional blanks, then 0, 1 or 2 (anything after
// the digit is ignored). kBadOption when it has another shape.
int ParseLineOption(const char *arg) {
  // "/ 2abc" gives 2, while "2" and "/7" give kBadOption.
  if (arg[0] != '/') return kBadOption;
  const char *p = arg + 1;
  while (*p == ' ') ++p;
  if (*p >= '0' && *p <= '2') return *p - '0';
  return kBadOption;
}

// Returns nullptr both for a missing dash and for an unknown keyword; Convert answers either with
// the usage text.
const KindInfo *ParseKind(const char *arg) {
  if (arg[0] != '-') return nullptr;
  return FindKindByKeyword(arg + 1);
}

// The arguments are checked in full before any source file is touched, and the source is checked
// before the writer starts, so a wrong command line or source kind never gets as far as the
// target.
int Convert(int argc, char **argv) {
  int nargs = argc - 1;
  int option = 0;
  if (nargs != 4 && nargs != 5) {
    WriteUsage();
    return EXIT_CODE_USAGE;
  }
  if (nargs == 5) {
    option = ParseLineOption(argv[5]);
    if (option == kBadOption) {
      WriteUsage();
      return EXIT_CODE_USAGE;
    }
  }
  const KindInfo *source = ParseKind(argv[1]);
  const KindInfo *target = ParseKind(argv[3]);
  if (!source || !target) {
    WriteUsage();
    return EXIT_CODE_USAGE;
  }
  if (source->code == target->code) {
    WriteMessageFile("ERROR - SOURCE format and TARGET format cannot be the same.\n");
    return EXIT_CODE_FAILED;
  }
  // Starts empty so that a failing check cannot be reported with an older message.
  MessageBuffer.clear();
  if (CheckSourceFile(source->code, argv[2]) <= RESULT_NOT_THIS_KIND) {
    WriteMessageFile(MessageBuffer);
    WriteMessageFile("\n");
    return EXIT_CODE_FAILED;
  }
  // A kind without a writer still gets a run through RunUnbuiltWriter, whose result is judged in
  // the same way.
  int r = target->writer ? target->writer(source->code, argv[2], argv[4], option)
                         : RunUnbuiltWriter(*target, source->code, argv[2], option);
  // Release comes before the result is tested, so the reader gives up its state after a failed
  // conversion too.
  if (source->reader && source->reader->release) source->reader->release();
  if (r < 0) {
    WriteMessageFile(MessageBuffer);
    WriteMessageFile("\n");
    return EXIT_CODE_FAILED;
  }
  WriteMessageFile("*** Done ***\n");
  return EXIT_CODE_DONE;
}

// Has two modes: with remember it stores the current offset, without it it moves to *go_to, which
// must then not be null. A null file fails in both, and a failed Tell leaves the remembered offset
// unchanged.
int Reposition(TextFile *f, int64_t *remember, const int64_t *go_to, const char *message) {
  if (remember) {
    int64_t at = f ? f->Tell() : -1;
    if (at < 0) {
      SetMessage("%s", message);
      return RESULT_IO_FAILED;
    }
    *remember = at;
    return RESULT_OK;
  }
  if (!f || !f->Seek(*go_to)) {
    SetMessage("%s", message);
    return RESULT_IO_FAILED;
  }
  return RESULT_OK;
}

}  // namespace

// The outputs are written only when the result is true.
bool MessageFileIdentity(dev_t *dev, ino_t *ino) {
  if (!g_message_file) return false;
  *dev = g_message_file->Device();
  *ino = g_message_file->Inode();
  return true;
}

void WriteMessageFile(const char *text) {
  // Only text the file accepted goes into the copy. What went to stderr at once is left out, so
  // RunConversion does not print it twice if closing fails.
  if (g_message_file && g_message_file->Puts(text)) {
    g_message_copy += text;
    return;
  }
  std::fputs(text, stderr);
}

void WriteMessageFile(const std::string &text) { WriteMessageFile(text.c_str()); }

int RemVarNameLocation(TextFile *f) {
  return Reposition(f, &VarNamePosition, nullptr, "SYSERR: Fail to fseek (at RemVarNameLocation)");
}
int RemDataLocation(TextFile *f) {
  return Reposition(f, &DataPosition, nullptr, "SYSERR: Fail to fseek (at RemDataLocation)");
}
int SetBeginLocation(TextFile *f) {
  static const int64_t kZero = 0;
  return Reposition(f, nullptr, &kZero, "SYSERR: Fail to fseek (at SetBeginLocation)");
}
int SetVarNameLocation(TextFile *f) {
  // Returns to the place stored by RemVarNameLocation, which has to be called first; until then
  // the offset is 0, the start of the file.
  return Reposition(f, nullptr, &VarNamePosition, "SYSERR: Fail to fseek (at SetVarNameLocation)");
}
int SetDataLocation(TextFile *f) {
  return Reposition(f, nullptr, &DataPosition, "SYSERR: Fail to fseek (at SetDataLocation)");
}

void PrintLocations() {
  char line[64];
  std::snprintf(line, sizeof line, "OFFSET_TO_VARNAME_REC=%lld\n", static_cast<long long>(VarNamePosition));
  WriteMessageFile(line);
  std::snprintf(line, sizeof line, "OFFSET_TO_DATA_REC=%lld\n", static_cast<long long>(DataPosition));
  WriteMessageFile(line);
}

// The mode comes from the kind's row, and an unknown code is opened in DOS mode. On failure the
// message is already set; result may be null.
std::unique_ptr<TextFile> OpenSourceFile(int code, const char *path, int *result) {
  const KindInfo *kind = FindKind(code);
  bool raw = kind && kind->raw_source;
  auto f = TextFile::Open(path, raw ? TextFile::Mode::kReadRaw : TextFile::Mode::kReadDos);
  if (!f) {
    SetMessage("Error in opening the file \"%s\". File may not exist.", path);
    if (result) *result = RESULT_FAILED;
    return nullptr;
  }
  if (result) *result = RESULT_OK;
  return f;
}

namespace {

// The reader of a known kind, or nullptr with 0 (unknown code) or
// RESULT_FAILED (not built) in *result.
const ReaderOps *ReaderOf(int code, int *result) {
  const KindInfo *kind = FindKind(code);
  // An unknown code sets no message, unlike a known kind without a reader.
  if (!kind) {
    *result = 0;
    return nullptr;
  }
  if (!kind->reader) {
    SetMessage("ERROR - Reading %s files is not available in this version of VANTIMEX.", kind->name);
    *result = RESULT_FAILED;
    return nullptr;
  }
  return kind->reader;
}

}  // namespace

int CheckSourceFile(int code, const char *path) {
  int r;
  // ReaderOf writes r only when it returns nullptr, so r may be read only in that case. The four
  // functions below follow the same pattern.
  const ReaderOps *ops = ReaderOf(code, &r);
  if (!ops) return r;
  // A kind without a check is accepted here, and errors show up when it is read.
  return ops->check ? ops->check(path) : RESULT_OK;
}

int GetNumVar(int code, TextFile *f) {
  int r;
  const ReaderOps *ops = ReaderOf(code, &r);
  return ops ? ops->num_var(f) : r;
}

int GetVarName(int code, TextFile *f, int index, int count, std::string &name, std::string *label) {
  int r;
  const ReaderOps *ops = ReaderOf(code, &r);
  return ops ? ops->var_name(f, index, count, name, label) : r;
}

int GetFileInfo(int code, TextFile *f, int count, int option) {
  int r;
  const ReaderOps *ops = ReaderOf(code, &r);
  return ops ? ops->file_info(f, count, option) : r;
}

int GetDataCell(int code, TextFile *f, int column, std::string &text, int option) {
  int r;
  const ReaderOps *ops = ReaderOf(code, &r);
  return ops ? ops->data_cell(f, column, text, option) : r;
}

int RunConversion(int argc, char **argv) {
  // Opened before the arguments are looked at, so that the usage text also lands in the file.
  g_message_file = TextFile::Open("_module.out", TextFile::Mode::kWriteRaw);
  if (!g_message_file)
    std::fputs("vantimex: cannot create _module.out; messages follow on stderr\n", stderr);
  int code = Convert(argc, argv);
  // Buffered output may fail only on closing, after the writes seemed to succeed, so the kept copy
  // is repeated on stderr. The exit code remains that of the conversion.
  if (g_message_file && !g_message_file->Close()) {
    std::fputs("vantimex: writing _module.out failed; its messages were:\n", stderr);
    std::fputs(g_message_copy.c_str(), stderr);
  }
  // Both globals are emptied so that another call in the same process starts afresh.
  g_message_copy.clear();
  g_message_file.reset();
  return code;
}

}  // namespace vantimex
