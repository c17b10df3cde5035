// tx26: the file a command reads, resolved once for guess, dump and
// convert: standard input and other inputs that cannot be read twice,
// a leading UTF-8 byte-order mark, the format (named, or told by content:
// the statistics files first, then the toolkit's guess, then the name's
// extension), the typed reading of .csv, .tsv, .tab and .txt files, and the
// code page of its texts.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/tx26/tx26.h"

namespace tx26 {

struct Source {
  std::string operand;  // as given ("-" for standard input)
  std::string shown;    // for messages
  std::string path;     // what the readers open: the file, or a copy of it in the private directory
  std::string format;   // toolkit format, or a data set kind's name
  int dataset = 0;      // the converter's format code of a data set; 0 for a toolkit format
  std::string encoding; // the iconv name of the code page of its texts
  std::string encoding_origin;  // "--encoding", "the file's mark", "the format's usual code page"
  bool copied = false;  // path is a copy
  bool bom = false;     // a UTF-8 byte-order mark was dropped
  bool streamed = false;  // read as it comes (a pipe or device named with its format)
  // A pipe read as it comes is held open by the tool while the toolkit
  // reads it (through /proc/self/fd): the toolkit's own look at whether the
  // file can be opened opens and closes it first, and a writer that wrote
  // in between would find no reader.
  std::shared_ptr<int> held;
};

struct SourceRules {
  const char *option = "format";  // the option that names the format
  const char *command = "dump";
  // A pipe or device whose format is named is read as it comes (dump);
  // otherwise every input that is not a regular file is copied first.
  bool stream_named = false;
  // A guessed CSV or TAB file named .csv, or .tsv .tab .txt (or standard
  // input) is read with numbers recognised: QSV, TXT.
  bool typed = true;
  // Only as much of a copied input as a guess needs, and no code page.
  bool guess_only = false;
};

// Resolves the operand. Returns -1, or the exit code after reporting.
int ResolveSource(const Args &args, const SourceRules &rules, const std::string &operand, Source *source);

// The device and inode of each file the source reads (a title/data pair
// has two); none for standard input.
std::vector<std::pair<dev_t, ino_t>> SourceFiles(const Source &source);

}  // namespace tx26
