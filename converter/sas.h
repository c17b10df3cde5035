// SAS transport files (version 5 XPORT): 80-byte header records, one
// 140-byte NAMESTR record per variable, then the observations as fixed-length
// binary values, numbers in IBM hexadecimal floating point. The first member
// of a library is read; one member is written.
#pragma once

#include <cstdint>
#include <string>

#include "converter/vantimex.h"

namespace vantimex {

// Reader state for the run.
extern uint8_t SasVarType[MAXVAR];    // 1 numeric, 2 text
extern uint8_t SasVarLength[MAXVAR];  // bytes of each value
// Where the observations end (0 until the scan pass has found it).
extern int64_t SasDataEnd;

// check_only: the source check (the count, or 0 or below); otherwise the
// count, with VarNamePosition set to the first NAMESTR record.
int is_SASFile(TextFile *f, bool check_only);
int GetSASNumVar(TextFile *f);
int GetSASFileInfo(TextFile *f, int count, int option);
int GetSASVarName(TextFile *f, int index, int count, std::string &name, std::string *label);
int GetSASDataCell(TextFile *f, int column, std::string &text, int option = 0);

// IBM hexadecimal floating point of `length` bytes (2 to 8; the missing
// low-order bytes are zero) to a double: CELL_MISSING for a missing value
// (a first byte that is not 0 and nothing else), else 0.
int HexFloatToIeee(const unsigned char *bytes, int length, double *out);
// A double (or the missing value `missing_code`, when not 0) to `length`
// bytes of IBM hexadecimal floating point: 1 when it wrote a missing value
// or zero, else 0. Zero (either sign) and values too small for the form
// are written as zero; values too large as the largest one of their sign.
int IeeeToHexFloat(double value, unsigned char *out, int missing_code, int length);

int tosas(int source_code, const char *source, const char *target, int option);

extern const ReaderOps kSasReader;

}  // namespace vantimex
