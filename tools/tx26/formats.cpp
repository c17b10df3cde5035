// tx26 formats, tx26 guess.
#include <cstdint>
#include <cstdio>

#include "tools/tx26/tx26.h"

namespace tx26 {

int CmdFormats(int argc, char **argv) {
  Args args;
  if (int rc = ParseArgs(argc, argv, {"formats", {}, {}, 0, 0, "formats takes no operands"}, &args); rc >= 0)
    return rc;
  int16_t count = 0;
  TSYSGETNUMFORMATS(&count);
  if (count == 0) {
    Fail("the toolkit has no formats registered");
    return kExitFailed;
  }
  for (int16_t i = 0; i < count; ++i) {
    char name[32], description[64];
    if (!TSYSGETFORMATNAME(i, name, sizeof name) || !TSYSGETFORMATINFO(name, description, sizeof description)) {
      ReportToolkitError("the formats could not be listed");
      return kExitFailed;
    }
    const std::string extensions = ExtensionsOfFormat(name);
    if (extensions.empty())
      std::printf("%-11s %s\n", name, description);
    else
      std::printf("%-11s %-36s %s\n", name, description, extensions.c_str());
  }
  return kExitOk;
}

int CmdGuess(int argc, char **argv) {
  Args args;
  if (int rc = ParseArgs(argc, argv, {"guess", {}, {}, 1, SIZE_MAX, "name at least one file"}, &args); rc >= 0)
    return rc;
  int rc = kExitOk;
  for (const std::string &path : args.operands) {
    if (!CheckReadable(path)) {
      rc = kExitFailed;
      continue;
    }
    const std::string format = GuessFormat(path);
    if (format.empty()) {
      ReportToolkitError(path, TX26_ERR_GUESS_FAILED);
      rc = kExitFailed;
      continue;
    }
    std::printf("%s\t%s\n", path.c_str(), format.c_str());
  }
  return rc;
}

}  // namespace tx26
