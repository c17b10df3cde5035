// Compound files made by independent programs at test time (gsf
// createole, Gnumeric's ssconvert, LibreOffice) and the samples of the
// corpus: the "Book" bytes we read equal what python3-olefile reads; and
// olefile reads our byte-built files as we do. Each test skips with a
// message when a program it needs is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/olefile/builder.h"
#include "tests/olefile/helpers.h"
#include "tests/support/files.h"
#include "txole.h"

using cfbtest::Pattern;
using cfbtest::Stream;
using testfiles::read_bytes;
using testfiles::write_bytes;

namespace {

bool Have(const std::string &program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool HaveOlefile() {
  static const bool have = std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") == 0;
  return have;
}

#define NEED(cond, what) \
  if (!(cond)) GTEST_SKIP() << what << " is not installed (tests/interop/install_peers.sh installs it)"

// Runs a command in dir; true when it succeeded. Its output goes to
// dir/peer.log.
bool Shell(const std::string &dir, const std::string &cmd) {
  return std::system(("cd '" + dir + "' && " + cmd + " >peer.log 2>&1").c_str()) == 0;
}

// olefile's answer for each file, one line each: "book" with the bytes of
// the root stream named exactly "Book" in OUT/<index>.book, or why there
// is none ("noole": it refuses the file; "nobook"; "noread").
const char kOlefileScript[] = R"PY(
import os, sys, olefile
out = sys.argv[1]
for i, path in enumerate(sys.argv[2:]):
    try:
        o = olefile.OleFileIO(path)
    except Exception:
        print('noole'); continue
    if ['Book'] not in o.listdir(streams=True, storages=False):
        print('nobook'); continue
    try:
        data = o.openstream('Book').read()
    except Exception:
        print('noread'); continue
    open(os.path.join(out, '%d.book' % i), 'wb').write(data)
    print('book')
)PY";

class OlePeers : public ::testing::Test {
 protected:
  // olefile's answers for the files (empty when python failed).
  std::vector<std::string> Olefile(const std::vector<std::string> &paths) {
    write_bytes(dir_.file("books.py"), kOlefileScript);
    std::filesystem::create_directories(dir_.file("books"));
    std::string cmd = "/usr/bin/python3 books.py books";
    for (const std::string &p : paths) cmd += " '" + p + "'";
    std::vector<std::string> answers;
    if (std::system(("cd '" + dir_.path() + "' && " + cmd + " >answers.txt 2>olefile.log").c_str()) != 0) {
      ADD_FAILURE() << "olefile: " << read_bytes(dir_.file("olefile.log"));
      return answers;
    }
    std::istringstream in(read_bytes(dir_.file("answers.txt")));
    for (std::string line; std::getline(in, line);) answers.push_back(line);
    EXPECT_EQ(answers.size(), paths.size());
    return answers;
  }

  // Both readers agree on each file: the same Book bytes, or no Book for
  // either. Returns olefile's answers.
  std::vector<std::string> ExpectSameBooks(const std::vector<std::string> &paths) {
    std::vector<std::string> answers = Olefile(paths);
    for (size_t i = 0; i < answers.size(); ++i) {
      std::string ours;
      const bool opened = oletest::ReadBook(paths[i], &ours);
      EXPECT_EQ(opened, answers[i] == "book") << paths[i] << ": olefile says " << answers[i];
      if (opened && answers[i] == "book") {
        const std::string theirs =
            read_bytes(dir_.file(std::string("books/").append(std::to_string(i)).append(".book")));
        EXPECT_EQ(ours.size(), theirs.size()) << paths[i];
        EXPECT_TRUE(ours == theirs) << paths[i];
      }
    }
    return answers;
  }

  // gsf createole NAME.ole from the files (streams) and folders
  // (storages) given by relative path; gsf names each by its last part.
  std::string CreateOle(const std::string &name, const std::vector<std::string> &members) {
    std::string cmd = "gsf createole '" + name + ".ole'";
    for (const std::string &m : members) cmd += " '" + m + "'";
    EXPECT_TRUE(Shell(dir_.path(), cmd)) << read_bytes(dir_.file("peer.log"));
    return dir_.file(name + ".ole");
  }
  void Put(const std::string &name, const std::string &bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir_.file(name)).parent_path());
    write_bytes(dir_.file(name), bytes);
  }

  testfiles::TempDir dir_;
};

uint32_t Le32(const std::string &b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

TEST_F(OlePeers, GsfFilesWithABook) {
  NEED(Have("gsf"), "gsf (libgsf-bin)");
  NEED(HaveOlefile(), "python3-olefile");
  const size_t sizes[] = {1000, 4095, 70000, 7500000};
  std::vector<std::string> paths;
  for (size_t size : sizes) {
    const std::string dir = std::string("s").append(std::to_string(size));
    Put(dir + "/Book", Pattern(size, uint32_t(size)));
    Put(dir + "/Other", Pattern(300, 1));
    paths.push_back(CreateOle(dir, {dir + "/Other", dir + "/Book"}));
  }
  // 7.5 MB take more FAT sectors than the header lists: a DIFAT sector.
  EXPECT_GT(Le32(read_bytes(paths.back()), 72), 0u);
  std::vector<std::string> answers = ExpectSameBooks(paths);
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(answers.at(i), "book");
    HOLEFILE h = oletest::Open(paths[i]);
    oletest::ExpectStream(h, Pattern(sizes[i], uint32_t(sizes[i])));
    if (h) BOLEFILECLOSE(h);
  }
}

TEST_F(OlePeers, GsfFilesWithoutABook) {
  NEED(Have("gsf"), "gsf (libgsf-bin)");
  NEED(HaveOlefile(), "python3-olefile");
  Put("a/Book/Sheet", "a storage named Book");
  Put("b/sub/Book", Pattern(5000, 2));
  Put("b/Other", "a stream");
  Put("c/Workbook", Pattern(5000, 3));
  Put("c/WordDocument", "d");
  Put("d/book", "lower case");
  const std::vector<std::string> paths = {CreateOle("a", {"a/Book"}), CreateOle("b", {"b/sub", "b/Other"}),
                                          CreateOle("c", {"c/Workbook", "c/WordDocument"}),
                                          CreateOle("d", {"d/book"})};
  for (const std::string &answer : ExpectSameBooks(paths)) EXPECT_EQ(answer, "nobook");
}

// A gsf file whose Book chain is made to loop, or to run past the end.
TEST_F(OlePeers, GsfFileWithADamagedChain) {
  NEED(Have("gsf"), "gsf (libgsf-bin)");
  Put("e/Book", Pattern(5000, 4));
  const std::string path = CreateOle("e", {"e/Book"});
  const std::string sound = read_bytes(path);
  ASSERT_EQ(Le32(sound, 30) & 0xFFFF, 9u);  // 512-byte sectors
  auto sector = [](uint32_t s) { return (size_t(s) + 1) * 512; };
  // The Book's entry in the first directory sector.
  const size_t dir = sector(Le32(sound, 48));
  size_t entry = 0;
  for (size_t at = dir; at < dir + 512; at += 128)
    if (sound.compare(at, 10, std::string("B\0o\0o\0k\0\0\0", 10)) == 0) entry = at;
  ASSERT_NE(entry, 0u);
  auto fat_entry = [&](uint32_t s) { return sector(Le32(sound, 76 + 4 * (s / 128))) + 4 * (s % 128); };
  const uint32_t first = Le32(sound, entry + 116), second = Le32(sound, fat_entry(first));
  ASSERT_LT(second, 0xFFFFFFFAu);
  for (uint32_t link : {first, 0x00FFFFFFu}) {
    std::string damaged = sound;
    for (int i = 0; i < 4; ++i) damaged[fat_entry(second) + i] = char(link >> (8 * i));
    write_bytes(path, damaged);
    EXPECT_EQ(oletest::Open(path), nullptr) << link;
  }
}

TEST_F(OlePeers, GnumericAndLibreOfficeWorkbooks) {
  NEED(HaveOlefile(), "python3-olefile");
  NEED(Have("ssconvert") || Have("soffice"), "ssconvert (gnumeric) or soffice (LibreOffice)");
  std::string csv = "name,value\n";
  for (int i = 0; i < 3000; ++i)
    csv.append("row").append(std::to_string(i)).append(",").append(std::to_string(i * 0.25)).append("\n");
  Put("in.csv", csv);
  std::vector<std::string> paths;
  std::vector<std::string> want;  // olefile's answer for each
  if (Have("ssconvert")) {
    for (const char *biff : {"excel_biff7", "excel_biff8"}) {
      const std::string out = std::string("gnumeric_") + biff + ".xls";
      ASSERT_TRUE(Shell(dir_.path(), std::string("ssconvert -T Gnumeric_Excel:") + biff + " in.csv " + out))
          << read_bytes(dir_.file("peer.log"));
      paths.push_back(dir_.file(out));
      want.push_back(biff == std::string("excel_biff7") ? "book" : "nobook");  // BIFF8 has "Workbook"
    }
  } else {
    std::printf("ssconvert is not installed: Gnumeric's workbooks skipped\n");
  }
  if (Have("soffice")) {
    // The Excel 95 export filter is import-only unless a profile says so.
    Put("lo/user/registrymodifications.xcu",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "<item oor:path=\"/org.openoffice.TypeDetection.Filter/Filters/Filter['MS Excel 95']\">"
        "<prop oor:name=\"Flags\" oor:op=\"fuse\"><value>IMPORT EXPORT ALIEN</value></prop></item>\n"
        "</oor:items>\n");
    ASSERT_TRUE(Shell(dir_.path(), "soffice -env:UserInstallation=file://" + dir_.file("lo") +
                                       " --headless --norestore --nolockcheck --convert-to 'xls:MS Excel 95'"
                                       " --outdir lo_out in.csv"))
        << read_bytes(dir_.file("peer.log"));
    paths.push_back(dir_.file("lo_out/in.xls"));
    want.push_back("book");
  } else {
    std::printf("soffice is not installed: LibreOffice's workbook skipped\n");
  }
  EXPECT_EQ(ExpectSameBooks(paths), want);
}

// Our byte-built files, as olefile reads them.
TEST_F(OlePeers, OlefileReadsOurFiles) {
  NEED(HaveOlefile(), "python3-olefile");
  struct Case {
    std::string name;
    size_t size;
    cfbtest::Options options;
  } cases[] = {
      {"mini512", 3000, {9, 4096, true}},         {"sectors512", 100000, {9, 4096, true}},
      {"mini4096", 3000, {12, 4096, true}},       {"sectors4096", 100000, {12, 4096, true}},
      {"difat512", 7300000, {9, 4096, false}},
  };
  std::vector<std::string> paths;
  for (const Case &c : cases) {
    paths.push_back(dir_.file(c.name + ".ole"));
    write_bytes(paths.back(),
                cfbtest::Build({Stream("A", Pattern(700, 1)), Stream("Book", Pattern(c.size, 2))}, c.options).bytes);
  }
  for (const std::string &answer : ExpectSameBooks(paths)) EXPECT_EQ(answer, "book");
}

// The Excel 5.0 samples of the corpus (TX26_CORPUS, by default
// ../shared/corpus beside the source tree).
TEST_F(OlePeers, CorpusWorkbooks) {
  NEED(HaveOlefile(), "python3-olefile");
  const char *env = std::getenv("TX26_CORPUS");
  const std::string folder = std::string(env && *env ? env : TX26_CORPUS_DEFAULT) + "/excel-biff5";
  if (!std::filesystem::is_directory(folder))
    GTEST_SKIP() << "corpus folder " << folder << " not found (set TX26_CORPUS)";
  std::vector<std::string> paths;
  for (const auto &e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() != ".md") paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  const std::vector<std::string> answers = ExpectSameBooks(paths);
  size_t books = 0;
  for (const std::string &a : answers) books += a == "book";
  std::printf("corpus %s: %zu files, %zu with a Book stream read alike by olefile and us\n", folder.c_str(),
              paths.size(), books);
}

}  // namespace
