// SPSS portable files: a stream of base-30 numbers and length-prefixed
// strings in 80-column lines, read and written for the rectangular part of a
// data set (variable count, names, kinds, labels, values).
#pragma once

#include <cstdint>
#include <string>

#include "converter/vantimex.h"

namespace vantimex {

// Reader state for the run.
extern int64_t SpssHeaderEnd;          // just after the creation time
extern int8_t VarPrintType[MAXVAR];    // print-format type of each variable
extern int16_t SpssVarWidth[MAXVAR];   // 0 numeric, else the string width
// Outcome of the last low-level read; an illegal digit and a read error
// count as failures wherever a status is tested.
enum : int {
  STATUS_VALUE = 0,
  STATUS_END_OF_DATA = 1,  // the end-of-data "Z" was met
  STATUS_MISSING = 9,
  STATUS_INVALID = -1,     // an invalid character
  STATUS_BAD_DIGIT = 2,    // a digit out of range
  STATUS_READ_ERROR = 3,   // a read error, or the end of the file inside a record
};
extern int ReadStatus;

int IsSPSSFile(const char *path);
int GetSPSSNumVar(TextFile *f);
int GetSPSSFileInfo(TextFile *f, int count, int option);
int getSPSSvar(TextFile *f, int index, int count, std::string &name, std::string *label);
int GetSPSSDataCell(TextFile *f, int column, std::string &text, int option = 0);

// Low-level readers; each sets ReadStatus.
double getlen(TextFile *f);
double getval(TextFile *f);
// Reads a string body of `count` characters, keeping the first `keep` in
// out (when given). RESULT_OK, or RESULT_IO_FAILED on a failure (message
// set).
int spss_read(TextFile *f, std::string *out, double count, int keep);
double Base30ToDouble(const char *text);

// Writer.
int tospss(int source_code, const char *source, const char *target, int option);
// A number's text without the final "/" (base 30).
void DoubleToBase30(double value, int base, std::string &out);
// Writes every full 80-character line of buf (keeping the rest); with
// final, also the rest padded with "Z". 1, or -1 on a failed write.
int outbuf_if80(std::string &buf, TextFile *f, bool final);

extern const ReaderOps kSpssReader;

}  // namespace vantimex
