// The filter and format registry and the built-in filters' registration.
#include <cstring>
#include <string>

#include "system_fixture.h"
#include "toolkit/filters/registration.h"

namespace {

// Checks the filter and format registry against a table of expected rows, going through lookups by
// index and by name, registration, calls through filter entries, and teardown. Tests on the
// fixture run as a registered client whose logging handler collects error codes. Reports() returns
// those codes and empties the log, so each expected list covers just the calls since the previous
// Reports(). A test that adds rows relies on the fixture's TSYSEXIT to drop the registry before
// the next test counts from 8 filters and 26 formats again.
struct BuiltinFilter {
  const char *name, *description;
  uint32_t caps, work_area;
  // Pairs of format name and description, in the order the filter registers them.
  std::vector<std::pair<const char *, const char *>> formats;
};
// Position is part of the expectation: a row's place is its filter index, and the formats counted
// through all rows give the format indices. WK3 holds 0 and 1, WKS 2 to 6, and so on up to ASV
// with 18 to 25, which puts CSV at 20. Inserting or moving a row shifts the literal indices used
// in the tests below.
const BuiltinFilter kBuiltins[] = {
    {"WK3",
     "Lotus 123 (Ver 3.X and above)",
     0x160,
     2064,
     {{"WK3", "Lotus 123 (Ver 3.X)"}, {"WK4", "Lotus 123 (Ver 4.X)"}}},
    {"WKS",
     "Lotus 123 (Ver 1.X and Ver 2.X)",
     0x160,
     1028,
     {{"WKS", "Lotus 123 (Ver 1.X)"},
      {"WKQ", "Quattro (Ver 1.X)"},
      {"WK1", "Lotus 123 (Ver 2.X)"},
      {"WR1", "Symphony (Ver 1.X)"},
      {"WRK", "Symphony (Ver 2.X)"}}},
    {"XLS5",
     "Micorsoft Excel 5.0",
     0x160,
     12463,
     {{"XLS5", "Excel (Ver 5.0)"}, {"XLS5NonOle", "Excel (Ver 5.0) - Non Ole"}}},
    {"XLS",
     "Micorsoft Excel",
     0x160,
     9242,
     {{"XLS2", "Excel (Ver 2.X)"}, {"XLS3", "Excel (Ver 3.X)"}, {"XLS4", "Excel (Ver 4.0)"}}},
    {"DBF",
     "DBase II, III & IV",
     0x150,
     5138,
     {{"DBF3", "DBase III"},
      {"DBF3PLUS", "DBase III Plus"},
      {"DBF4", "DBase IV"},
      {"DBF2", "DBase II"}}},
    {"DIF", "Data Interchange Format", 0x1A8, 68, {{"DIF", "Data Interchange Format"}}},
    {"SYLK", "Microsoft Symbolic Link File Format", 0x188, 4, {{"SYLK", "Microsoft SYLK"}}},
    {"ASV",
     "ASCII Separated Files",
     0x1A9,
     9230,
     {{"TAB", "Tab Separated Values"},
      {"TXT", "Tab Separated Values"},
      {"CSV", "Comma Separated Values"},
      {"QSV", "Quoted String Values"},
      {"ISV", "Intelligent Separated Values"},
      {"SSV", "Space Separated Values"},
      {"SIV", "Intelligent Space Separated Values"},
      {"ETV", "European Intelligent Separated"}}},
};

using RegistryTest = ClientTest;

TEST_F(RegistryTest, BuiltinFiltersAndFormatsInRegistrationOrder) {
  ASSERT_EQ(FilterGetCount(), 8);
  int16_t count = 0;
  ASSERT_EQ(TSYSGETNUMFORMATS(&count), 1);
  ASSERT_EQ(count, 26);
  // Runs on across filters and is not reset per filter, because format indices are global to the
  // registry.
  int16_t format = 0;
  for (int16_t filter = 0; filter < 8; ++filter) {
    const BuiltinFilter &b = kBuiltins[filter];
    SCOPED_TRACE(b.name);
    char text[64];
    uint32_t caps = 0, size = 0;
    EXPECT_EQ(FilterGetName(filter, text, sizeof text), 1);
    EXPECT_STREQ(text, b.name);
    EXPECT_EQ(FilterGetCaps(filter, &caps), 1);
    EXPECT_EQ(caps, b.caps);
    EXPECT_EQ(FilterGetContextSize(filter, &size), 1);
    EXPECT_EQ(size, b.work_area);
    // Every entry point is bound to the filter's own export.
    const std::string p = b.name;
    // Must stay in the order of the entry numbers, since suffixes[e] is compared with entry e.
    const std::string suffixes[] = {"_InitFilter", "_IsFileThisFormat", "_GetFileCaps",
                                    "_ImportFile", "_ExportFile"};
    for (int16_t e = 0; e < kFilterEntryCount; ++e) {
      FilterProc proc = FilterGetEntry(filter, e);
      EXPECT_NE(proc, nullptr);
      EXPECT_EQ(proc, FilterFindExport((p + suffixes[e]).c_str()));
    }
    // FilterGetEntry returns a generic procedure pointer, which has to be cast back to the entry's
    // real signature before the call.
    auto caps_entry = reinterpret_cast<FilterCapsProc>(FilterGetEntry(filter, kEntryGetFileCaps));
    EXPECT_EQ(caps_entry(1, 2, 3), -1);
    for (const auto &[name, description] : b.formats) {
      int16_t found_filter, found_format;
      EXPECT_EQ(TSYSGETFORMATNAME(format, text, sizeof text), 1);
      EXPECT_STREQ(text, name);
      EXPECT_EQ(TSYSGETFORMATINFO(name, text, sizeof text), 1);
      EXPECT_STREQ(text, description);
      // The lookup by name must lead back to the same pair of indices that the walk by position
      // has reached.
      EXPECT_EQ(FormatLookup(name, &found_filter, &found_format), 1);
      EXPECT_EQ(found_filter, filter);
      EXPECT_EQ(found_format, format);
      EXPECT_EQ(FormatGetFilter(format), filter);
      ++format;
    }
  }
  EXPECT_EQ(format, 26);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(RegistryTest, FormatNameBounds) {
  char name[32];
  EXPECT_EQ(TSYSGETFORMATNAME(0, name, sizeof name), 1);
  EXPECT_STREQ(name, "WK3");
  EXPECT_EQ(TSYSGETFORMATNAME(25, name, sizeof name), 1);
  EXPECT_STREQ(name, "ETV");
  // Format 7 is XLS5. A 3-byte buffer takes two characters and the terminator, and the cut still
  // counts as success.
  EXPECT_EQ(TSYSGETFORMATNAME(7, name, 3), 1);
  EXPECT_STREQ(name, "XL");
  EXPECT_EQ(TSYSGETFORMATNAME(26, name, sizeof name), 0);
  EXPECT_EQ(TSYSGETFORMATNAME(-1, name, sizeof name), 0);
  EXPECT_EQ(TSYSGETFORMATNAME(0, nullptr, 10), 0);
  // Indices 26 and -1 each report 51 and the null buffer reports 147; the cut name reported
  // nothing.
  EXPECT_EQ(Reports(), (std::vector<int16_t>{51, 51, 147}));
}

TEST_F(RegistryTest, FormatNamesMatchWithoutCase) {
  char text[64];
  EXPECT_EQ(TSYSGETFORMATINFO("wk1", text, sizeof text), 1);
  EXPECT_STREQ(text, "Lotus 123 (Ver 2.X)");
  EXPECT_EQ(TSYSISFORMATREGISTERED("xls5nonole"), 1);
  // A filter name is not a format name; not finding it records nothing.
  EXPECT_EQ(TSYSISFORMATREGISTERED("XLS"), 0);
  EXPECT_EQ(ErrorCode(), 0);
  // Starting from 5 shows that a failed lookup overwrites both outputs with -1.
  int16_t filter = 5, format = 5;
  EXPECT_EQ(FormatLookup("XLS", &filter, &format), 0);
  EXPECT_EQ(filter, -1);
  EXPECT_EQ(format, -1);
  EXPECT_TRUE(Reports().empty());
  // The same unknown name that FormatLookup passed over silently is reported here, as 51. The four
  // calls after it each have a null argument and report 147.
  EXPECT_EQ(TSYSGETFORMATINFO("XLS", text, sizeof text), 0);
  EXPECT_EQ(TSYSGETFORMATINFO(nullptr, text, sizeof text), 0);
  EXPECT_EQ(TSYSGETFORMATINFO("CSV", nullptr, 10), 0);
  EXPECT_EQ(TSYSISFORMATREGISTERED(nullptr), 0);
  EXPECT_EQ(FormatLookup(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Reports(), (std::vector<int16_t>{51, 147, 147, 147, 147}));
}

TEST_F(RegistryTest, NullCountPointerIsAnArgumentError) {
  EXPECT_EQ(TSYSGETNUMFORMATS(nullptr), 0);
  EXPECT_EQ(ErrorCode(), TX26_ERR_ARGUMENT);
}

TEST_F(RegistryTest, FormatCapsRecordsNothing) {
  // A code set beforehand reveals both a newly recorded error and a cleared one.
  TSYSSETERRORCODE(7);
  EXPECT_EQ(TSYSGETFORMATCAPS(1, 2, 3, 4), 0);
  EXPECT_EQ(ErrorCode(), 7);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(RegistryTest, FormatRegisterRefusesDuplicatesAndCutsStrings) {
  // The duplicate check ignores case, so "csv" collides with the built-in CSV.
  EXPECT_EQ(FormatRegister(7, "csv", "again"), -1);
  EXPECT_EQ(ErrorCode(), TX26_ERR_DUPLICATE_FORMAT);
  const std::string long_name(30, 'N'), long_text(60, 'd');
  EXPECT_EQ(FormatRegister(7, long_name.c_str(), long_text.c_str()), 26);
  char text[80];
  EXPECT_EQ(TSYSGETFORMATNAME(26, text, sizeof text), 1);
  EXPECT_EQ(std::string(text), long_name.substr(0, 24));
  // The name and the output share one buffer, so the lookup must be finished with the name before
  // the description overwrites it.
  EXPECT_EQ(TSYSGETFORMATINFO(text, text, sizeof text), 1);
  EXPECT_EQ(std::string(text), long_text.substr(0, 49));
  // The same name once cut is a duplicate.
  EXPECT_EQ(FormatRegister(7, (long_name + "x").c_str(), ""), -1);
  EXPECT_EQ(FormatRegister(7, nullptr, ""), -1);
  EXPECT_EQ(Reports(), (std::vector<int16_t>{148, 148, 147}));
  int16_t count;
  TSYSGETNUMFORMATS(&count);
  // Refused registrations use up no index: 26 built-in formats plus the one long name.
  EXPECT_EQ(count, 27);
}

TEST_F(RegistryTest, TablesFullAndIndexBounds) {
  // An index with no format in it can give -1 silently, as 40 does, while 50 and -1 are reported
  // as 51.
  EXPECT_EQ(FormatGetFilter(40), -1);
  EXPECT_EQ(FormatGetFilter(20), 7);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(FormatGetFilter(50), -1);
  EXPECT_EQ(FormatGetFilter(-1), -1);
  EXPECT_EQ(Reports(), (std::vector<int16_t>{51, 51}));

  // The names must differ, or the duplicate check would refuse them before the table is full.
  for (int16_t i = 26; i < kMaxFormats; ++i)
    EXPECT_EQ(FormatRegister(0, ("F" + std::to_string(i)).c_str(), ""), i);
  EXPECT_EQ(FormatRegister(0, "ONEMORE", ""), -1);
  // Filters, unlike formats, may share a name: "T" is accepted until the table is full.
  for (int16_t i = 8; i < kMaxFilters; ++i) EXPECT_EQ(FilterRegister("T", "", 0, 0, 0, 0), i);
  EXPECT_EQ(FilterRegister("T", "", 0, 0, 0, 0), -1);
  EXPECT_EQ(Reports(), (std::vector<int16_t>{144, 141}));
  EXPECT_EQ(FilterGetCount(), kMaxFilters);
}

TEST_F(RegistryTest, FilterIndexAndEntryErrors) {
  char name[8];
  uint32_t value;
  EXPECT_EQ(FilterSetEntry(8, 0, nullptr), 0);
  EXPECT_EQ(FilterSetEntry(0, 5, nullptr), 0);
  EXPECT_EQ(FilterGetEntry(-1, 0), nullptr);
  EXPECT_EQ(FilterGetEntry(0, 5), nullptr);
  EXPECT_EQ(FilterGetName(8, name, sizeof name), 0);
  EXPECT_EQ(FilterGetCaps(8, &value), 0);
  EXPECT_EQ(FilterGetContextSize(-1, &value), 0);
  // 31 stands for a bad filter index. A bad entry number gives 142 when setting and 143 when
  // getting.
  EXPECT_EQ(Reports(), (std::vector<int16_t>{31, 142, 31, 143, 31, 31, 31}));
  // A call through a bad index reports the index, then the missing entry.
  EXPECT_EQ(FilterCallInit(8, 0), 0);
  EXPECT_EQ(FilterCallImport(8, nullptr), 0);
  EXPECT_EQ(Reports(), (std::vector<int16_t>{31, 32, 31, 32}));
  // Null outputs are allowed.
  EXPECT_EQ(FilterGetName(0, nullptr, 0), 1);
  EXPECT_EQ(FilterGetCaps(0, nullptr), 1);
  EXPECT_EQ(FilterGetContextSize(0, nullptr), 1);
  // A long filter name is cut to 24 characters.
  int16_t f = FilterRegister("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", 0, 0, 0, 0);
  char longname[40];
  EXPECT_EQ(FilterGetName(f, longname, sizeof longname), 1);
  EXPECT_STREQ(longname, "ABCDEFGHIJKLMNOPQRSTUVWX");
}

TEST_F(RegistryTest, UnbuiltFiltersDeclineFilesAndFailImportExport) {
  for (int16_t filter = 0; filter < 8; ++filter) {
    // Asked with one of its own formats (another filter's it may decline
    // without opening the file), a built filter reports the missing file
    // (10); its own tests cover it.
    int16_t own = -1, format = -1;
    ASSERT_EQ(FormatLookup(kBuiltins[filter].formats[0].first, &own, &format), 1);
    EXPECT_EQ(FilterCallIsFileThisFormat(filter, "any.file", format), 0);
    // A report here means the filter tried to open the file, so it is built and is skipped. The
    // check also empties the log, leaving only the import and export codes for the comparison
    // below.
    if (!Reports().empty()) continue;
    EXPECT_EQ(FilterCallImport(filter, nullptr), 0);
    EXPECT_EQ(FilterCallExport(filter, nullptr), 0);
    EXPECT_EQ(Reports(), (std::vector<int16_t>{124, 124}));
  }
}

TEST_F(RegistryTest, FilterWithoutExportsRegistersButCannotBeCalled) {
  const FilterFormatRow formats[] = {{"NOPE1", "first"}, {"NOPE2", "second"}};
  const FilterRegistration nope = {"NOPE", "no exports", 0x20, 16, formats, 2};
  FilterIndices indices;
  EXPECT_EQ(FilterInitFromTable(1, nope, indices), 1);
  // The new filter and its formats take the next free indices after the 8 and 26 built-in ones.
  EXPECT_EQ(indices.filter.load(), 8);
  EXPECT_EQ(indices.format[0].load(), 26);
  EXPECT_EQ(indices.format[1].load(), 27);
  // variant() turns a registry format index into the position among this filter's own formats: 27
  // is its second, so 1. Index 20 belongs to another filter and gives -1.
  EXPECT_EQ(indices.variant(27), 1);
  EXPECT_EQ(indices.variant(20), -1);
  EXPECT_TRUE(Reports().empty());  // missing exports are not reported at registration
  for (int16_t e = 0; e < kFilterEntryCount; ++e) EXPECT_EQ(FilterGetEntry(8, e), nullptr);
  EXPECT_EQ(FilterCallInit(8, 0), 0);
  EXPECT_EQ(FilterCallIsFileThisFormat(8, "x", 26), 0);
  EXPECT_EQ(FilterCallImport(8, nullptr), 0);
  EXPECT_EQ(FilterCallExport(8, nullptr), 0);
  // Only 32, the missing entry, is reported for each call, since filter index 8 is valid now.
  EXPECT_EQ(Reports(), (std::vector<int16_t>{32, 32, 32, 32}));
  // With 0 as the first argument the call resets the stored indices to -1, after which variant()
  // matches nothing.
  EXPECT_EQ(FilterInitFromTable(0, nope, indices), 1);
  EXPECT_EQ(indices.filter.load(), -1);
  EXPECT_EQ(indices.format[0].load(), -1);
  EXPECT_EQ(indices.variant(26), -1);
}

// Needs no client: the export table is searched without any TSYSINIT.
TEST(ExportTable, NamesMatchWithoutCase) {
  EXPECT_EQ(FilterFindExport("WKS_InitFilter"), reinterpret_cast<FilterProc>(&WKS_INITFILTER));
  EXPECT_EQ(FilterFindExport("asv_exportfile"), reinterpret_cast<FilterProc>(&ASV_EXPORTFILE));
  EXPECT_EQ(FilterFindExport("XLS5_IsFileThisFormat"),
            reinterpret_cast<FilterProc>(&XLS5_ISFILETHISFORMAT));
  EXPECT_EQ(FilterFindExport("WKS_Nothing"), nullptr);
  EXPECT_EQ(FilterFindExport(nullptr), nullptr);
}

// Does not use the fixture, because it makes its own TSYSINIT and TSYSEXIT calls, and a second
// TSYSINIT on a thread that is already a client returns 0.
TEST(Registry, TeardownAndRebuildGiveTheSameIndices) {
  auto snapshot = [] {
    std::vector<std::pair<int16_t, int16_t>> rows;
    for (const BuiltinFilter &b : kBuiltins)
      for (const auto &f : b.formats) {
        int16_t filter, format;
        FormatLookup(f.first, &filter, &format);
        rows.emplace_back(filter, format);
      }
    return rows;
  };
  ASSERT_EQ(TSYSINIT(0), 1);
  // Lands after the built-in formats, so it does not shift the indices in the snapshot.
  FormatRegister(0, "EXTRA", "gone after the teardown");
  auto before = snapshot();
  ASSERT_EQ(TSYSEXIT(0), 1);
  // Starting at -1 proves that the call wrote the 0: without a registry the count still succeeds.
  int16_t count = -1;
  EXPECT_EQ(TSYSGETNUMFORMATS(&count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(FilterGetCount(), 0);
  EXPECT_EQ(FormatLookup("CSV", nullptr, nullptr), 0);
  EXPECT_EQ(FormatGetFilter(20), -1);
  ASSERT_EQ(TSYSINIT(0), 1);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(TSYSISFORMATREGISTERED("EXTRA"), 0);
  TSYSGETNUMFORMATS(&count);
  EXPECT_EQ(count, 26);
  EXPECT_EQ(TSYSEXIT(0), 1);
}

}  // namespace
