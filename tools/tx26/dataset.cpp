/*
 * Presents a statistics data set as a sheet of cells: row 0 holds the variable names and each case
 * takes one row from 1 on. A sheet is opened once by kind code, which fixes its column count and
 * sizes the buffer for one case; the cells are then pulled one at a time, row by row and left to
 * right. The row, the column and whether a case is loaded are kept between pulls, and rewinding
 * resets all three. The lookups at the top turn names and codes into kinds.
 */
#include "tools/tx26/dataset.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "converter/columns.h"
#include "converter/readers.h"
#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {

const std::vector<DataSetKind> kKinds = {
    {vantimex::FMT_SPSS, "SPSS", "SPSS portable file"},
    {vantimex::FMT_SAS, "SAS", "SAS transport file (version 5)"},
    {vantimex::FMT_BMDP, "BMDP", "BMDP portable file"},
    {vantimex::FMT_BMDPNS, "BMDPNS", "BMDP New System file"},
    {vantimex::FMT_VANTRIX, "VANT", "VANTRIX title/data pair (.ti and .da)"},
};

const std::string kNone;

// A text longer than the cell's buffer is cut to leave room for the closing zero, and the width is
// the count of bytes kept.
void SetText(Cell *cell, const std::string &text) {
  const size_t n = std::min(text.size(), sizeof cell->text - 1);
  std::memcpy(cell->text, text.data(), n);
  cell->text[n] = '\0';
  cell->type = CELL_TEXT;
  cell->width = int16_t(n);
  cell->decimals = 0;
  cell->flags = CELLF_LEFT;
}

}  // namespace

const std::vector<DataSetKind> &DataSetKinds() { return kKinds; }

// The pointer goes into the constant table, so the caller must not free it; null means no such
// kind.
const DataSetKind *DataSetKindByName(const std::string &name) {
  for (const DataSetKind &k : kKinds)
    if (strcasecmp(k.name, name.c_str()) == 0) return &k;
  return nullptr;
}

const DataSetKind *DataSetKindByCode(int code) {
  for (const DataSetKind &k : kKinds)
    if (k.code == code) return &k;
  return nullptr;
}

bool DataSetReadable(int code) { return vantimex::CanReadKind(code); }

int DetectDataSet(const std::string &path) { return vantimex::DetectDataSetKind(path.c_str()); }

DataSetSheet::DataSetSheet() = default;
// Defined here, where the reader's full type is known, as deleting it needs.
DataSetSheet::~DataSetSheet() = default;

// Appends the reader's last message, stripped of outer blanks, newlines and leading asterisks and
// joined into one line.
void DataSetSheet::Fail(const std::string &what) const {
  std::string message = vantimex::DataSetReader::Message();
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  while (!message.empty() && (message.front() == '\n' || message.front() == '*' || message.front() == ' '))
    message.erase(0, 1);
  for (char &c : message)
    if (c == '\n') c = ' ';
  tx26::Fail(what + (message.empty() ? std::string() : ": " + message));
}

bool DataSetSheet::Open(int code, const std::string &path, const std::string &shown) {
  const DataSetKind *kind = DataSetKindByCode(code);
  shown_ = shown;
  kind_name_ = kind ? kind->name : "a data set";
  reader_ = std::make_unique<vantimex::DataSetReader>();
  if (reader_->Open(code, path) != vantimex::RESULT_OK) {
    Fail("cannot read " + shown + " as " + kind_name_);
    return false;
  }
  if (reader_->count() > TX_MAX_COLS) {
    // Qualified, because the member of the same name would add a reader message that has nothing
    // to do with this limit.
    tx26::Fail(shown + " holds " + std::to_string(reader_->count()) + " variables: a sheet holds at most " +
               std::to_string(TX_MAX_COLS) +
               " columns, so it cannot be read as one (vantimex converts it between statistics files)");
    return false;
  }
  values_.assign(size_t(reader_->count()), vantimex::DataSetValue());
  return true;
}

int DataSetSheet::columns() const { return reader_ ? reader_->count() : 0; }

const std::string &DataSetSheet::name(int col) const { return reader_ ? reader_->name(col) : kNone; }

const std::string &DataSetSheet::label(int col) const { return reader_ ? reader_->label(col) : kNone; }

// Needs an opened reader, unlike the accessors above, which answer 0 or an empty name without one.
void DataSetSheet::ColumnAttributes(int col, int16_t *type, int16_t *width, int16_t *decimals,
                                    uint32_t *flags) const {
  const bool text = reader_->is_text(col);
  *type = text ? CELL_TEXT : CELL_DOUBLE;
  *width = int16_t(reader_->width(col));
  *decimals = text ? 0 : int16_t(reader_->decimals(col));
  *flags = text ? CELLF_LEFT : (reader_->format(col)[0] == 'G' ? CELLF_SCIENTIFIC : 0);
}

bool DataSetSheet::Rewind() {
  row_ = 0;
  col_ = 0;
  have_case_ = false;
  if (reader_->Rewind() < 0) {
    Fail("cannot read " + shown_ + " as " + kind_name_);
    return false;
  }
  return true;
}

// Answers 1 with a cell, 0 at the end of the cases and -1 after reporting a read error.
int DataSetSheet::Next(Cell *cell) {
  const int n = columns();
  for (;;) {
    if (row_ == 0) {
      if (col_ < n) {
        *cell = Cell();
        cell->col = int16_t(col_);
        SetText(cell, reader_->name(col_++));
        return 1;
      }
      row_ = 1;
      have_case_ = false;
    }
    if (!have_case_) {
      const int r = reader_->NextCase(values_.data());
      if (r == 0) return 0;
      if (r < 0) {
        Fail("cannot read " + shown_ + " as " + kind_name_ + " (case " + std::to_string(row_) + ")");
        return -1;
      }
      have_case_ = true;
      col_ = 0;
    }
    while (col_ < n) {
      const int col = col_++;
      std::string &text = values_[size_t(col)].text;
      // A missing value yields no cell, but the column has already moved on, so later values keep
      // their places.
      if (values_[size_t(col)].missing) continue;
      *cell = Cell();
      cell->row = int32_t(row_);
      cell->col = int16_t(col);
      vantimex::TrimRight(text);
      double value = 0;
      const char *end = nullptr;
      // The number must fill the whole text: "12" passes, while "12kg" in a numeric column is kept
      // as text.
      if (!reader_->is_text(col) && vantimex::ParseDecimal(text.c_str(), &value, &end) &&
          vantimex::IsBlankString(end)) {
        ColumnAttributes(col, &cell->type, &cell->width, &cell->decimals, &cell->flags);
        // Whole numbers that fit 16 bits become shorts: with no decimals 42 does, while 40000 and
        // 3.5 stay doubles.
        if (cell->decimals == 0 && value >= -32768 && value <= 32767 && value == std::trunc(value) &&
            !(cell->flags & CELLF_SCIENTIFIC)) {
          cell->type = CELL_SHORT;
          cell->short_value = int16_t(value);
        } else {
          cell->double_value = value;
        }
      } else {
        if (text.empty()) continue;
        SetText(cell, text);
      }
      return 1;
    }
    // Counted even when the case gave no cell, so an entirely missing case leaves an empty row.
    ++row_;
    have_case_ = false;
  }
}

}  // namespace tx26
