// Our Excel 5.0 files read by independent readers, beyond the cells that
// excel_export_interop_test.cpp compares for every version: the print
// header and footer (Gnumeric's own file, LibreOffice's flat ODS through
// its "MS Excel 95" filter; xlrd keeps neither), dates and times as
// LibreOffice's calendar values, and the largest sheet we write (16,384
// rows), which xlrd and Gnumeric read to its last row. Tests skip with a
// message when a peer is not installed (tests/interop/install_peers.sh).
#include <gtest/gtest.h>

#include "excel_export_peers.h"

namespace {

using namespace exportpeers;
using sheettest::Double;
using sheettest::SetCell;
using sheettest::Text;

constexpr const char *kHeader = "&LTabulex&CQuarterly report&RConfidential";
constexpr const char *kFooter = "&CPage &P";

// The text between <tag ...> and </tag> after from, its markup taken out
// (entities as they stand); "" when there is none.
std::string Element(const std::string &xml, const std::string &tag, size_t from = 0) {
  const size_t open = xml.find("<" + tag, from);
  if (open == std::string::npos) return "";
  const size_t body = xml.find('>', open);
  const size_t close = xml.find("</" + tag + ">", open);
  if (body == std::string::npos || close == std::string::npos || body > close) return "";
  std::string text;
  bool in_tag = false;
  for (size_t i = body + 1; i < close; ++i) {
    if (xml[i] == '<') in_tag = true;
    if (!in_tag && xml[i] != '\n') text += xml[i];
    if (xml[i] == '>') in_tag = false;
  }
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The value of attribute name in the element that starts at or after from.
std::string Attribute(const std::string &xml, size_t from, const std::string &name) {
  const size_t end = xml.find('>', from);
  const size_t at = xml.find(" " + name + "=\"", from);
  if (at == std::string::npos || at > end) return "";
  const size_t value = at + name.size() + 3;
  return xml.substr(value, xml.find('"', value) - value);
}

class Xls5ExportInterop : public ExcelExportInterop {};

// Gnumeric keeps the three parts of each, its own field names for Excel's
// codes (&P is &[PAGE]).
TEST_F(Xls5ExportInterop, GnumericReadsTheHeaderAndFooter) {
  if (!testpeers::Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  const std::string name = ExportSheet("XLS5", kHeader, kFooter);
  ASSERT_TRUE(Shell("ssconvert -T Gnumeric_XmlIO:sax '" + name + "' ours.gnumeric && zcat -f ours.gnumeric >ours.xml"));
  const std::string xml = testfiles::read_bytes(Path("ours.xml"));
  const size_t header = xml.find("<gnm:Header ");
  const size_t footer = xml.find("<gnm:Footer ");
  ASSERT_NE(header, std::string::npos) << xml.substr(0, 400);
  ASSERT_NE(footer, std::string::npos);
  EXPECT_EQ(Attribute(xml, header, "Left"), "Tabulex");
  EXPECT_EQ(Attribute(xml, header, "Middle"), "Quarterly report");
  EXPECT_EQ(Attribute(xml, header, "Right"), "Confidential");
  EXPECT_EQ(Attribute(xml, footer, "Left"), "");
  EXPECT_EQ(Attribute(xml, footer, "Middle"), "Page &amp;[PAGE]");
  EXPECT_EQ(Attribute(xml, footer, "Right"), "");
}

// LibreOffice's page style holds the header's three regions and the
// footer's page number; the cells hold dates, a time of day and a date
// with a time as calendar values.
TEST_F(Xls5ExportInterop, LibreOfficeReadsHeaderFooterAndDates) {
  if (!testpeers::Have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  FILECTX *ctx = Create("XLS5", "dates.xls");
  TFILESETPRINTHEADER(ctx, kHeader);
  TFILESETPRINTFOOTER(ctx, kFooter);
  SetCell(ctx, Double(0, 0, kBase + 41689, 0, CELLF_DATE_MDY));
  SetCell(ctx, Double(0, 1, kBase + 36526, 0, CELLF_DATE_MY));
  SetCell(ctx, Double(0, 2, 0.75, 0, CELLF_TIME_HMS));
  SetCell(ctx, Double(0, 3, kBase + 45000.5, 0, CELLF_DATETIME));
  ASSERT_EQ(Close(ctx), 0);
  ASSERT_TRUE(Shell("soffice -env:UserInstallation=file://" + Path("lo-profile") +
                    " --headless --norestore --nolockcheck --infilter='MS Excel 95' --convert-to fods --outdir lo"
                    " dates.xls"));
  const std::string xml = testfiles::read_bytes(Path("lo/dates.fods"));
  const size_t page = xml.find("<style:master-page");
  ASSERT_NE(page, std::string::npos) << xml.substr(0, 400);
  const size_t header = xml.find("<style:header>", page);
  EXPECT_EQ(Element(xml, "style:region-left", header), "Tabulex");
  EXPECT_EQ(Element(xml, "style:region-center", header), "Quarterly report");
  EXPECT_EQ(Element(xml, "style:region-right", header), "Confidential");
  EXPECT_EQ(Element(xml, "style:footer", page), "Page 1");

  std::vector<std::string> values;
  for (size_t at = xml.find("<table:table-cell "); at != std::string::npos && values.size() < 4;
       at = xml.find("<table:table-cell ", at + 1)) {
    const std::string type = Attribute(xml, at, "office:value-type");
    if (type == "date") values.push_back(Attribute(xml, at, "office:date-value"));
    if (type == "time") values.push_back(Attribute(xml, at, "office:time-value"));
  }
  EXPECT_EQ(values, (std::vector<std::string>{"2014-02-19", "2000-01-01", "PT18H00M00S", "2023-03-15T12:00:00"}));
}

// 16,384 rows, the most an Excel 5.0 sheet has and we write: xlrd and
// Gnumeric read the last row (neither takes a row after it in a BIFF5
// file).
TEST_F(Xls5ExportInterop, TheLargestSheetReadsToItsLastRow) {
  const bool xlrd = testpeers::HavePython("xlrd"), gnumeric = testpeers::Have("ssconvert");
  if (!xlrd && !gnumeric) GTEST_SKIP() << "neither xlrd for /usr/bin/python3 nor ssconvert (gnumeric) is installed";
  FILECTX *ctx = Create("XLS5", "largest.xls");
  SetCell(ctx, Text(0, 0, "first"));
  SetCell(ctx, Double(16383, 1, 16383.5, 1));
  ASSERT_EQ(Close(ctx), 0);
  if (xlrd) {
    ASSERT_TRUE(Shell(std::string(testpeers::kPython) + " " EXCEL_INTEROP_DIR "/xlrd_cells.py largest.xls"));
    EXPECT_EQ(testfiles::read_bytes(Path("peer.out")), "0\t0\ts\tfirst\n16383\t1\tn\t16383.5\n");
  }
  if (gnumeric) {
    ASSERT_TRUE(Shell("ssconvert -T Gnumeric_stf:stf_assistant -O 'separator=, format=raw' largest.xls largest.csv"));
    EXPECT_EQ(testfiles::read_bytes(Path("peer.out")), "") << "Gnumeric complained";
    const Grid grid = CsvGrid(testfiles::read_bytes(Path("largest.csv")));
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_EQ(grid.at({0, 0}), "first");
    EXPECT_EQ(grid.at({16383, 1}), "16383.5");
  }
}

}  // namespace
