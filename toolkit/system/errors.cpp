// The texts of the error codes.
#include "toolkit/storage/portable.h"
#include "tx26/core.h"
#include "tx26/system.h"

namespace {

struct ErrorText {
  // The search key. It must be unique in the table, since the search stops at the first match and
  // a second row with the same code would never be reached.
  int16_t code;
  const char *text;
};

// The texts are the system's own, typing errors included: applications
// compare them and show them as they are.
constexpr ErrorText kErrorTexts[] = {
    {0, "No Error. Default Error State/Code."},
    {1, "Fatal Internal System Error."},
    {10, "File could not be opened."},
    {11, "File use mismatches the mode in which it was opened."},
    {12, "Invalid File open flags have been specified."},
    {13, "File name specified is invalid or NULL."},
    {14, "The data being read in from the data file is corrupted."},
    {15, "It is not possible to accurately guess the file format."},
    {16, "The specified file is password protected and could not be opened."},
    {30, "Internal Error - Filter Init Mode."},
    {31, "Internal Error - Filter Index."},
    {32, "Internal Error - Filter Function Load."},
    {50, "Format Name."},
    {51, "Internal Error - Format Index."},
    {70, "Column Limits."},
    {71, "Cell Area Limits."},
    {72, "Row Non Sequential."},
    {90, "Mem Alloc Lock."},
    {91, "Buffer Too Small."},
    {111, "Internal Error - Object Id."},
    {112, "Internal Error - Object Invalid."},
    {120, "Internal Error - Pool New."},
    {121, "Internal Error - Table New."},
    {122, "Internal Error - Memory Failure."},
    {123, "Internal Error - File Record Length."},
    {124, "Internal Error - Filter Error."},
    {125, "No Disk Space."},
    {130, "Application Supplied Callback Failed."},
    {140, "Unmatched Init's and Exit's."},
    {141, "Max filter limit reached."},
    {142, "Max function limit reached."},
    {143, "Incorrect Function Index."},
    {144, "Max format limit reached."},
    {145, "Max field size limit reached."},
    {146, "The callback aborted the process."},
    {147, "A incorrect/invalid argument was supplied."},
    {148, "A duplicated format name was supplied."},
    {149, "An extra TSysInit was invoked."},
    {150, "An extra TSysExit was invoked."},
    {151, "The max client limit was reached."},
    {152, "The client index is invalid."},
    {153, "Could not create temp file."},
    {154, "Row specified is beyond actual max rows in file."},
    {155, "An invalid option has been specified."},
    {160, "A range index exceeded the valid limits."},
    {161, "The max number of rows/cols/tables has been exceeded."},
    {162, "There is a mismatch is data types."},
};
// Adding or dropping a row stops the build until this number is changed to match, which catches a
// line lost by accident.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == 47);

}  // namespace

// Takes no lock and needs no registered client, so it also works before TSYSINIT and leaves the
// caller's error code alone. The result is 1 on every path, even for an unknown code or an
// unusable buffer.
extern "C" TX26_API int16_t TSYSGETERRORMSG(int16_t code, char *buffer, int16_t size) {
  // A negative size would otherwise become a huge unsigned one.
  if (!buffer || size <= 0) return 1;
  // The codes have gaps, so they cannot serve as array indices and the rows are searched in turn.
  for (const ErrorText &e : kErrorTexts)
    if (e.code == code) {
      // The size is positive here, so the cast keeps its value. Code 125 with size 8 stores "No
      // Disk" and the terminator.
      W_STRMEMCPY(buffer, e.text, uint16_t(size));
      return 1;
    }
  // Reached only when no row matched: code 17 yields "Error: No Error String for Code=[E17]",
  // which needs 38 bytes with its terminator.
  StrFormat(buffer, size_t(size), "Error: No Error String for Code=[E%d]", code);
  return 1;
}
