// Lotus release 3 and 4 worksheets exchanged with independent programs:
// what we write as WK3 and WK4 (both release 3 files) is read by Gnumeric
// (ssconvert), libwps (wks2csv, which shows 6 significant digits) and
// LibreOffice (its WPS_Lotus_Calc import filter) with the same values; WK3
// files written by SheetJS are read by us with the values Gnumeric reads
// from them. (SheetJS writes some numbers wrongly, 0 and most fractions
// among them; Gnumeric and we read the same wrong bytes.)
#include <string>

#include "lotus_peers.h"

namespace {

using namespace lotuspeers;

const char *const kFormats[] = {"WK3", "WK4"};

TEST_F(LotusInterop, GnumericReadsOurWk3Exports) {
  if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  for (const char *format : kFormats) {
    std::string name = std::string("ours.") + format;
    Export(name, format);
    ExpectSheet(Gnumeric(name), (std::string("gnumeric/") + format).c_str(), 1e-15, true);
  }
}

TEST_F(LotusInterop, LibwpsReadsOurWk3Exports) {
  if (!Have("wks2csv")) GTEST_SKIP() << "wks2csv (libwps-tools) is not installed";
  for (const char *format : kFormats) {
    std::string name = std::string("ours.") + format;
    Export(name, format);
    ExpectSheet(Libwps(name), (std::string("libwps/") + format).c_str(), 5e-6, false);
  }
}

// Its release 3 filter (libwps) keeps 8 significant digits of a 10-byte
// real: 123456789.125 becomes 123456790 in LibreOffice's own cell (its flat
// ODS shows that value too), as in Lotus's own files.
TEST_F(LotusInterop, LibreOfficeReadsOurWk3Exports) {
  if (!Have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  for (const char *format : kFormats) {
    std::string name = std::string("ours.") + format;
    Export(name, format);
    ExpectSheet(LibreOffice(name, "WPS_Lotus_Calc"), (std::string("libreoffice/") + format).c_str(), 5e-8, false);
  }
}

TEST_F(LotusInterop, SheetJsWk3ReadAsGnumericReadsIt) {
  if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  if (!HaveSheetJs()) GTEST_SKIP() << "node with the SheetJS package (npm xlsx) is not installed";
  ASSERT_TRUE(Shell(std::string("node ") + LOTUS_INTEROP_DIR + "/make_wk1.js sheetjs.wk3"));
  ExpectReadAsGnumericReads("sheetjs.wk3", "WK3", 18);
}

}  // namespace
