// Our Excel 2.x, 3.x, 4.0 and 5.0 files read by independent readers: xlrd
// (xlrd_cells.py: values, texts, dates, booleans), LibreOffice headless
// (values and texts, through CSV; Excel 5.0 through its "MS Excel 95"
// filter) and Gnumeric's ssconvert (raw values: numbers of every version;
// texts, dates and booleans of 3.x to 5.0, as Gnumeric drops the texts of
// Excel 2.x files without XF records). Each
// peer must show exactly the cells we wrote. Tests skip with a message when
// a peer is not installed (tests/interop/install_peers.sh).
#include <gtest/gtest.h>

#include "excel_export_peers.h"

namespace {

using namespace exportpeers;

// xlrd: numbers to the last bit, texts, dates as day numbers (times of day
// as the fraction), booleans.
TEST_F(ExcelExportInterop, XlrdReadsWhatWeWrote) {
  if (!testpeers::HavePython("xlrd")) GTEST_SKIP() << "xlrd for /usr/bin/python3 is not installed (python3-xlrd)";
  for (const char *format : {"XLS2", "XLS3", "XLS4", "XLS5"}) {
    const std::string name = ExportSheet(format);
    ASSERT_TRUE(Shell(std::string(testpeers::kPython) + " " EXCEL_INTEROP_DIR "/xlrd_cells.py '" + name + "'"));
    Grid peer;
    std::map<std::pair<int32_t, int16_t>, char> kinds;
    for (const testfiles::PeerLine &l : testfiles::read_peer_lines(testfiles::read_bytes(Path("peer.out")))) {
      peer[{l.row, l.col}] = l.value;
      kinds[{l.row, l.col}] = l.kind;
    }
    ExpectCells(
        peer, std::string("xlrd/") + format, [](const Value &) { return true; },
        [&](const Value &v, const std::string &got) {
          const char kind = kinds[{v.row, v.col}];
          switch (v.kind) {
            case kText:
              return kind == 's' && testpeers::Unescape(got) == TextOf(v);
            case kBool:
              return kind == 'b' && Number(got) == v.number;
            case kDate:
            case kTime:
              return kind == 'd' && Number(got) == v.number;
            case kNumber:
              break;
          }
          return kind == 'n' && Number(got) == v.number;
        });
  }
}

// LibreOffice: numbers as they stand (CSV with the cell contents, not as
// shown, though percentages keep their sign) and texts; dates, times and
// truth values are shown in its own forms and not compared.
TEST_F(ExcelExportInterop, LibreOfficeReadsValuesAndTexts) {
  if (!testpeers::Have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  for (const char *format : {"XLS2", "XLS3", "XLS4", "XLS5"}) {
    const std::string name = ExportSheet(format);
    const std::string filter = format[3] == '5' ? " --infilter='MS Excel 95'" : "";
    ASSERT_TRUE(Shell("soffice -env:UserInstallation=file://" + Path("lo-profile") +
                      " --headless --norestore --nolockcheck" + filter +
                      " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false'"
                      " --outdir lo '" + name + "'"));
    const Grid peer = CsvGrid(testfiles::read_bytes(Path("lo/" + name.substr(0, name.size() - 4) + ".csv")));
    ExpectCells(
        peer, std::string("libreoffice/") + format, [](const Value &v) { return v.kind == kNumber || v.kind == kText; },
        [](const Value &v, const std::string &got) {
          if (v.kind == kText) return got == TextOf(v);
          // Its CSV holds 15 significant digits.
          return std::fabs(Number(got) - v.number) <= std::fabs(v.number) * 1e-14;
        });
  }
}

// Gnumeric's raw values: numbers (to the last bit) of every version; of
// 3.x and 4.0 also the texts, dates and times as day numbers, truth values.
TEST_F(ExcelExportInterop, GnumericReadsWhatWeWrote) {
  if (!testpeers::Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  for (const char *format : {"XLS2", "XLS3", "XLS4", "XLS5"}) {
    const bool two = format[3] == '2';
    const std::string name = ExportSheet(format);
    const std::string csv = name + ".csv";
    ASSERT_TRUE(Shell("ssconvert -T Gnumeric_stf:stf_assistant -O 'separator=, quoting-mode=auto format=raw' '" +
                      name + "' '" + csv + "'"));
    if (!two) {
      EXPECT_EQ(testfiles::read_bytes(Path("peer.out")), "") << format << ": Gnumeric complained";
    }
    ExpectCells(
        CsvGrid(testfiles::read_bytes(Path(csv))), std::string("gnumeric/") + format,
        [two](const Value &v) { return !two || v.kind == kNumber; },
        [](const Value &v, const std::string &got) {
          if (v.kind == kText) return got == TextOf(v);
          if (v.kind == kBool) return got == (v.number ? "TRUE" : "FALSE");
          // Raw values are printed to 17 significant digits at most.
          return std::fabs(Number(got) - v.number) <= std::fabs(v.number) * 1e-16;
        });
  }
}

}  // namespace
