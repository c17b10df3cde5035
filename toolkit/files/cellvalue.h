// Cell values for the filters: the date-time serial, the date and time
// parts, the text form of a cell, display widths, and the parsers of
// number, date and time text. Included through toolkit/files/filectx.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tx26/files.h"

// Day number of 30 December 1899, day 0 of the spreadsheet day counts.
constexpr int32_t kSerialSpreadsheetBase = 2415018;

// Decimals beyond this are clamped before any number text is made.
constexpr int kMaxDecimals = 30;

// Date-time serial: the integer part counts days (Julian day number - 1),
// the fraction is seconds / 86,400. Dates before 14 September 1752 are
// taken as Julian-calendar dates; day numbers below 2,299,160 (15 October
// 1582) come back as Julian-calendar dates.
int32_t DateToSerial(int16_t day, int16_t month, int16_t year);
int16_t DateFromSerial(int32_t serial, int16_t *day, int16_t *month, int16_t *year);
// Replace the integer part of *serial, keep the fraction.
int16_t DateSetSerial(double *serial, int16_t day, int16_t month, int16_t year);
// The date of the integer part (truncated toward 0). Any output may be null.
int16_t DateGetParts(const double *serial, int16_t *day, int16_t *month, int16_t *year);
// Replace the fraction of *serial by the time of day (modulo one day).
int16_t TimeSetSerial(double *serial, int16_t seconds, int16_t minutes, int16_t hours);
// The time of the fraction, rounded to the nearest second. Outputs may be null.
int16_t TimeGetParts(const double *serial, int16_t *seconds, int16_t *minutes, int16_t *hours);
int32_t TimeToSeconds(int16_t seconds, int16_t minutes, int16_t hours);
int16_t TimeFromSeconds(int32_t secs, int16_t *seconds, int16_t *minutes, int16_t *hours);
int16_t TimeFractionToSeconds(double fraction, int32_t *secs);
int16_t TimeSecondsToFraction(int32_t secs, double *fraction);

// Nonzero for a date form (CELLF_DATE_MASK), a time form (CELLF_TIME_MASK), either.
uint32_t CellIsDate(uint32_t flags);
uint32_t CellIsTime(uint32_t flags);
uint32_t CellIsDateTime(uint32_t flags);

// Text with thousands separators ("-1,234.50"), and "$" before it. The
// decimals are clamped to 0..kMaxDecimals; the text is cut to size - 1.
int16_t NumFormatGrouped(const double *value, uint16_t decimals, char *buffer, size_t size);
int16_t NumFormatCurrency(const double *value, uint16_t decimals, char *buffer, size_t size);

// The text form of a cell (at most 1023 characters), cut to size - 1.
// TX26_ERR_ARGUMENT for a null cell or buffer.
int16_t CellGetAsString(const CELLREC *cell, char *buffer, uint16_t size);
// The same into a buffer of any size without a work buffer of its own: the
// length of the text written (cut to size - 1); 0 for a null argument.
size_t CellFormatText(const CELLREC *cell, char *buffer, size_t size);
// CellGetAsString through a 1024-byte work buffer of its own, for the
// exported call: TX26_ERR_MEMORY when that cannot be allocated.
int16_t CellGetAsStringWork(const CELLREC *cell, char *buffer, uint16_t size);

// Sets width and decimals of a numeric cell (0 = free on input) and may
// switch its type between CELL_DOUBLE and CELL_SHORT.
int16_t CellComputeWidth(CELLREC *cell);
// A CELL_DOUBLE without scientific or currency form, with 0 decimals and a
// whole value from -32,768 to 32,767 becomes a CELL_SHORT. A value with a
// fraction stays a double: the width routine gives 0 decimals to values
// such as 3.999999999 or 1e-10, and a short would lose them.
int16_t CellDoubleToShort(CELLREC *cell);
// A CELL_SHORT without the truth form and with decimals above 0 becomes a
// CELL_DOUBLE of the same value.
int16_t CellShortToDouble(CELLREC *cell);

// Text of a cell record (TX26_ERR_ARGUMENT for a null record or text). The text is cut
// to 511 characters; CellGetText copies at most 512 bytes.
int16_t CellSetText(CELLREC *cell, const char *text);
int16_t CellGetText(const CELLREC *cell, char *buffer, uint16_t size);
int16_t CellGetTextSize(const CELLREC *cell, int16_t *size);
// 1 when the type is CELL_EMPTY or the width is 0: exports skip such cells.
int16_t CellIsEmpty(const CELLREC *cell);

// Number text: Currency removes every "$" and "," from text (the caller's
// text changes), Grouped every ",", Percent every "%" (the value is not
// divided by 100); then W_ATOF. 0 only for a null argument.
int16_t NumParseCurrency(double *value, char *text);
int16_t NumParseGrouped(double *value, char *text);
int16_t NumParsePercent(double *value, char *text);
int16_t NumParsePlain(double *value, const char *text);
// "m/d/y" or "m/y" (day 0: the last day of the month before); a year
// below 100 gets 1900 added. 0 when the text has another number of "/".
int16_t ParseDate(double *serial, const char *text);
// "h:m:s" or "h:m" into the fraction; the integer part is 0.
int16_t ParseTime(double *serial, const char *text);
// A date and a time separated by blanks; 0 with fewer than two words.
int16_t ParseDateTime(double *serial, const char *text);
// Copies src into dest (size bytes); when src begins with a double quote,
// the copy starts after it and a double quote ending the copy is removed.
int16_t StrUnquote(char *dest, const char *src, uint16_t size);

// Truncation toward 0 of a double to a 32-bit integer that never leaves
// the range: NaN gives 0, values beyond the range the nearest limit.
int32_t DoubleToInt32(double value);
