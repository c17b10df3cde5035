// tx26: statistics data sets (SPSS portable, SAS transport, BMDP portable
// and New System files, title/data pairs) read as a sheet through the
// converter's own readers: the names in row 0, then one case per row;
// numeric variables give number cells, text variables text cells, missing
// values empty cells.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/tx26/cells.h"

namespace vantimex {
class DataSetReader;
struct DataSetValue;
}  // namespace vantimex

namespace tx26 {

struct DataSetKind {
  int code;                 // the converter's format code
  const char *name;         // as tx26 names the format
  const char *description;
};
// The kinds in the order tx26 lists them.
const std::vector<DataSetKind> &DataSetKinds();
// The kind of a format name (any letter case), or null.
const DataSetKind *DataSetKindByName(const std::string &name);
const DataSetKind *DataSetKindByCode(int code);
// Whether reading the kind is built.
bool DataSetReadable(int code);
// The kind of a statistics file (a title/data pair by its .ti file), or 0.
int DetectDataSet(const std::string &path);

class DataSetSheet {
 public:
  DataSetSheet();
  ~DataSetSheet();
  DataSetSheet(const DataSetSheet &) = delete;
  DataSetSheet &operator=(const DataSetSheet &) = delete;

  // Opens the data set; false after reporting on stderr: the reader's
  // message, or a data set wider than a sheet's 256 columns.
  bool Open(int code, const std::string &path, const std::string &shown);
  int columns() const;
  const std::string &name(int col) const;
  const std::string &label(int col) const;
  // The column's attributes as a sheet keeps them (a text or a number
  // column, its width and decimals; the name is name()).
  void ColumnAttributes(int col, int16_t *type, int16_t *width, int16_t *decimals, uint32_t *flags) const;

  // The next cell, row by row (missing values give no cell): 1, 0 after
  // the last, -1 after a failure (reported on stderr).
  int Next(Cell *cell);
  // Back to row 0; false after reporting.
  bool Rewind();
  // The rows read so far (the names' row included).
  int64_t rows() const { return row_; }

 private:
  void Fail(const std::string &what) const;

  std::unique_ptr<vantimex::DataSetReader> reader_;
  std::vector<vantimex::DataSetValue> values_;
  std::string shown_, kind_name_;
  int64_t row_ = 0;  // the row being read
  int col_ = 0;      // the next column of that row
  bool have_case_ = false;
};

}  // namespace tx26
