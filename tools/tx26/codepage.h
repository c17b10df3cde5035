// tx26: the code pages of the files' texts (and the format families they
// go by). The toolkit keeps a text's
// bytes as the file has them; tx26 knows which code page they are in (the
// --encoding option, else the file's own mark, else its format family's
// usual one), shows them as UTF-8 and writes each target in its family's
// code page, through glibc's iconv.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tx26 {

// Format families, by the toolkit's format names (any letter case).
bool IsSeparatedText(const std::string &format);
bool IsExcelFormat(const std::string &format);
bool IsDbaseFormat(const std::string &format);
bool IsLotusOrDifFormat(const std::string &format);

// The iconv name of a code page named on the command line (cp437, cp850,
// cp1252, latin1, mac-roman, utf-8, and common spellings of them); false
// for another name.
bool EncodingByName(const std::string &name, std::string *iconv_name);
// The names --encoding takes, for messages and help.
const char *EncodingNames();
// A code page as the tool shows it ("cp437", "utf-8"; other marks as
// iconv names them).
std::string EncodingShown(const std::string &iconv_name);

// The code page a format's texts are in when the file says nothing:
// CP1252 for Excel, dBASE and SYLK files and the statistics data sets,
// CP437 for Lotus and DIF files, UTF-8 for separated text.
std::string DefaultEncoding(const std::string &format, bool dataset);
// The code page a target format is written in: UTF-8 for separated text,
// else the format's default.
std::string TargetEncoding(const std::string &format);
// The code page the file's own mark names: the language driver byte of a
// dBASE table, the CODEPAGE record of an Excel file; "" when it has none
// (or names one iconv does not know).
std::string FileEncodingMark(const std::string &path, const std::string &format);
// The iconv name of a code page number (437, 1252, 10000, Excel's 32768
// and 32769); "" when unknown.
std::string EncodingOfCodePage(unsigned number);

// Texts from one code page to another: a character the target cannot hold
// (or a byte that is no character of the source) becomes '?' (U+FFFD in
// UTF-8) and is counted; a result longer than its limit is cut at a
// character boundary and counted.
class Transcoder {
 public:
  Transcoder(const std::string &from, const std::string &to);
  ~Transcoder();
  Transcoder(const Transcoder &) = delete;
  Transcoder &operator=(const Transcoder &) = delete;

  // Nothing to do: the same code page both sides.
  bool identity() const { return identity_; }
  // Converts n bytes; out holds at most limit bytes.
  void Convert(const char *in, size_t n, std::string *out, size_t limit = SIZE_MAX);
  // Converts a NUL-ended text in place in a buffer of size bytes (the
  // result at most size - 1 bytes); returns the result's length.
  size_t ConvertInPlace(char *text, size_t size);

  uint64_t replaced() const { return replaced_; }
  uint64_t cut() const { return cut_; }
  bool target_utf8() const { return to_utf8_; }

 private:
  void Decode(const char *in, size_t n, std::string *out);  // from -> UTF-8
  void Encode(const char *in, size_t n, std::string *out);  // UTF-8 -> to

  bool identity_ = false;
  bool from_utf8_ = false, to_utf8_ = false;
  iconv_t decode_ = reinterpret_cast<iconv_t>(-1);
  iconv_t encode_ = reinterpret_cast<iconv_t>(-1);
  std::string pivot_;
  uint64_t replaced_ = 0, cut_ = 0;
};

// Length of the valid UTF-8 sequence at p (1 to 4) of the avail bytes
// there, or 0. (A NUL-ended text may pass 4: a NUL ends any sequence.)
int Utf8Length(const unsigned char *p, size_t avail);

}  // namespace tx26
