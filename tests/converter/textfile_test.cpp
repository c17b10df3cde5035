// The converter's file layer: DOS line ends, raw offsets, push-back,
// fixed-width records and checked writes.
#include <gtest/gtest.h>

#include "converter/textfile.h"
#include "tests/converter/test_util.h"

using vantimex::TextFile;

namespace {

std::string ReadAll(TextFile &f) {
  std::string s;
  for (int c; (c = f.Getc()) >= 0;) s.push_back(static_cast<char>(c));
  return s;
}

}  // namespace

TEST(TextFile, DosLineEndsOffsetsAndPushBack) {
  vtest::TempDir dir;
  vtest::WriteFile(dir / "f", "ab\r\ncd\nx\ry\r\n");
  auto f = TextFile::Open(dir / "f", TextFile::Mode::kReadDos);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Getc(), 'a');
  EXPECT_EQ(f->Getc(), 'b');
  EXPECT_EQ(f->Tell(), 2);
  EXPECT_EQ(f->Getc(), '\n');  // CR LF
  EXPECT_EQ(f->Tell(), 4);
  f->Ungetc('\n');
  EXPECT_EQ(f->Tell(), 2);  // raw offset of the pushed-back line end
  EXPECT_EQ(f->Getc(), '\n');
  EXPECT_EQ(ReadAll(*f), "cd\nx\ry\n");  // bare LF is a line end, bare CR stays
  EXPECT_TRUE(f->Eof());
  ASSERT_TRUE(f->Seek(4));
  EXPECT_EQ(f->Getc(), 'c');

  auto raw = TextFile::Open(dir / "f", TextFile::Mode::kReadRaw);
  EXPECT_EQ(ReadAll(*raw), "ab\r\ncd\nx\ry\r\n");
}

TEST(TextFile, ReadLineCountsNulBytes) {
  vtest::TempDir dir;
  vtest::WriteFile(dir / "f", std::string("a\0b\r\nlast", 9));
  auto f = TextFile::Open(dir / "f", TextFile::Mode::kReadDos);
  char buf[16];
  EXPECT_EQ(f->ReadLine(buf, sizeof buf), 4);
  EXPECT_EQ(buf[3], '\n');
  EXPECT_EQ(f->ReadLine(buf, 3), 2);  // at most size-1 characters
  EXPECT_EQ(f->ReadLine(buf, sizeof buf), 2);
  EXPECT_EQ(f->ReadLine(buf, sizeof buf), 0);
}

TEST(TextFile, RecordWidthPadsShortLines) {
  vtest::TempDir dir;
  // A 6-column record file whose second line lost its trailing blanks.
  vtest::WriteFile(dir / "f", "abcdef\r\ngh\r\nijklmn\r\n");
  auto f = TextFile::Open(dir / "f", TextFile::Mode::kReadDos);
  f->SetRecordWidth(6);
  EXPECT_EQ(ReadAll(*f), "abcdefgh    ijklmn");
  // A position inside a short line gives back its column.
  ASSERT_TRUE(f->Seek(9));
  EXPECT_EQ(f->Getc(), 'h');
  EXPECT_EQ(f->Getc(), ' ');
  f->Ungetc(' ');
  ASSERT_TRUE(f->Seek(f->Tell()));  // a pushed-back blank is part of the position
  EXPECT_EQ(ReadAll(*f), "    ijklmn");
}

TEST(TextFile, WritesDosLineEndsAndReportsFailures) {
  vtest::TempDir dir;
  auto f = TextFile::Open(dir / "w", TextFile::Mode::kWriteDos);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->Puts("a\nb\n"));
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(vtest::ReadFile(dir / "w"), "a\r\nb\r\n");

  // A full disk shows up at the flush, at the latest.
  auto full = TextFile::Open("/dev/full", TextFile::Mode::kWriteRaw);
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->Puts("x"));
  EXPECT_FALSE(full->Close());
  EXPECT_NE(full->ErrorNumber(), 0);

  int err = 0;
  EXPECT_FALSE(TextFile::Open(dir / "missing/x", TextFile::Mode::kWriteDos, &err));
  EXPECT_NE(err, 0);
  EXPECT_FALSE(TextFile::Open(dir.path(), TextFile::Mode::kReadDos));  // a directory
}
