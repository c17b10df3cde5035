// The twelve look-up calls of the function catalog. They read only the
// constant tables and write only the caller's outputs, so any number of
// callers may use them at once.
#include "vlibapi.h"

#include <cstring>

#include "catalog/catalog.h"

namespace vlib {

namespace {

constexpr char kArgLetters[] = "abcdefghijkl";
static_assert(sizeof kArgLetters - 1 == kMaxArgs);

constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IndexOk(int16_t index) { return index >= 0 && index < kFunctionCount; }
bool ArgsOk(int16_t args) { return args >= 0 && args <= kMaxArgs; }

// Every text output starts empty, so a failed call leaves an empty text.
void Clear(char *text) {
  if (text != nullptr) text[0] = '\0';
}

void Put(char *text, const char *value) {
  if (text != nullptr) std::strcpy(text, value);
}

// The checks shared by the calls that take an index and an argument count:
// VLIB_OK when the variant exists, else the code of the first failed check.
int16_t CheckVariant(int16_t index, int16_t args) {
  if (!IndexOk(index)) return VLIB_ERR_INDEX;
  if (!ArgsOk(args) || FunctionTable[index].lpVariant[args] == nullptr) return VLIB_ERR_ARGS;
  return VLIB_OK;
}

// One of the two texts of a variant; an absent variant gives an empty text.
int16_t GetText(int16_t index, int16_t args, char *text, bool isLong) {
  Clear(text);
  if (!IndexOk(index)) return VLIB_ERR_INDEX;
  if (!ArgsOk(args)) return VLIB_ERR_ARGS;
  if (const FUNCTEXT *t = FunctionTable[index].lpVariant[args]; t != nullptr) Put(text, isLong ? t->szLong : t->szShort);
  return VLIB_OK;
}

// name(...) with the argument slots filled by slot(i) and separated by ",".
template <typename Slot>
int16_t WriteCall(int16_t index, int16_t args, char *text, Slot slot) {
  Clear(text);
  const int16_t rc = CheckVariant(index, args);
  if (rc != VLIB_OK || text == nullptr) return rc;
  char *p = text;
  for (const char *s = FunctionTable[index].szName; *s != '\0'; ++s) *p++ = *s;
  *p++ = '(';
  for (int i = 0; i < args; ++i) {
    if (i > 0) *p++ = ',';
    if (const char c = slot(i); c != '\0') *p++ = c;
  }
  *p++ = ')';
  *p = '\0';
  return VLIB_OK;
}

bool EntryMatches(const FUNCENTRY &entry, const char *pattern) {
  if (ContainsIgnoringCase(entry.szName, pattern)) return true;
  for (const FUNCTEXT *t : entry.lpVariant) {
    if (t != nullptr && (ContainsIgnoringCase(t->szShort, pattern) || ContainsIgnoringCase(t->szLong, pattern)))
      return true;
  }
  return false;
}

}  // namespace

bool ContainsIgnoringCase(const char *text, const char *pattern) {
  if (text == nullptr || pattern == nullptr || text[0] == '\0') return false;
  for (; *text != '\0'; ++text) {
    std::size_t n = 0;
    while (pattern[n] != '\0' && text[n] != '\0' && Upper(text[n]) == Upper(pattern[n])) ++n;
    if (pattern[n] == '\0') return true;
    if (text[n] == '\0') return false;  // the rest of the text is shorter than the pattern
  }
  return false;
}

}  // namespace vlib

using namespace vlib;

extern "C" {

int16_t VLIBKEYLIST(int16_t *lpCount, const char *const **lplpTable) {
  if (lpCount != nullptr) *lpCount = kKeywordCount;
  if (lplpTable != nullptr) *lplpTable = KeywordTable;
  return VLIB_OK;
}

int16_t VLIBFUNCTIONINDEX(const char *lpszName, int16_t *lpIndex) {
  int16_t found = kFunctionCount;
  if (lpszName != nullptr) {
    for (int16_t i = 0; i < kFunctionCount; ++i) {
      if (std::strcmp(FunctionTable[i].szName, lpszName) == 0) {
        found = i;
        break;
      }
    }
  }
  if (lpIndex != nullptr) *lpIndex = found;
  return found < kFunctionCount ? VLIB_OK : VLIB_ERR_INDEX;
}

int16_t VLIBVARIANTS(int16_t iIndex, int16_t *lpCount, int16_t *lpList) {
  int16_t count = 0;
  if (IndexOk(iIndex)) {
    for (int16_t n = 0; n <= kMaxArgs; ++n) {
      if (FunctionTable[iIndex].lpVariant[n] == nullptr) continue;
      if (lpList != nullptr) lpList[count] = n;
      ++count;
    }
  }
  if (lpCount != nullptr) *lpCount = count;
  return IndexOk(iIndex) ? VLIB_OK : VLIB_ERR_INDEX;
}

int16_t VLIBNAME(int16_t iIndex, char *lpszText) {
  Clear(lpszText);
  if (!IndexOk(iIndex)) return VLIB_ERR_INDEX;
  Put(lpszText, FunctionTable[iIndex].szName);
  return VLIB_OK;
}

int16_t VLIBSYNTAX(int16_t iIndex, int16_t iArgs, char *lpszText) {
  return WriteCall(iIndex, iArgs, lpszText, [](int i) { return kArgLetters[i]; });
}

int16_t VLIBSHORT(int16_t iIndex, int16_t iArgs, char *lpszText) {
  return GetText(iIndex, iArgs, lpszText, false);
}

int16_t VLIBSEARCH(const char *lpszText, int16_t *lpCount, int16_t *lpList) {
  int16_t count = 0;
  for (int16_t i = 0; i < kFunctionCount; ++i) {
    if (!EntryMatches(FunctionTable[i], lpszText)) continue;
    if (lpList != nullptr) lpList[count] = i;
    ++count;
  }
  if (lpCount != nullptr) *lpCount = count;
  return VLIB_OK;
}

int16_t VLIBGROUPNAME(int16_t iGroup, char *lpszText) {
  Clear(lpszText);
  if (iGroup < 0 || iGroup >= kGroupCount) return VLIB_ERR_GROUP;
  Put(lpszText, GroupNameTable[iGroup]);
  return VLIB_OK;
}

int16_t VLIBGROUP(int16_t iIndex, int16_t *lpGroup) {
  const int16_t group = IndexOk(iIndex) ? FunctionTable[iIndex].iGroup : 0;
  if (lpGroup != nullptr) *lpGroup = group;
  return IndexOk(iIndex) ? VLIB_OK : VLIB_ERR_INDEX;
}

int16_t VLIBLONG(int16_t iIndex, int16_t iArgs, char *lpszText) {
  return GetText(iIndex, iArgs, lpszText, true);
}

int16_t VLIBGETVERSION(char *lpszText) {
  Clear(lpszText);
  Put(lpszText, kVersionText);
  return VLIB_OK;
}

int16_t VLIBTEMPLATE(int16_t iIndex, int16_t iArgs, char *lpszText) {
  return WriteCall(iIndex, iArgs, lpszText, [](int) { return '\0'; });
}

}  // extern "C"
