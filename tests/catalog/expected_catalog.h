// The catalog as published for users (groups, index ranges, names and the
// argument counts they accept), transcribed independently of the library's
// tables, so that the tests compare the calls against it.
#ifndef TESTS_CATALOG_EXPECTED_CATALOG_H
#define TESTS_CATALOG_EXPECTED_CATALOG_H

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace expected {

// One function of the catalog. Its index is not stored: it is the position in the vector that
// Functions() returns.
struct Function {
  int group;
  std::string name;
  std::set<int> counts;  // the argument counts that exist
};

// One group with its functions packed into a single text, which Functions() takes apart.
struct Group {
  int group;
  const char *name;
  // Both ends belong to the group: 0 to 21 is 22 functions. The next group starts right after, at
  // 22.
  int first, last;  // index range
  // Pairs of a name and its counts in parentheses, split at blanks. A blank inside the
  // parentheses, as in (1, 2), would put every later pair out of step.
  const char *functions;
};

// Order matters twice. The groups stand at the position of their number, as the sweep test picks
// them by it, and the functions stand in index order, as their place gives the index. Adjacent
// string pieces are joined as they are, so each piece but the last ends in a blank; without it
// "(1)" and "high" would run together.
inline const Group kGroups[] = {
    {0, "Casewise", 0, 21,
     "abs (1) acos (1) asin (1) atan (1) cbrt (1) ceiling (1) cos (1) cube (1) d2r (1) exp (1) floor (1) "
     "high (2) ln (1) log (2) low (2) power (2) r2d (1) sign (1) sin (1) sqrt (1) square (1) tan (1)"},
    {1, "Missing Value", 22, 28, "miss (2) missing (1) reveal (1) unmiss (2) Unmiss (2) valid (2) values (1)"},
    {2, "Unique Value", 29, 31, "lone (1,2) twin (1,2) unique (1,2)"},
    {3, "Coloring", 32, 39, "blue (2) cyan (2) green (2) group (0) magenta (2) red (2) white (2) yellow (2)"},
    {4, "Distribution", 40, 49,
     "flat (1) index (1) normal (0,1) saw (1) spike (1) step (1) steps (1) triangle (1) vector (0-12) wave (1)"},
    {5, "Ordering", 50, 59,
     "diffuse (1,2) find (2) in (2,3) JUMBLE (1) Jumble (1) jumble (1) reverse (1) select (2) sortdown (1,2) "
     "sortup (1,2)"},
    {6, "Periodic", 60, 66, "cycle (2) lag (2) lead (2) phase (2) rotate (2) shift (2) warp (2)"},
    {7, "Statistical", 67, 86,
     "clust (2) corr (2) geometric (1) harmonic (1) kurtosis (1) length (1) max (1) mean (1) median (1) min (1) "
     "mode (1) nonlin (1) powered (1,2) range (1) rsquared (2) skew (1) slope (2) spread (1) stddev (1) "
     "total (1)"},
    {8, "Tessellating", 87, 124,
     "change (1) change2 (1) change3 (1) change4 (1) change5 (1) diff (1) diff2 (1) diff3 (1) diff4 (1) "
     "diff5 (1) product (1) product2 (1) product3 (1) product4 (1) product5 (1) ratio (1) ratio2 (1) "
     "ratio3 (1) ratio4 (1) ratio5 (1) run2 (2) run3 (2) run4 (2) run5 (2) smooth (2) smooth2 (2) "
     "smooth3 (2) smooth4 (2) smooth5 (2) smooth6 (2) smooth7 (2) smooth8 (2) smooth9 (2) sum (1) sum2 (1) "
     "sum3 (1) sum4 (1) sum5 (1)"},
    {9, "Transforming", 125, 159,
     "conform (2) deriv (2) deriv2 (2) deriv3 (2) deriv4 (2) deriv5 (2) derivs (2) derivs2 (2) derivs3 (2) "
     "derivs4 (2) derivs5 (2) derivs6 (2) derivs7 (2) derivs8 (2) derivs9 (2) dissim (2-12) Fuzz (1) "
     "fuzz (1) FUZZ (1) hump (1) integ (2) integ2 (2) integ3 (2) integ4 (2) integ5 (2) merge (3) "
     "normalize (1) perim (1) Principal (1-12) principal (3-12) project (2) quantize (2) resid (2) "
     "scale (2) unmask (1,2)"},
    {10, "Miscellaneous", 160, 164, "Closest (1-12) closest (1-12) density (2,3) radius (3-12) read (1-3)"},
};

// "0-12" and "1,2" forms of an argument-count list.
inline std::set<int> ParseCounts(const std::string &s) {
  std::set<int> out;
  std::stringstream in(s);
  std::string part;
  // Each part between commas is a single number or a range. "1,2" gives two parts of one number
  // each, and "3-12" gives one part with lo 3 and hi 12.
  while (std::getline(in, part, ',')) {
    const auto dash = part.find('-');
    // Without a dash the position is npos, and substr then takes the whole part.
    const int lo = std::atoi(part.substr(0, dash).c_str());
    const int hi = dash == std::string::npos ? lo : std::atoi(part.substr(dash + 1).c_str());
    // Both ends of the range are included, so "0-12" adds 13 counts.
    for (int n = lo; n <= hi; ++n) out.insert(n);
  }
  return out;
}

// All 165 functions in index order.
inline std::vector<Function> Functions() {
  std::vector<Function> out;
  for (const Group &g : kGroups) {
    // A fresh stream for each group, since the one before has been read to its end.
    std::stringstream in(g.functions);
    // Each round reads a name and its counts, then strips the parentheses: "(1,2)" has 5
    // characters, and the 3 from position 1 on are "1,2".
    std::string name, counts;
    while (in >> name >> counts) out.push_back({g.group, name, ParseCounts(counts.substr(1, counts.size() - 2))});
  }
  return out;
}

// Terms are separated by a comma and a blank, and may hold blanks themselves. Several terms run
// over the end of a piece, so the blank there is part of the term: "absolute " and "differences"
// join into one.
inline const char kKeyTerms[] =
    "2nd absolute differences, 2nd ratios, 2nd relative differences, 3rd absolute differences, 3rd ratios, "
    "3rd relative differences, 4th absolute differences, 4th ratios, 4th relative differences, 5th absolute "
    "differences, 5th ratios, 5th relative differences, absolute value, arc cosine, arc sine, arc tangent, "
    "ceiling, centroid, change, clustering, constant, contained, cosine, count, cube, cube root, cumulative "
    "product, cumulative sum, cycle, degree, delta, derivative, difference, dissimilarity, distribution, "
    "exponential, expression, fill, first differences, first ratios, flat distribution, floor, fuzz, greater "
    "than, green, group, harmonic mean, high, index, integral, integral multiple, interpolate, kurtosis, lag, "
    "largest, lead, least, length, less than, linearity, logarithm, lowest, magenta, maximum, mean, median, "
    "minimum, missing values, most linear, moving average, natural exponential, natural logarithm, negative, "
    "noise, normalize, normalized standard deviation, numbers, order, percentile, perfect correlation, period, "
    "periodic, positive, power, powered, product, project, quotes, radian, radius, range, read, reciprocal, "
    "red, relative differences, repeated values, residuals, reverse, running mean, scalar, shift, sign, sine, "
    "sine wave, skew, slope, smallest, spike, spread, square, square root, square wave, standard deviation, "
    "step, steps, straight line, sum, tangent, total, triangular wave, unique, unit range, wave, white, yellow";

inline std::vector<std::string> KeyTerms() {
  std::vector<std::string> out;
  std::string s = kKeyTerms;
  // Has no end condition, because the last term has no comma after it and must be stored before
  // the loop is left.
  for (std::size_t at = 0;;) {
    const auto comma = s.find(", ", at);
    // For the last term comma is npos, and the huge length that results is cut by substr to what
    // remains of the text.
    out.push_back(s.substr(at, comma - at));
    if (comma == std::string::npos) break;
    // Steps over the comma and the blank. The first term has 24 characters, so its comma is at 24
    // and the next term starts at 26.
    at = comma + 2;
  }
  return out;
}

}  // namespace expected

#endif
