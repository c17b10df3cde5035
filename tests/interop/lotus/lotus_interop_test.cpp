// Lotus release 1 and 2 worksheets exchanged with independent programs:
// what we write as WKS and WK1 is read by Gnumeric (ssconvert), libwps
// (wks2csv, which shows 6 significant digits) and LibreOffice with the
// same values; WK1 files written by SheetJS are read by us with the values
// Gnumeric reads from them.
#include <string>

#include "lotus_peers.h"

namespace {

using namespace lotuspeers;

TEST_F(LotusInterop, GnumericReadsOurExports) {
  if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  for (const char *format : {"WKS", "WK1"}) {
    std::string name = std::string("ours.") + format;
    Export(name, format);
    ExpectSheet(Gnumeric(name), (std::string("gnumeric/") + format).c_str(), 1e-15, true);
  }
}

TEST_F(LotusInterop, LibwpsReadsOurExports) {
  if (!Have("wks2csv")) GTEST_SKIP() << "wks2csv (libwps-tools) is not installed";
  for (const char *format : {"WKS", "WK1"}) {
    std::string name = std::string("ours.") + format;
    Export(name, format);
    ExpectSheet(Libwps(name), (std::string("libwps/") + format).c_str(), 5e-6, false);
  }
}

TEST_F(LotusInterop, LibreOfficeReadsOurExports) {
  if (!Have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  for (const char *format : {"WKS", "WK1"}) {
    std::string name = std::string("ours.") + format;
    Export(name, format);
    ExpectSheet(LibreOffice(name, "Lotus"), (std::string("libreoffice/") + format).c_str(), 1e-12, false);
  }
}

// A WK1 file from SheetJS: every cell we read is the one Gnumeric reads.
TEST_F(LotusInterop, SheetJsWorksheetsReadAsGnumericReadsThem) {
  if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  if (!HaveSheetJs()) GTEST_SKIP() << "node with the SheetJS package (npm xlsx) is not installed";
  ASSERT_TRUE(Shell(std::string("node ") + LOTUS_INTEROP_DIR + "/make_wk1.js sheetjs.wk1"));
  ExpectReadAsGnumericReads("sheetjs.wk1", "WK1", 20);
}

}  // namespace
