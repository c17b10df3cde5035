/*
 * Checks the low-level parts the filters share: buffered output that can be patched, little-endian
 * fields, a record reader with look-ahead and the lookup of entry points by name. The output tests
 * write through a BFILE, close it and compare the bytes read back, so the file counts and not the
 * writer's state. Tests that read an error code hold a Client for the toolkit session and clear
 * the code before the call they judge.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/sheet_test.h"
#include "toolkit/filters/conventions.h"
#include "toolkit/filters/records.h"
#include "toolkit/filters/registration.h"
#include "tx26wd16.h"

namespace {

// A client for the test thread, so that reported errors are recorded.
struct Client {
  // TSYSINIT has to come before the other toolkit calls and TSYSEXIT after them, so a test
  // declares its Client first.
  Client() { TSYSINIT(0); }
  ~Client() { TSYSEXIT(0); }
  int16_t code() { return sheettest::ErrorCode(); }
};

}  // namespace

TEST(FilterOutput, GathersPiecesAndKeepsTheirOrder) {
  Client client;
  std::string path = testing::TempDir() + "filter_output.bin";
  BFILE *f = nullptr;
  ASSERT_TRUE(BFILECREATE(&f, path.c_str(), kBinaryWrite));
  {
    // The 38 bytes put below do not fit a buffer of 16, so the pieces cross its end. The inner
    // scope ends the writer before BFILECLOSE takes its file away.
    FilterOutput out(f, 16);
    ASSERT_TRUE(out.ok());
    out.put_u16(0x0102);
    out.put_u32(0x03040506);
    out.put("0123456789abcdef0123");  // larger than the buffer
    out.put_byte(0xFF);
    out.put_double(1.5);
    out.put_zeros(3);
    EXPECT_TRUE(out.flush());
  }
  BFILECLOSE(f);
  FILE *in = std::fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  // Room for more than the 38 bytes expected, so surplus output would show in the comparison.
  std::vector<uint8_t> got(64);
  got.resize(std::fread(got.data(), 1, got.size(), in));
  std::fclose(in);
  std::remove(path.c_str());
  std::vector<uint8_t> want = {0x02, 0x01, 0x06, 0x05, 0x04, 0x03};
  for (char c : std::string("0123456789abcdef0123")) want.push_back(uint8_t(c));
  want.push_back(0xFF);
  for (uint8_t b : {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}) want.push_back(b);
  want.insert(want.end(), 3, 0);
  EXPECT_EQ(got, want);
}

TEST(FilterOutput, AFailedWriteIsReportedOnceAndKept) {
  Client client;
  TSYSCLEARERRORCODE();
  BFILE *f = nullptr;
  // On Linux a write to /dev/full fails for lack of space. The 21 bytes put exceed the buffer of
  // 8, so the failure shows before any flush.
  ASSERT_TRUE(BFILECREATE(&f, "/dev/full", kBinaryWrite));
  FilterOutput out(f, 8);
  out.put("more than eight bytes");
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(client.code(), 125);
  // Cleared so that a second report of the same failure would leave a code behind.
  TSYSCLEARERRORCODE();
  out.put("x");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(client.code(), 0);  // reported once
  BFILECLOSE(f);
}

TEST(FilterFields, LittleEndianRoundTrip) {
  uint8_t b[8];
  PutU16(b, 0xBEEF);
  EXPECT_EQ(GetU16(b), 0xBEEF);
  EXPECT_EQ(GetI16(b), int16_t(0xBEEF));
  PutU32(b, 0xDEADBEEF);
  EXPECT_EQ(GetU32(b), 0xDEADBEEFu);
  for (double v : {0.0, -0.0, 1.0 / 3, -1e300, 5e-324}) {
    PutDouble(b, v);
    // Compared as bytes, since -0.0 == 0.0 would hide a lost sign. Setting b against the memory of
    // v also expects a little-endian host.
    EXPECT_EQ(std::memcmp(&v, b, 8), 0);
    double back = GetDouble(b);
    EXPECT_EQ(std::memcmp(&v, &back, 8), 0);
  }
}

TEST(FilterOutput, PatchesWhatWasWrittenAndWhatIsBuffered) {
  Client client;
  std::string path = testing::TempDir() + "filter_patch.bin";
  BFILE *f = nullptr;
  ASSERT_TRUE(BFILECREATE(&f, path.c_str(), kBinaryWrite));
  {
    FilterOutput out(f, 16);
    ASSERT_TRUE(out.ok());
    out.put_u32(0);                       // a table filled in at the end
    out.put("0123456789abcdefghij");      // pushes it to the file
    EXPECT_EQ(out.position(), 24);
    out.put_u32(0);                       // still in the buffer
    const uint8_t table[4] = {'T', 'A', 'B', 'L'};
    EXPECT_TRUE(out.patch(0, table, 4));
    EXPECT_TRUE(out.patch(24, table, 4));
    // Covers offsets 18 to 25: six bytes already written and the first two of the buffered TABL,
    // of which BL remains.
    EXPECT_TRUE(out.patch(18, "XXXXXXXX", 8));  // across the written end
    EXPECT_FALSE(out.patch(26, "XXXX", 4));     // past what was put
    EXPECT_FALSE(out.failed());
    out.put_byte('!');
    EXPECT_TRUE(out.flush());
  }
  BFILECLOSE(f);
  EXPECT_EQ(testfiles::read_bytes(path), std::string("TABL0123456789abcdXXXXXXXXBL!", 29));
  std::remove(path.c_str());
}

TEST(FilterRecordReader, LookAheadTakesOnlyTheNamedRecord) {
  Client client;
  std::string path = testing::TempDir() + "records.bin";
  sheettest::Records stream;
  stream.record(0x10, {1, 2, 3}).record(0x33, {'h', 'i', 0}).record(0x01, {});
  sheettest::WriteFile(path, stream.bytes);
  BFILE *f = nullptr;
  ASSERT_TRUE(BFILECREATE(&f, path.c_str(), kBinaryRead));
  {
    FilterRecordReader in(f, 64);
    uint16_t op = 0, len = 0;
    ASSERT_TRUE(in.header(&op, &len));
    ASSERT_NE(in.data(len), nullptr);
    const uint8_t *data = nullptr;
    // Another opcode, or the right one longer than allowed: the reader
    // stays before it.
    EXPECT_EQ(in.next_if(0x01, 100, &data, &len), FilterRecordReader::Peek::Absent);
    // The record holds 3 bytes, and a limit of 3 already leaves it unread; the call with 100 takes
    // it.
    EXPECT_EQ(in.next_if(0x33, 3, &data, &len), FilterRecordReader::Peek::Absent);
    ASSERT_EQ(in.next_if(0x33, 100, &data, &len), FilterRecordReader::Peek::Found);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), len), std::string("hi\0", 3));
    ASSERT_TRUE(in.header(&op, &len));
    EXPECT_EQ(op, 0x01);
    EXPECT_EQ(in.next_if(0x33, 100, &data, &len), FilterRecordReader::Peek::Absent);  // end of file
  }
  BFILECLOSE(f);
  std::remove(path.c_str());
}

// Every filter's import and export refuse a null context, built or not.
TEST(FilterEntryPoints, NullContextIsRefused) {
  Client client;
  for (const char *prefix : {"WK3", "WKS", "XLS5", "XLS", "DBF", "DIF", "SYLK", "ASV"}) {
    for (const char *entry : {"_ImportFile", "_ExportFile"}) {
      const std::string name = std::string(prefix) + entry;
      auto proc = reinterpret_cast<int16_t (*)(FILECTX *)>(FilterFindExport(name.c_str()));
      ASSERT_NE(proc, nullptr) << name;
      TSYSCLEARERRORCODE();
      EXPECT_EQ(proc(nullptr), 0) << name;
      const int16_t code = client.code();
      // A filter that is not built yet answers every call so.
      if (code != TX26_ERR_FILTER) {
        EXPECT_EQ(code, TX26_ERR_ARGUMENT) << name;
      }
    }
  }
}
