// The constant tables of the function catalog, shared by the look-up calls
// (vlibapi.cpp) and the unit tests. The data itself lives in
// catalog_data.cpp.
#ifndef CATALOG_CATALOG_H
#define CATALOG_CATALOG_H

#include <array>
#include <cstdint>

namespace vlib {

inline constexpr int kFunctionCount = 165;
inline constexpr int kVariantCount = 251;  // variants that exist, over all entries
inline constexpr int kGroupCount = 11;
inline constexpr int kKeywordCount = 125;
inline constexpr int kMaxArgs = 12;
inline constexpr int kVariantSlots = kMaxArgs + 1;
inline constexpr int kMaxTextLength = 549;  // a description, terminator excluded

// The texts of one variant.
struct FUNCTEXT {
  const char *szShort;
  const char *szLong;
};

// One function: its group, its name as written in an expression, and a
// text for every argument count it accepts (null for the others).
struct FUNCENTRY {
  int16_t iGroup;
  const char *szName;
  const FUNCTEXT *lpVariant[kVariantSlots];
};

extern const std::array<FUNCENTRY, kFunctionCount> FunctionTable;
extern const char *const GroupNameTable[kGroupCount];
extern const char *const KeywordTable[kKeywordCount];
extern const char kVersionText[];

// Whether pattern occurs in text, comparing with the letters a to z turned
// into upper case and every other byte as it is. An empty pattern occurs in
// every non-empty text; nothing occurs in an empty text.
bool ContainsIgnoringCase(const char *text, const char *pattern);

}  // namespace vlib

#endif
