// tx26 convert into separated text, streamed: no grid holds the cells, so
// neither the grid's row limit nor the pool's size bounds the file.
//
// A first pass reads the source with the no-store and any-size flags and
// keeps only its size, column attributes and print texts (and stops at the
// first cell that comes before one already seen). The second import runs
// on a thread of its own (its own client), started beside the first pass,
// and the target's export on the calling thread once the size is known,
// joined by a bounded queue of cells (10 MiB: the second import can run
// ahead by the whole of an ordinary file): the export's fetch callback
// answers each place from the head of the queue, and a cell outside the
// size the first pass saw means the source changed between the passes.
// Only cells that arrive row by row, column by column, can be
// streamed; a source found otherwise (Lotus files are often stored column
// by column) goes through the grid instead (StreamResult::OutOfOrder), and
// what was written is thrown away.
#pragma once

#include <cstdint>
#include <string>

#include "tools/tx26/cells.h"

namespace tx26 {

class Progress;

// The formats of the separated-text filter, which the export writes row by
// row and so can take from a stream.
bool IsStreamTarget(const std::string &format);

enum class StreamResult {
  Done,        // the target is written
  OutOfOrder,  // nothing usable written: convert through the grid
  ReadFailed,  // the source could not be read (read_error tells)
  WriteFailed  // the target could not be written (write_error tells)
};

struct StreamOutcome {
  StreamResult result = StreamResult::Done;
  int16_t read_error = 0;
  int16_t write_error = 0;
  TextCounts counts;  // of the texts transcoded
};

// Streams the source (read as from) into the file writer_name as to.
StreamOutcome StreamConvert(const std::string &in_path, const std::string &from, const std::string &writer_name,
                            const std::string &to, Progress *progress, const ConvertPolicy &policy);

class DataSetSheet;
// Streams an open data set (at its first row) into the file writer_name
// as to: a first read counts its rows, the export then reads it again,
// cell by cell as each place is asked for. The rows of any count go.
StreamOutcome StreamDataSet(DataSetSheet *sheet, const std::string &writer_name, const std::string &to,
                            Progress *progress, const ConvertPolicy &policy);

}  // namespace tx26
