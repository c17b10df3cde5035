// The table of file kinds. A new kind is a file with its reader operations
// and its writer entry, and its row here.
#include <strings.h>

#include "converter/bmdp.h"
#include "converter/bmdpns.h"
#include "converter/sas.h"
#include "converter/spss.h"
#include "converter/vantimex.h"
#include "converter/vantrix.h"

namespace vantimex {

namespace {

const KindInfo kKinds[] = {
    // code, keyword, name for messages, raw bytes, pair names, scan option, names may end
    // unterminated, reader, writer
    {FMT_BMDP, "bmdp", "BMDP portable", false, nullptr, true, false, &kBmdpReader, tobmdp},
    {FMT_BMDPNS, "bmdpns", "BMDP New System", true, nullptr, false, false, &kBmdpnsReader, tobmdpns},
    {FMT_VANTRIX, "vant", "VANTRIX title/data", false, MakeVANTRIXNames, false, true, &kVantrixReader, tovant},
    {FMT_SAS, "sas", "SAS transport", true, nullptr, false, false, &kSasReader, tosas},
    {FMT_SPSS, "spss", "SPSS portable", false, nullptr, false, false, &kSpssReader, tospss},
};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

// Rows with a reader replaced by a test.
KindInfo g_rows[kKindCount];
bool g_rows_ready = false;

KindInfo *Rows() {
  if (!g_rows_ready) {
    for (int i = 0; i < kKindCount; ++i) g_rows[i] = kKinds[i];
    g_rows_ready = true;
  }
  return g_rows;
}

}  // namespace

const KindInfo *FindKind(int code) {
  KindInfo *rows = Rows();
  for (int i = 0; i < kKindCount; ++i)
    if (rows[i].code == code) return &rows[i];
  return nullptr;
}

const KindInfo *FindKindByKeyword(const char *keyword) {
  KindInfo *rows = Rows();
  for (int i = 0; i < kKindCount; ++i)
    if (strcasecmp(rows[i].keyword, keyword) == 0) return &rows[i];
  return nullptr;
}

const ReaderOps *ReplaceReaderForTest(int code, const ReaderOps *ops) {
  KindInfo *rows = Rows();
  for (int i = 0; i < kKindCount; ++i) {
    if (rows[i].code != code) continue;
    const ReaderOps *old = rows[i].reader;
    rows[i].reader = ops ? ops : kKinds[i].reader;
    return old;
  }
  return nullptr;
}

}  // namespace vantimex
