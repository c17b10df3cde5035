// What the worksheet filters of every Lotus release share: the cell
// format byte and the label prefix in both directions, record texts, dates,
// and the start of an import.
//
// Format byte: bit 7 protection (1 = protected), bits 4-6 the kind,
// bits 0-3 the decimals (kinds 0 to 6) or the special code (kind 7).
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/records.h"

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

// A label record: its header, the cell's place (place_bytes bytes, put by
// put_place()), the label prefix of the cell's display form, its text cut
// to max_text characters, and a NUL.
template <class PutPlace>
void LotusPutLabel(FilterOutput &out, uint16_t opcode, const CELLREC &cell, size_t max_text, uint16_t place_bytes,
                   PutPlace &&put_place) {
  const size_t n = strnlen(cell.szText, max_text);
  out.put_record(opcode, uint16_t(place_bytes + 1 + n + 1));
  put_place();
  out.put_byte(LotusPrefixFromFlags(cell.dwFlags));
  out.put(cell.szText, n);
  out.put_byte(0);
}

// The text of a record (a label, a formula's string value) from
// data[from] up to its NUL or the end of the record, whichever comes
// first, copied into out and cut to out_size - 1 characters. Returns the
// length of the text in the record.
size_t LotusRecordText(const uint8_t *data, size_t length, size_t from, char *out, size_t out_size);

// Dates: a date cell's value in the file counts days from 30 December
// 1899; its serial is that count plus kSerialSpreadsheetBase. Cells with a
// time form only (no date) keep their value.
double LotusValueToSerial(double value, uint32_t flags);
double LotusSerialToValue(double serial, uint32_t flags);

// The record frame of every release: a record of this length or more is
// refused (TX26_ERR_RECORD_LENGTH, result 0). The reader's buffer holds the
// longest record many times over, so that records come out of it without a
// system call each.
constexpr uint16_t kLotusMaxRecordLength = 4096;
constexpr size_t kLotusReadBuffer = 32768;

// An import entry point: the job and the data file, the record reader, the
// column slots as text of width 10, then the record loop with the rules,
// each record handed to Importer(ctx, reader, cell).record(opcode, data,
// length). The import's result: 1 at the end record or the end of the
// file, 0 after a failure or an abort (unless an abort is to succeed).
template <class Importer>
int16_t LotusImport(FILECTX *ctx, const RecordRules &rules) {
  FilterJob job(ctx);
  if (!job.ok() || !job.open(kBinaryRead)) return 0;
  FilterRecordReader in(job.file(), kLotusReadBuffer);
  if (!in.ok()) return 0;
  FileSetAllColAttributes(ctx, CELL_TEXT, 10, 0, CELLF_LEFT, nullptr);
  Importer importer(ctx, in, job.cell());
  return FilterRecordLoop(ctx, in, job.cell(), rules,
                          [&importer](uint16_t opcode, const uint8_t *data, uint16_t length) {
                            return importer.record(opcode, data, length);
                          });
}
