#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/filters/conventions.h"
#include "tx26wd16.h"

namespace {

// A client for the test thread, so that reported errors are recorded.
struct Client {
  Client() { TSYSINIT(0); }
  ~Client() { TSYSEXIT(0); }
  int16_t code() {
    int16_t c = 0;
    TSYSGETERRORCODE(&c);
    return c;
  }
};

}  // namespace

TEST(FilterOutput, GathersPiecesAndKeepsTheirOrder) {
  Client client;
  std::string path = testing::TempDir() + "filter_output.bin";
  BFILE *f = nullptr;
  ASSERT_TRUE(BFILECREATE(&f, path.c_str(), kBinaryWrite));
  {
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
  ASSERT_TRUE(BFILECREATE(&f, "/dev/full", kBinaryWrite));
  FilterOutput out(f, 8);
  out.put("more than eight bytes");
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(client.code(), 125);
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
    EXPECT_EQ(std::memcmp(&v, b, 8), 0);
    double back = GetDouble(b);
    EXPECT_EQ(std::memcmp(&v, &back, 8), 0);
  }
}
