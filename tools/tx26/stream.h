// tx26 convert into separated text, streamed: no grid holds the cells, so
// neither the grid's row limit nor the pool's size bounds the file.
//
// The source is imported with the no-store and any-size flags on a thread
// of its own (its own client), and the target's export runs on the
// calling thread beside it, joined by a bounded queue of cells (10 MiB):
// the export's fetch callback answers each place from the head of the
// queue. The export starts once the first row is whole, with the columns
// the source has then and one row; each next cell's row is added as it
// comes, and at the end the rows of the source's whole size. A source
// whose size turns out otherwise (a wider row later, a size the import
// sets) is read again in two passes: a first pass keeps only its size,
// column attributes and print texts, and the export starts when it ends,
// while a second import fills the queue. Only cells that arrive row by
// row, column by column, can be streamed; a source found otherwise (Lotus
// files are often stored column by column) goes through the grid instead
// (StreamResult::OutOfOrder), and what was written is thrown away.
#pragma once

#include <cstdint>
#include <functional>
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

// Called by the export's side every kWrittenCells cells (when given): the
// target's bytes so far may be sent on to the disk, so that the flush
// before the rename has less left to wait for.
using WrittenHint = std::function<void()>;
constexpr uint32_t kWrittenCells = 32768;

// Streams the source (read as from) into the file writer_name as to.
StreamOutcome StreamConvert(const std::string &in_path, const std::string &from, const std::string &writer_name,
                            const std::string &to, Progress *progress, const ConvertPolicy &policy,
                            const WrittenHint &written = {});

class DataSetSheet;
// Streams an open data set (at its first row) into the file writer_name
// as to: a first read counts its rows, the export then reads it again,
// cell by cell as each place is asked for. The rows of any count go.
StreamOutcome StreamDataSet(DataSetSheet *sheet, const std::string &writer_name, const std::string &to,
                            Progress *progress, const ConvertPolicy &policy, const WrittenHint &written = {});

}  // namespace tx26
