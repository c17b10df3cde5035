// BMDP New System files: a sectioned text file after a short binary
// signature. The reader takes the names of the [DATA] section's /VA list and
// the values of its /DA list; the writer also writes the sequence numbers,
// the types and the [VARINFO] settings, which are not read back.
#pragma once

#include <string>

#include "converter/vantimex.h"

namespace vantimex {

// Names hold at most this many characters.
constexpr size_t kBmdpnsNameMax = 30;

int IsBMDPNSFile(const char *path);
int GetBMDPNSNumVar(TextFile *f);
int GetBMDPNSFileInfo(TextFile *f, int count, int option);
int GetBMDPNSVarName(TextFile *f, int index, int count, std::string &name, std::string *label);
int GetBMDPNSDataCell(TextFile *f, int column, std::string &text, int option = 0);

int tobmdpns(int source_code, const char *source, const char *target, int option);
// Writes the lines of a list that runs on in `text`: while it holds 80
// characters or more, the part up to the last "," within the first 80 (or
// the first 80 when there is none) is a line. RESULT_OK, or
// RESULT_IO_FAILED with its message.
int outbuf_if80(std::string &text, TextFile *f);

extern const ReaderOps kBmdpnsReader;

}  // namespace vantimex
