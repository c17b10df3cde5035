// What the files of the Excel 5.0 filter share (xls5.cpp registers the
// filter and reads, xls5_export.cpp writes).
#pragma once

#include <cstdint>

// The filter's formats, by their place in its registration.
constexpr int kXLS5Variant = 0;        // "XLS5": a compound file on reading
constexpr int kXLS5NonOleVariant = 1;  // "XLS5NonOle": the plain record stream

// The variant of a format index: kXLS5Variant, kXLS5NonOleVariant, or -1
// for a format that is not the filter's.
int XLS5_FormatVariant(int16_t format);
