// The portable memory and string routines.
#include <cstring>

#include "tx26/core.h"

namespace {
// Keeps only the low eight bits, so a character that arrives sign-extended, such as -23, becomes
// 233 and compares equal to the unsigned bytes of a string.
inline unsigned char low_byte(int16_t ch) { return static_cast<unsigned char>(ch & 0xFF); }
inline unsigned char upper_az(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
// Pins a length to the int16_t range: 40000 would wrap to -25536 and comes out as 32767 instead.
inline int16_t clamp16(size_t n) { return int16_t(n > 0x7FFF ? 0x7FFF : n); }
}  // namespace

extern "C" {

TX26_API int16_t W_MEMCPY(void *dest, const void *src, uint16_t count) {
  if (!dest) return 0;
  // memmove lets the two ranges overlap. A zero count never touches src, which may then be null.
  if (count) std::memmove(dest, src, count);
  return 1;
}

TX26_API int16_t W_MEMSET(void *dest, int16_t byte, uint16_t count) {
  std::memset(dest, low_byte(byte), count);
  return 1;
}

TX26_API int16_t W_MEMCLR(void *dest, uint16_t count) { return W_MEMSET(dest, 0, count); }

TX26_API char *W_STRCPY(char *dest, const char *src) { return std::strcpy(dest, src); }
TX26_API char *W_STRCAT(char *dest, const char *src) { return std::strcat(dest, src); }

TX26_API char *W_STREMPTY(char *dest) {
  if (!dest) return nullptr;
  dest[0] = '\0';
  return dest;
}

TX26_API int16_t W_STRLEN(const char *str) { return clamp16(std::strlen(str)); }

TX26_API int16_t W_STRCMP(const char *a, const char *b) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *q = reinterpret_cast<const unsigned char *>(b);
  while (*p && *p == *q) ++p, ++q;
  // The loop stops at the first difference or where both strings end, so neither is read past its
  // terminator. "abc" against "ab" gives 99 - 0 = 99; the result stays within -255 to 255 and fits
  // the return type.
  return int16_t(int(*p) - int(*q));
}

TX26_API int16_t W_STRCMPI(const char *a, const char *b) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *q = reinterpret_cast<const unsigned char *>(b);
  while (*p && upper_az(*p) == upper_az(*q)) ++p, ++q;
  // Letters fold to upper case, so the order can differ from W_STRCMP: "a" against "_" gives 65 -
  // 95 = -30 here, but 97 - 95 = 2 there.
  return int16_t(int(upper_az(*p)) - int(upper_az(*q)));
}

TX26_API int16_t W_STREQ(const char *a, const char *b) { return W_STRCMP(a, b) == 0; }
TX26_API int16_t W_STREQI(const char *a, const char *b) { return W_STRCMPI(a, b) == 0; }

// size counts the terminator, and so does the result: "ABCDEF" with size 4 stores "ABC" and
// returns 4. A result of 0 means that nothing was written.
TX26_API int16_t W_STRMEMCPY(char *dest, const char *src, uint16_t size) {
  if (!dest || size == 0) return 0;
  size_t n = 0;
  if (src) {
    n = size - 1u;
    size_t len = strnlen(src, n);
    if (n >= len) n = len;
  }
  std::memmove(dest, src ? src : "", n);
  dest[n] = '\0';
  return int16_t(n + 1);
}

TX26_API char *W_STRCHR(const char *str, int16_t ch) {
  unsigned char c = low_byte(ch);
  // strchr would match the terminator for a zero byte; here zero is never found.
  if (c == 0) return nullptr;
  return const_cast<char *>(std::strchr(str, c));
}

TX26_API char *W_STRCHRREV(const char *str, int16_t ch) {
  unsigned char c = low_byte(ch);
  if (c == 0) return nullptr;
  return const_cast<char *>(std::strrchr(str, c));
}

TX26_API int16_t W_STRCH(const char *str, int16_t ch) { return W_STRCHR(str, ch) != nullptr; }

TX26_API uint16_t W_STRCHNUM(const char *str, int16_t ch) {
  unsigned char c = low_byte(ch);
  uint16_t n = 0;
  if (c == 0) return 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(str); *p; ++p)
    if (*p == c) ++n;
  return n;
}

TX26_API int16_t W_STRCHNUMREP(const char *str, int16_t ch) {
  const char *p = W_STRCHR(str, ch);
  if (!p) return 0;
  size_t n = 0;
  while (p[n] && static_cast<unsigned char>(p[n]) == low_byte(ch)) ++n;
  return clamp16(n);
}

TX26_API int16_t W_STRCHREP(char *str, int16_t from, int16_t to) {
  unsigned char f = low_byte(from), t = low_byte(to);
  size_t n = 0;
  if (f == 0) return 0;
  for (char *p = str; *p; ++p)
    if (static_cast<unsigned char>(*p) == f) {
      *p = char(t);
      ++n;
      if (t == 0) break;  // the string ends here now
    }
  return clamp16(n);
}

TX26_API int16_t W_STRCHRSTRIP(char *str, const char *set) {
  char *out = str;
  // out never gets ahead of p, so the string is packed in place without losing unread bytes. The
  // result is the new length: "a-b-c" without "-" becomes "abc" and gives 3.
  for (char *p = str; *p; ++p)
    if (!std::strchr(set, *p)) *out++ = *p;
  *out = '\0';
  return clamp16(size_t(out - str));
}

TX26_API int16_t W_STRCHSTRIP(char *str, int16_t ch) {
  char set[2] = {char(low_byte(ch)), '\0'};
  return W_STRCHRSTRIP(str, set);
}

TX26_API int16_t W_STRCHSTRIPTAIL(char *str, int16_t ch) {
  size_t n = std::strlen(str);
  unsigned char c = low_byte(ch);
  while (n > 0 && static_cast<unsigned char>(str[n - 1]) == c) str[--n] = '\0';
  return clamp16(n);
}

TX26_API int16_t W_STRCHSTRIPHEAD(char *str, int16_t ch) {
  unsigned char c = low_byte(ch);
  size_t skip = 0;
  // Without this test a zero byte would match the terminator and the scan would run past the end
  // of the string.
  if (c != 0)
    while (static_cast<unsigned char>(str[skip]) == c) ++skip;
  size_t len = std::strlen(str + skip);
  std::memmove(str, str + skip, len + 1);
  return clamp16(len);
}

TX26_API int16_t W_STRCHRANY(const char *str, const char *set) {
  for (const char *s = set; *s; ++s)
    if (std::strchr(str, *s)) return 1;
  return 0;
}

TX26_API int16_t W_STRCHRALL(const char *str, const char *set) {
  // An empty set skips the loop, so the answer is 1 here but 0 in W_STRCHRANY.
  for (const char *s = set; *s; ++s)
    if (!std::strchr(str, *s)) return 0;
  return 1;
}

TX26_API int16_t W_STRCHRNONE(const char *str, const char *set) { return !W_STRCHRANY(str, set); }

}  // extern "C"
