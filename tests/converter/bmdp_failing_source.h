// A source whose data fail only after the writer has made its target: the
// title/data reader is replaced by one that names two numeric variables A
// and B, passes its scan pass, gives the case 1 2 and then `result` (with
// `text`) for the first cell of the next case.
#pragma once

#include <string>

#include "converter/columns.h"
#include "converter/vantimex.h"

namespace vtest {

class FailingSource {
 public:
  FailingSource(int result, const char *text, const char *message) {
    result_ = result;
    text_ = text;
    message_ = message;
    vantimex::ReplaceReaderForTest(vantimex::FMT_VANTRIX, &kOps);
  }
  ~FailingSource() { vantimex::ReplaceReaderForTest(vantimex::FMT_VANTRIX, nullptr); }
  FailingSource(const FailingSource &) = delete;
  FailingSource &operator=(const FailingSource &) = delete;

 private:
  static int NumVar(vantimex::TextFile *) { return 2; }
  static int FileInfo(vantimex::TextFile *f, int count, int) {
    vantimex::InitColumnFormats(count);
    vantimex::SetNumericFormat(1, 0);
    vantimex::SetNumericFormat(2, 1);
    cells_ = 0;
    return vantimex::RemDataLocation(f);
  }
  static int VarName(vantimex::TextFile *, int index, int, std::string &name, std::string *) {
    name.assign(1, index == 0 ? 'A' : 'B');
    return vantimex::RESULT_OK;
  }
  static int DataCell(vantimex::TextFile *, int, std::string &text, int) {
    if (cells_ < 2) {
      text = std::to_string(++cells_);
      return vantimex::CELL_VALUE;
    }
    text = text_;
    if (message_) vantimex::SetMessage("%s", message_);
    return result_;
  }
  static inline int result_ = 0;
  static inline const char *text_ = "";
  static inline const char *message_ = nullptr;
  static inline int cells_ = 0;
  static inline const vantimex::ReaderOps kOps = {nullptr, NumVar, FileInfo, VarName, DataCell, nullptr};
};

}  // namespace vtest
