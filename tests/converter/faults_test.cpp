// Every target kind written straight to a full disk: the run fails (exit
// 1) with the write-failure message, never success, and the device stays.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/converter/test_util.h"

namespace {

TEST(ConverterFaults, EveryTargetKindOnAFullDiskFails) {
  struct stat before {};
  ASSERT_EQ(stat("/dev/full", &before), 0);
  vtest::TempDir dir;
  vtest::WritePair(dir / "s", "ID\r\nNAME\r\n", "1 Ann\r\n2 Bob\r\n");
  for (const char *kind : {"-spss", "-sas", "-bmdp", "-bmdpns"}) {
    SCOPED_TRACE(kind);
    auto r = vtest::RunVantimex(dir.path(), {"-vant", "s", kind, "/dev/full"});
    EXPECT_EQ(r.exit_code, 1);
    // The buffered writes fail at the close.
    EXPECT_EQ(r.module_out, "SYSERR: Fail to write or close the file \"/dev/full\" (No space left on device).\n");
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
  }
}

}  // namespace
