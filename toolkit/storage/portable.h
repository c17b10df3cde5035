// Internal formatted print and scan of the portable layer. Both work in the
// C locale whatever the host application set, and the print is bounded.
#pragma once

#include <cstdarg>
#include <cstddef>

// printf rules into buf of size bytes (always terminated when size > 0);
// returns the length the full text would have.
int StrFormat(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int StrFormatV(char *buf, size_t size, const char *fmt, va_list ap);
// scanf rules; returns the number of items assigned (EOF as sscanf).
int StrScan(const char *str, const char *fmt, ...) __attribute__((format(scanf, 2, 3)));
// At most 255 characters shown in a message box titled "OUTPUT".
int MsgBoxFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Reads one decimal number (blanks, sign, digits with at most one point,
// an exponent only when digits follow it) at the start of str, after C
// blanks. No hexadecimal, infinity or NaN syntax. Returns the first byte
// after the number and stores its value, correctly rounded (±HUGE_VAL on
// overflow); returns nullptr and stores nothing when no number starts there.
const char *ScanDecimal(const char *str, double *value);
// 10^0 to 10^22: the powers of ten a double holds exactly.
inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The fast path of ScanDecimal, on bytes that need no NUL: a plain decimal
// at the start of [p, end) (C blanks, a sign, digits with at most one
// point, not followed by an exponent) of at most 19 digits whose value
// without the point is at most 2^53 and that has at most 22 decimals is
// those digits divided by a power of ten: both are exact doubles, and the
// one division rounds to the nearest double, as ScanDecimal does. Stores
// that value and gives true; false (nothing stored) for anything else.
bool ScanPlainDecimal(const char *p, const char *end, double *value);
// The n bytes at p when they are nothing but a plain decimal (a '-' or
// none, then at least one digit in all, with one point among them or none)
// whose value ScanPlainDecimal's fast path gives: that value into *value,
// the index of the point (n when there is none) into *point, and true.
// False (nothing stored) for any other text, to be read the usual way.
bool ScanBareDecimal(const char *p, size_t n, double *value, size_t *point);
