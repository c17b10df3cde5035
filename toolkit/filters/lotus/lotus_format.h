// The Lotus cell format byte and the label prefix, in both directions,
// for the worksheet filters of every Lotus release.
//
// Format byte: bit 7 protection (1 = protected), bits 4-6 the kind,
// bits 0-3 the decimals (kinds 0 to 6) or the special code (kind 7).
#pragma once

#include <cstdint>

// Releases 3 and 4 read and write a few format bytes differently from
// releases 1 and 2 (kind 0, special codes 13 and 15, the order of the
// kinds on export).
enum class LotusRelease { k1and2, k3and4 };

struct LotusCellFormat {
  uint32_t flags;    // CELLF_... display form
  int16_t decimals;
};

// The display form of a format byte.
LotusCellFormat LotusFormatToFlags(uint8_t format, LotusRelease release = LotusRelease::k1and2);
// The format byte of a display form.
uint8_t LotusFormatFromFlags(uint32_t flags, int16_t decimals, LotusRelease release = LotusRelease::k1and2);

// The alignment flag of a label prefix character; any character that is
// not a prefix gives left alignment.
uint32_t LotusPrefixToFlag(uint8_t prefix);
// The label prefix of a display form (left alignment when none is set).
uint8_t LotusPrefixFromFlags(uint32_t flags);


// Dates: a date cell's value in the file counts days from 30 December
// 1899; its serial is that count plus kSerialSpreadsheetBase. Cells with a
// time form only (no date) keep their value.
double LotusValueToSerial(double value, uint32_t flags);
double LotusSerialToValue(double serial, uint32_t flags);
