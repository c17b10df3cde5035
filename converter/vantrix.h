// The product's own title file (.ti: names and labels) and data file (.da:
// blank-separated values, one case per line).
#pragma once

#include <string>

#include "converter/vantimex.h"

namespace vantimex {

// The two file names of a base path given without extension: 1, or -9.
int MakeVANTRIXNames(const char *path, std::string &title, std::string &data);

int GetVANTRIXNumVar(TextFile *title);
int GetVANTRIXFileInfo(TextFile *data, int count, int option);
int GetVANTRIXVarName(TextFile *title, int index, int count, std::string &name, std::string *label);
int GetVantrixDataCell(TextFile *data, int column, std::string &text, int option = 0);

int tovant(int source_code, const char *source, const char *target, int option);

extern const ReaderOps kVantrixReader;

}  // namespace vantimex
