// Column formats and value text: the per-column format tables that the scan
// passes fill and the writers read, the number tests, value printing, date
// stamps and small text helpers shared by every file kind.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "converter/vantimex.h"

namespace vantimex {

// Per-column formats: a letter (F fixed point, G exponent form, A text) and
// a width, as "F0.0", "F12.3", "G14.6", "A8".
extern char ColumnFormat[MAXVAR][16];
extern uint8_t ColumnWidth[MAXVAR];
extern uint8_t ColumnDecimals[MAXVAR];

void InitColumnFormats(int count);
// Record a text or a number seen in a column: RESULT_OK, or FORMAT_MIXED
// when the column already holds values of the other kind.
int SetAlphaFormat(const char *text, int column, int length);
int SetNumericFormat(double value, int column);
// The column's total printed width.
int TotalWidth(int column);
// The scan passes' failure for a column with texts and numbers (1-based).
void SetMixedColumnMessage(int column_from_1);

// RANGE_TOO_LARGE, RANGE_TOO_SMALL (too small but not zero) or RANGE_OK.
int CheckRange(double value);
int CheckRange(const char *text);

// RESULT_OK, or FORMAT_UNKNOWN (reported to the message file).
int FormatCell(int column, const std::string &text, std::string &out);
int IsNotNumber(const char *text);
int IsMissingToken(const char *text);
int IsBlankString(const char *text);
void TrimRight(std::string &text);
const char *FindAnyChar(const char *text, const char *set);
void FillInnerBlanks(std::string &text, char ch);
void MakeMissingField(std::string &out, int column);

// Current local time and date in the fixed forms (time 1 "13:02:53",
// time 2 "130253"; date 1 "04/08/91", date 2 "08APR91", date 3 "19910408").
// Either output may be nullptr.
void GetDateTime(std::string *time_out, int time_form, std::string *date_out, int date_form);
// Fixes the clock that GetDateTime reads (nullptr: the system clock, or
// SOURCE_DATE_EPOCH when that is set).
void SetClockForTest(const std::tm *fixed);

std::string GetBaseName8(const char *path);

// Numbers in the C locale. A decimal number (sign, digits, point, exponent;
// no hexadecimal, infinity or NaN) at the start of s, after white space:
// true with the value and the end of the number.
bool ParseDecimal(const char *s, double *value, const char **end);
// The value of the number at the start of a text; 0 when there is none.
double TextToNumber(const char *text);
// Prints a value by a format text "F8.2" or "G14.6" (width and decimals are
// read as bounded integers; G/E prints an upper-case E and three exponent
// digits). Other letters print fixed point.
void FormatNumber(double value, const char *format, std::string &out);
// printf into a string in the C locale, for formats of the program's own.
void CFormat(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void CFormatAppend(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vantimex
