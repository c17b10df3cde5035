// The constant tables of the function catalog: the 165 functions with their
// groups and the long description of each of their 251 variants, the group
// names, the key terms and the version text.
//
// The functions are kept in catalog order (by group, then alphabetically
// ignoring case; names that differ only in case are separate functions in
// a fixed order), because a function's position is its index in every
// call. Each row below is one variant: group, name, argument count, long
// description. The rows of one function are consecutive, by ascending
// argument count; the function table is built from them at compile time.
// Every short description is empty.
#include <array>
#include <cstddef>
#include <cstdint>

#include "catalog/catalog.h"

namespace vlib {
namespace {

// Turns one flat list of catalog rows into the two-level table that callers index, entirely while
// compiling. Two static_asserts first hold the list to its size and its rules; the later steps
// index arrays without checks of their own and rely on them. MakeTexts then makes one text record
// per row at the same position, and MakeFunctionTable folds each run of equally named rows into
// one entry whose slots point at those records. The order of definition therefore matters: rows,
// checks, texts, table. The group names, key terms and version text are separate constants, linked
// to the rows only through the group number.
struct VariantRow {
  // Position of the group's name in GroupNameTable, so the valid range is 0 to 10. It must not
  // fall from one row to the next, and the rows of one function must all carry the same number;
  // RowsAreWellFormed stops the build otherwise.
  int16_t iGroup;
  // Spelling decides identity: two neighbouring rows belong to one function exactly when their
  // names match character for character, upper and lower case included. A typing slip in the
  // second row of a function therefore does not extend that function but starts another one, which
  // then shows up as a wrong function count or as a break in the order.
  const char *szName;
  // Serves directly as the slot number in FUNCENTRY::lpVariant, without any offset. Slot 0 is the
  // form without arguments and slot 12 the last one, which is why the array has kMaxArgs + 1 = 13
  // slots. A value outside 0 to 12 would address memory beyond the slots, so it is rejected before
  // the table is built.
  int16_t iArgs;
  // Points at a string literal, which lives as long as the program, so the pointer can be handed
  // on through kTexts to FunctionTable without copying the characters. A row that leaves this
  // field out would hold null here, and the compile-time check would then fail on reading through
  // it.
  const char *szLong;
};

// The array takes its size from the rows, so a row added here must be matched in catalog.h:
// kVariantCount goes up by one, and kFunctionCount too if the name is new. A further variant of an
// existing function leaves the indexes of other functions alone, but a new function moves up every
// function after it by one. The pieces of a description are joined by the compiler with nothing
// between them, so each piece but the last has to bring its own space at the break; a lost space
// is not detected by the checks below.
constexpr VariantRow kRows[] = {
    // 0: Casewise
    {0, "abs", 1,
     "Take the absolute value of each case. "},
    {0, "acos", 1,
     "Take the arc cosine of each case, giving an angle in radians from 0 "
     "to pi. "},
    {0, "asin", 1,
     "Take the arc sine of each case, giving an angle in radians from -pi/2 "
     "to pi/2. "},
    {0, "atan", 1,
     "Take the arc tangent of each case, giving an angle in radians from "
     "-pi/2 to pi/2. "},
    {0, "cbrt", 1,
     "Take the cube root of each case. "},
    {0, "ceiling", 1,
     "Round each case up to the nearest integer, the smallest integer that "
     "is not less than the case. "},
    {0, "cos", 1,
     "Take the cosine of each case, an angle in radians. "},
    {0, "cube", 1,
     "Raise each case to the power of 3. "},
    {0, "d2r", 1,
     "Convert each case from degrees to radians by multiplying it by "
     "pi/180. "},
    {0, "exp", 1,
     "Take the natural exponential of each case: the base of the natural "
     "logarithm (about 2.71828) raised to the power of the case. "},
    {0, "floor", 1,
     "Round each case down to the nearest integer, the largest integer that "
     "is not greater than the case. "},
    {0, "high", 2,
     "Take the higher of each case in a and the corresponding case in b: "
     "the case in a where it is greater than the case in b, otherwise the "
     "case in b. "},
    {0, "ln", 1,
     "Take the natural logarithm of each case: the power to which the base "
     "(about 2.71828) must be raised to give the case. "},
    {0, "log", 2,
     "Take the logarithm of each case in a to the base given by the "
     "corresponding case in b. "},
    {0, "low", 2,
     "Take the lower of each case in a and the corresponding case in b: the "
     "case in a where it is less than the case in b, otherwise the case in "
     "b. "},
    {0, "power", 2,
     "Raise each case in a to the power of each corresponding case in b. "},
    {0, "r2d", 1,
     "Convert each case from radians to degrees by multiplying it by "
     "180/pi. "},
    {0, "sign", 1,
     "Take the sign of each case: -1 for a negative case, 0 for zero and 1 "
     "for a positive case. "},
    {0, "sin", 1,
     "Take the sine of each case, an angle in radians. "},
    {0, "sqrt", 1,
     "Take the square root of each case. "},
    {0, "square", 1,
     "Raise each case to the power of 2. "},
    {0, "tan", 1,
     "Take the tangent of each case, an angle in radians. "},
    // 1: Missing Value
    {1, "miss", 2,
     "Mark as missing each case in a that equals the corresponding case in "
     "b, and keep the other cases in a unchanged. "},
    {1, "missing", 1,
     "Test each case for a missing value: give 1 where the case is missing "
     "and 0 where it has a value. "},
    {1, "reveal", 1,
     "Replace each missing case with 0, so that every case has a value; the "
     "cases that have values are unchanged. "},
    {1, "unmiss", 2,
     "Fill each missing case in a with the corresponding case in b, and "
     "keep the other cases in a unchanged. "},
    {1, "Unmiss", 2,
     "Fill each gap of at most b consecutive missing cases in a with values "
     "interpolated along a straight line between the cases on either side "
     "of the gap; longer gaps, and gaps at the start or the end of a, stay "
     "missing. "},
    {1, "valid", 2,
     "Keep each case in a whose corresponding case in b has a value, and "
     "mark as missing each case in a whose corresponding case in b is "
     "missing. "},
    {1, "values", 1,
     "Drop the missing values, leaving a shorter vector of the cases that "
     "have values, in their original order. "},
    // 2: Unique Value
    {2, "lone", 1,
     "Mark the values that occur only once: give 1 for each case whose "
     "value occurs in no other case, and 0 for each case whose value is "
     "repeated. "},
    {2, "lone", 2,
     "Mark the pairs of values that occur only once: give 1 for each case "
     "whose pair of values in a and b occurs in no other case, and 0 for "
     "each case whose pair is repeated. "},
    {2, "twin", 1,
     "Mark the repeated values: give 1 for each case whose value also "
     "occurs in another case, and 0 for each case whose value occurs only "
     "once. "},
    {2, "twin", 2,
     "Mark the repeated values of pairs: give 1 for each case whose pair of "
     "values in a and b also occurs in another case, and 0 for each case "
     "whose pair occurs only once. "},
    {2, "unique", 1,
     "Mark the first occurrence of each unique value: give 1 for the first "
     "case holding each value, and 0 for each later case that repeats an "
     "earlier value. "},
    {2, "unique", 2,
     "Mark the first occurrence of each unique pair of values: give 1 for "
     "the first case holding each pair of values in a and b, and 0 for each "
     "later case that repeats an earlier pair. "},
    // 3: Coloring
    {3, "blue", 2,
     "Give the cases in a unchanged, and color blue each case for which the "
     "corresponding case in b is nonzero (true); the other cases keep their "
     "colors. "},
    {3, "cyan", 2,
     "Give the cases in a unchanged, and color cyan each case for which the "
     "corresponding case in b is nonzero (true); the other cases keep their "
     "colors. "},
    {3, "green", 2,
     "Give the cases in a unchanged, and color green each case for which "
     "the corresponding case in b is nonzero (true); the other cases keep "
     "their colors. "},
    {3, "group", 0,
     "Extract the color of each case as an integer: 0=none, 1=blue, "
     "2=green, 3=cyan, 4=red, 5=magenta, 6=yellow, 7=white. "},
    {3, "magenta", 2,
     "Give the cases in a unchanged, and color magenta each case for which "
     "the corresponding case in b is nonzero (true); the other cases keep "
     "their colors. "},
    {3, "red", 2,
     "Give the cases in a unchanged, and color red each case for which the "
     "corresponding case in b is nonzero (true); the other cases keep their "
     "colors. "},
    {3, "white", 2,
     "Give the cases in a unchanged, and color white each case for which "
     "the corresponding case in b is nonzero (true); the other cases keep "
     "their colors. "},
    {3, "yellow", 2,
     "Give the cases in a unchanged, and color yellow each case for which "
     "the corresponding case in b is nonzero (true); the other cases keep "
     "their colors. "},
    // 4: Distribution
    {4, "flat", 1,
     "Replace each case in a by its rank scaled to the range 0 to 1, so "
     "that the result has a flat distribution of evenly spaced values with "
     "the cases in the same order as in a. "},
    {4, "index", 1,
     "Number the cases in a by their positions: 0 for the first case, 1 for "
     "the second, and so on (index origin 0). "},
    {4, "normal", 0,
     "Generate a vector with one case for each case of the data set, "
     "holding the normal scores in ascending order: the values of the "
     "standard normal distribution (mean 0, standard deviation 1) at evenly "
     "spaced probabilities. "},
    {4, "normal", 1,
     "Replace each case in a by the normal score of its rank, so that the "
     "result has the standard normal distribution (mean 0, standard "
     "deviation 1) with the cases in the same order as in a. "},
    {4, "saw", 1,
     "Generate a sawtooth wave with a period of a cases over the cases of "
     "the data set: within each period the values rise evenly from 0 "
     "towards 1, then drop back to 0 at the start of the next period. "},
    {4, "spike", 1,
     "Generate a spike every a cases over the cases of the data set: 1 at "
     "the first case and at every a-th case after it, and 0 at all other "
     "cases. "},
    {4, "step", 1,
     "Generate a square wave with a period of a cases over the cases of the "
     "data set: 1 for the first half of each period and 0 for the second "
     "half. "},
    {4, "steps", 1,
     "Generate a staircase of steps a cases wide over the cases of the data "
     "set: 0 for the first a cases, 1 for the next a cases, 2 for the next "
     "a cases, and so on. "},
    {4, "triangle", 1,
     "Generate a triangular wave with a period of a cases over the cases of "
     "the data set: within each period the values rise evenly from 0 to 1 "
     "over the first half and fall evenly back to 0 over the second half. "},
    {4, "vector", 0,
     "Generate a vector with one case for each case of the data set, every "
     "case holding 0. "},
    {4, "vector", 1,
     "Generate a vector with one case for each case of the data set, every "
     "case holding the constant a. "},
    {4, "vector", 2,
     "Generate a vector with one case for each case of the data set, filled "
     "with the numbers a and b repeated in turn, starting again with a "
     "after b. "},
    {4, "vector", 3,
     "Generate a vector with one case for each case of the data set, filled "
     "with the numbers a, b and c repeated in turn, starting again with a "
     "after c. "},
    {4, "vector", 4,
     "Generate a vector with one case for each case of the data set, filled "
     "with the numbers a, b, c and d repeated in turn, starting again with "
     "a after d. "},
    {4, "vector", 5,
     "Generate a vector with one case for each case of the data set, filled "
     "with the numbers a, b, c, d and e repeated in turn, starting again "
     "with a after e. "},
    {4, "vector", 6,
     "Generate a vector with one case for each case of the data set, filled "
     "with the numbers a, b, c, d, e and f repeated in turn, starting again "
     "with a after f. "},
    {4, "vector", 7,
     "Generate a vector with one case for each case of the data set, filled "
     "with the numbers a, b, c, d, e, f and g repeated in turn, starting "
     "again with a after g. "},
    {4, "vector", 8,
     "Generate a vector with one case for each case of the data set, filled "
     "with the numbers a, b, c, d, e, f, g and h repeated in turn, starting "
     "again with a after h. "},
    {4, "vector", 9,
     "Generate a vector with one case for each case of the data set, filled "
     "with the numbers a, b, c, d, e, f, g, h and i repeated in turn, "
     "starting again with a after i. "},
    {4, "vector", 10,
     "Generate a vector with one case for each case of the data set, filled "
     "with the numbers a, b, c, d, e, f, g, h, i and j repeated in turn, "
     "starting again with a after j. "},
    {4, "vector", 11,
     "Generate a vector with one case for each case of the data set, filled "
     "with the numbers a, b, c, d, e, f, g, h, i, j and k repeated in turn, "
     "starting again with a after k. "},
    {4, "vector", 12,
     "Generate a vector with one case for each case of the data set, filled "
     "with the numbers a, b, c, d, e, f, g, h, i, j, k and l repeated in "
     "turn, starting again with a after l. "},
    {4, "wave", 1,
     "Generate a sine wave with a period of a cases over the cases of the "
     "data set, swinging between -1 and 1 and starting from 0 at the first "
     "case. "},
    // 5: Ordering
    {5, "diffuse", 1,
     "Mix up the order of the cases in the vector by a perfect shuffle: the "
     "vector is split into a first and a second half, and the cases are "
     "taken alternately from each half. "},
    {5, "diffuse", 2,
     "Mix up the order of the cases in a by b perfect shuffles in "
     "succession: each shuffle splits the vector into a first and a second "
     "half, and takes the cases alternately from each half. "},
    {5, "find", 2,
     "For each case in b, find the position in a of the first case with the "
     "same value (index origin 0), or give a missing value when no case in "
     "a has that value. "},
    {5, "in", 2,
     "Test each case in a for being contained in b: give 1 where the value "
     "of the case occurs among the cases in b, and 0 where it does not. "},
    {5, "in", 3,
     "Test each case in a for being contained in the range from b to c: "
     "give 1 where the case is not less than the corresponding case in b "
     "and not greater than the corresponding case in c, and 0 elsewhere. "},
    {5, "JUMBLE", 1,
     "Completely mix up the order of the cases in the vector so that new "
     "case positions will be completely random. "},
    {5, "Jumble", 1,
     "Significantly mix up the order of the cases in the vector so that new "
     "case positions will be up to 25% displaced from the old positions. "},
    {5, "jumble", 1,
     "Slightly mix up the order of the cases in the vector so that new case "
     "positions will be up to 10% displaced from the old positions. "},
    {5, "reverse", 1,
     "Reverse the order of the cases in the vector, so that the last case "
     "comes first and the first case last. "},
    {5, "select", 2,
     "Select the cases in a for which the corresponding case in b is "
     "nonzero (true), leaving a shorter vector of those cases in their "
     "original order. "},
    {5, "sortdown", 1,
     "Sort the cases in the vector into descending order, largest first. "},
    {5, "sortdown", 2,
     "Sort the cases in a into the descending order of the corresponding "
     "cases in b, so that the case whose value in b is largest comes first. "},
    {5, "sortup", 1,
     "Sort the cases in the vector into ascending order, smallest first. "},
    {5, "sortup", 2,
     "Sort the cases in a into the ascending order of the corresponding "
     "cases in b, so that the case whose value in b is smallest comes "
     "first. "},
    // 6: Periodic
    {6, "cycle", 2,
     "Repeat the first b cases in a over the whole vector, so that the "
     "result is periodic with a period of b cases. "},
    {6, "lag", 2,
     "Delay the cases in a by b positions: each case takes the value of the "
     "case b positions before it, and the first b cases become missing. "},
    {6, "lead", 2,
     "Advance the cases in a by b positions: each case takes the value of "
     "the case b positions after it, and the last b cases become missing. "},
    {6, "phase", 2,
     "Take the phase of each case in a within a period of b: the case minus "
     "the largest integral multiple of b that is not greater than it, a "
     "value from 0 up to but not including b. "},
    {6, "rotate", 2,
     "Rotate the cases in a by b positions towards the end of the vector: "
     "the cases pushed past the last position come back in at the start, so "
     "that none is lost; a negative b rotates towards the start. "},
    {6, "shift", 2,
     "Shift the cases in a by b positions towards the end of the vector, or "
     "towards the start when b is negative; the positions left empty at "
     "either end become missing. "},
    {6, "warp", 2,
     "Warp a in time by the factor b: each case takes the value that a has "
     "at b times the position of the case, interpolated between "
     "neighbouring cases and wrapping around from the end of a back to its "
     "start, so that a b of 2 makes every cycle of a periodic vector half "
     "as long and a b of 0.5 twice as long. "},
    // 7: Statistical
    {7, "clust", 2,
     "Divide the cases into b clusters by their values in a, and give each "
     "case the number of its cluster, 1 to b. The clustering starts from b "
     "randomly chosen cases as centroids, then repeatedly assigns each case "
     "to its nearest centroid and moves each centroid to the mean of its "
     "cases until no case changes cluster. "},
    {7, "corr", 2,
     "Compute the correlation coefficient of a and b, from -1 to 1: 1 for "
     "perfect correlation, where the points (a,b) lie on a straight line "
     "rising to the right, -1 for a line falling to the right, and 0 when "
     "there is no linear relation. "},
    {7, "geometric", 1,
     "Compute the geometric mean of the cases in a: their product raised to "
     "the power of 1 divided by their number. "},
    {7, "harmonic", 1,
     "Compute the harmonic mean of the cases in a: the reciprocal of the "
     "mean of their reciprocals. "},
    {7, "kurtosis", 1,
     "Compute the kurtosis of the cases in a: the mean of the fourth powers "
     "of their deviations from their mean, divided by the square of the "
     "mean of their squared deviations; a normal distribution gives 3. "},
    {7, "length", 1,
     "Count the cases in a, giving the length of the vector. "},
    {7, "max", 1,
     "Find the maximum of the cases in a, the largest value. "},
    {7, "mean", 1,
     "Compute the mean of the cases in a: their sum divided by their "
     "number. "},
    {7, "median", 1,
     "Find the median of the cases in a, the 50th percentile: the middle "
     "value when the cases are sorted, or the mean of the two middle values "
     "when their number is even. "},
    {7, "min", 1,
     "Find the minimum of the cases in a, the lowest value. "},
    {7, "mode", 1,
     "Find the mode of the cases in a: the value that occurs most often, or "
     "the smallest of such values when several occur equally often. "},
    {7, "nonlin", 1,
     "Measure the nonlinearity of the cases in a: 1 minus the square of the "
     "correlation coefficient of the cases with their positions, 0 when "
     "they lie on a straight line and near 1 when they show no linear "
     "trend. "},
    {7, "powered", 1,
     "Compute the root mean square of the cases in a, their powered mean "
     "with power 2: the square root of the mean of their squares. "},
    {7, "powered", 2,
     "Compute the powered mean of the cases in a with power b: the mean of "
     "the cases raised to the power b, raised in turn to the power of 1 "
     "divided by b. Power 1 gives the mean, 2 the root mean square and -1 "
     "the harmonic mean. "},
    {7, "range", 1,
     "Compute the range of the cases in a: the largest value minus the "
     "smallest. "},
    {7, "rsquared", 2,
     "Compute the coefficient of determination (R squared) of a against b: "
     "the square of their correlation coefficient, the share of the "
     "variance of a accounted for by a straight line fitted against b. "},
    {7, "skew", 1,
     "Compute the skewness of the cases in a: the mean of the cubes of "
     "their deviations from their mean, divided by the cube of their root "
     "mean square deviation; 0 for a symmetric distribution, positive for a "
     "long tail to the right. "},
    {7, "slope", 2,
     "Compute the slope of the least-squares straight line fitted to a "
     "against b: the change in a for a change of 1 in b. "},
    {7, "spread", 1,
     "Compute the spread of the cases in a, the normalized standard "
     "deviation: their standard deviation divided by their mean. "},
    {7, "stddev", 1,
     "Compute the standard deviation of the cases in a: the square root of "
     "their variance, which is the sum of their squared deviations from "
     "their mean divided by their number less 1. "},
    {7, "total", 1,
     "Compute the total of the cases in a, the sum of all their values. "},
    // 8: Tessellating
    {8, "change", 1,
     "Take the relative differences of the cases in a: each case minus the "
     "case before it, divided by the case before it. The first case, which "
     "has no case before it, becomes missing. "},
    {8, "change2", 1,
     "Take the 2nd relative differences of the cases in a: the relative "
     "differences (each case minus the case before it, divided by the case "
     "before it) taken 2 times in succession. The first 2 cases become "
     "missing. "},
    {8, "change3", 1,
     "Take the 3rd relative differences of the cases in a: the relative "
     "differences (each case minus the case before it, divided by the case "
     "before it) taken 3 times in succession. The first 3 cases become "
     "missing. "},
    {8, "change4", 1,
     "Take the 4th relative differences of the cases in a: the relative "
     "differences (each case minus the case before it, divided by the case "
     "before it) taken 4 times in succession. The first 4 cases become "
     "missing. "},
    {8, "change5", 1,
     "Take the 5th relative differences of the cases in a: the relative "
     "differences (each case minus the case before it, divided by the case "
     "before it) taken 5 times in succession. The first 5 cases become "
     "missing. "},
    {8, "diff", 1,
     "Take the first differences of the cases in a: each case minus the "
     "case before it, the delta from one case to the next. The first case, "
     "which has no case before it, becomes missing. "},
    {8, "diff2", 1,
     "Take the 2nd absolute differences of the cases in a: the first "
     "differences (each case minus the case before it) taken 2 times in "
     "succession. The first 2 cases become missing. "},
    {8, "diff3", 1,
     "Take the 3rd absolute differences of the cases in a: the first "
     "differences (each case minus the case before it) taken 3 times in "
     "succession. The first 3 cases become missing. "},
    {8, "diff4", 1,
     "Take the 4th absolute differences of the cases in a: the first "
     "differences (each case minus the case before it) taken 4 times in "
     "succession. The first 4 cases become missing. "},
    {8, "diff5", 1,
     "Take the 5th absolute differences of the cases in a: the first "
     "differences (each case minus the case before it) taken 5 times in "
     "succession. The first 5 cases become missing. "},
    {8, "product", 1,
     "Take the cumulative product of the cases in a: each case becomes the "
     "product of itself and all the cases before it. "},
    {8, "product2", 1,
     "Take the cumulative product of the cases in a 2 times in succession: "
     "each pass replaces every case with the product of itself and all the "
     "cases before it. "},
    {8, "product3", 1,
     "Take the cumulative product of the cases in a 3 times in succession: "
     "each pass replaces every case with the product of itself and all the "
     "cases before it. "},
    {8, "product4", 1,
     "Take the cumulative product of the cases in a 4 times in succession: "
     "each pass replaces every case with the product of itself and all the "
     "cases before it. "},
    {8, "product5", 1,
     "Take the cumulative product of the cases in a 5 times in succession: "
     "each pass replaces every case with the product of itself and all the "
     "cases before it. "},
    {8, "ratio", 1,
     "Take the first ratios of the cases in a: each case divided by the "
     "case before it. The first case, which has no case before it, becomes "
     "missing. "},
    {8, "ratio2", 1,
     "Take the 2nd ratios of the cases in a: the first ratios (each case "
     "divided by the case before it) taken 2 times in succession. The first "
     "2 cases become missing. "},
    {8, "ratio3", 1,
     "Take the 3rd ratios of the cases in a: the first ratios (each case "
     "divided by the case before it) taken 3 times in succession. The first "
     "3 cases become missing. "},
    {8, "ratio4", 1,
     "Take the 4th ratios of the cases in a: the first ratios (each case "
     "divided by the case before it) taken 4 times in succession. The first "
     "4 cases become missing. "},
    {8, "ratio5", 1,
     "Take the 5th ratios of the cases in a: the first ratios (each case "
     "divided by the case before it) taken 5 times in succession. The first "
     "5 cases become missing. "},
    {8, "run2", 2,
     "Take the running mean of a over 2 cases, weighted by b: each case "
     "becomes the weighted mean of itself and the case before it, with the "
     "corresponding cases in b as the weights. The first case, which has "
     "fewer than 2 cases in its window, becomes missing. "},
    {8, "run3", 2,
     "Take the running mean of a over 3 cases, weighted by b: each case "
     "becomes the weighted mean of itself and the 2 cases before it, with "
     "the corresponding cases in b as the weights. The first 2 cases, which "
     "have fewer than 3 cases in their window, become missing. "},
    {8, "run4", 2,
     "Take the running mean of a over 4 cases, weighted by b: each case "
     "becomes the weighted mean of itself and the 3 cases before it, with "
     "the corresponding cases in b as the weights. The first 3 cases, which "
     "have fewer than 4 cases in their window, become missing. "},
    {8, "run5", 2,
     "Take the running mean of a over 5 cases, weighted by b: each case "
     "becomes the weighted mean of itself and the 4 cases before it, with "
     "the corresponding cases in b as the weights. The first 4 cases, which "
     "have fewer than 5 cases in their window, become missing. "},
    {8, "smooth", 2,
     "Smooth a with one pass of a moving average over b cases: the pass "
     "replaces every case with the mean of the b cases centred on it, a "
     "running mean whose window is cut short at the start and the end of "
     "the vector. "},
    {8, "smooth2", 2,
     "Smooth a with 2 passes of a moving average over b cases: each pass "
     "replaces every case with the mean of the b cases centred on it, a "
     "running mean whose window is cut short at the start and the end of "
     "the vector. "},
    {8, "smooth3", 2,
     "Smooth a with 3 passes of a moving average over b cases: each pass "
     "replaces every case with the mean of the b cases centred on it, a "
     "running mean whose window is cut short at the start and the end of "
     "the vector. "},
    {8, "smooth4", 2,
     "Smooth a with 4 passes of a moving average over b cases: each pass "
     "replaces every case with the mean of the b cases centred on it, a "
     "running mean whose window is cut short at the start and the end of "
     "the vector. "},
    {8, "smooth5", 2,
     "Smooth a with 5 passes of a moving average over b cases: each pass "
     "replaces every case with the mean of the b cases centred on it, a "
     "running mean whose window is cut short at the start and the end of "
     "the vector. "},
    {8, "smooth6", 2,
     "Smooth a with 6 passes of a moving average over b cases: each pass "
     "replaces every case with the mean of the b cases centred on it, a "
     "running mean whose window is cut short at the start and the end of "
     "the vector. "},
    {8, "smooth7", 2,
     "Smooth a with 7 passes of a moving average over b cases: each pass "
     "replaces every case with the mean of the b cases centred on it, a "
     "running mean whose window is cut short at the start and the end of "
     "the vector. "},
    {8, "smooth8", 2,
     "Smooth a with 8 passes of a moving average over b cases: each pass "
     "replaces every case with the mean of the b cases centred on it, a "
     "running mean whose window is cut short at the start and the end of "
     "the vector. "},
    {8, "smooth9", 2,
     "Smooth a with 9 passes of a moving average over b cases: each pass "
     "replaces every case with the mean of the b cases centred on it, a "
     "running mean whose window is cut short at the start and the end of "
     "the vector. "},
    {8, "sum", 1,
     "Take the cumulative sum of the cases in a: each case becomes the sum "
     "of itself and all the cases before it. "},
    {8, "sum2", 1,
     "Take the cumulative sum of the cases in a 2 times in succession: each "
     "pass replaces every case with the sum of itself and all the cases "
     "before it. "},
    {8, "sum3", 1,
     "Take the cumulative sum of the cases in a 3 times in succession: each "
     "pass replaces every case with the sum of itself and all the cases "
     "before it. "},
    {8, "sum4", 1,
     "Take the cumulative sum of the cases in a 4 times in succession: each "
     "pass replaces every case with the sum of itself and all the cases "
     "before it. "},
    {8, "sum5", 1,
     "Take the cumulative sum of the cases in a 5 times in succession: each "
     "pass replaces every case with the sum of itself and all the cases "
     "before it. "},
    // 9: Transforming
    {9, "conform", 2,
     "Conform a to the range of b: scale and shift the cases in a along a "
     "straight line so that their smallest and largest values become those "
     "of b. "},
    {9, "deriv", 2,
     "Take the derivative of a with respect to b, estimated at each case as "
     "the change in a divided by the change in b between the cases on "
     "either side of it (between the case and its only neighbour at the "
     "start and the end of the vector). "},
    {9, "deriv2", 2,
     "Take the 2nd derivative of a with respect to b: the derivative taken "
     "2 times in succession, each time estimated at every case as the "
     "change in value divided by the change in b between the cases on "
     "either side of it (between the case and its only neighbour at the "
     "start and the end of the vector). "},
    {9, "deriv3", 2,
     "Take the 3rd derivative of a with respect to b: the derivative taken "
     "3 times in succession, each time estimated at every case as the "
     "change in value divided by the change in b between the cases on "
     "either side of it (between the case and its only neighbour at the "
     "start and the end of the vector). "},
    {9, "deriv4", 2,
     "Take the 4th derivative of a with respect to b: the derivative taken "
     "4 times in succession, each time estimated at every case as the "
     "change in value divided by the change in b between the cases on "
     "either side of it (between the case and its only neighbour at the "
     "start and the end of the vector). "},
    {9, "deriv5", 2,
     "Take the 5th derivative of a with respect to b: the derivative taken "
     "5 times in succession, each time estimated at every case as the "
     "change in value divided by the change in b between the cases on "
     "either side of it (between the case and its only neighbour at the "
     "start and the end of the vector). "},
    {9, "derivs", 2,
     "Take the smoothed derivative of a with respect to b: the derivative, "
     "estimated at each case as the change in a divided by the change in b "
     "between the cases on either side of it (between the case and its only "
     "neighbour at the start and the end of the vector), smoothed by one "
     "pass of a running mean over 3 cases. "},
    {9, "derivs2", 2,
     "Take the smoothed derivative of a with respect to b: the derivative, "
     "estimated at each case as the change in a divided by the change in b "
     "between the cases on either side of it (between the case and its only "
     "neighbour at the start and the end of the vector), smoothed by 2 "
     "passes of a running mean over 3 cases. "},
    {9, "derivs3", 2,
     "Take the smoothed derivative of a with respect to b: the derivative, "
     "estimated at each case as the change in a divided by the change in b "
     "between the cases on either side of it (between the case and its only "
     "neighbour at the start and the end of the vector), smoothed by 3 "
     "passes of a running mean over 3 cases. "},
    {9, "derivs4", 2,
     "Take the smoothed derivative of a with respect to b: the derivative, "
     "estimated at each case as the change in a divided by the change in b "
     "between the cases on either side of it (between the case and its only "
     "neighbour at the start and the end of the vector), smoothed by 4 "
     "passes of a running mean over 3 cases. "},
    {9, "derivs5", 2,
     "Take the smoothed derivative of a with respect to b: the derivative, "
     "estimated at each case as the change in a divided by the change in b "
     "between the cases on either side of it (between the case and its only "
     "neighbour at the start and the end of the vector), smoothed by 5 "
     "passes of a running mean over 3 cases. "},
    {9, "derivs6", 2,
     "Take the smoothed derivative of a with respect to b: the derivative, "
     "estimated at each case as the change in a divided by the change in b "
     "between the cases on either side of it (between the case and its only "
     "neighbour at the start and the end of the vector), smoothed by 6 "
     "passes of a running mean over 3 cases. "},
    {9, "derivs7", 2,
     "Take the smoothed derivative of a with respect to b: the derivative, "
     "estimated at each case as the change in a divided by the change in b "
     "between the cases on either side of it (between the case and its only "
     "neighbour at the start and the end of the vector), smoothed by 7 "
     "passes of a running mean over 3 cases. "},
    {9, "derivs8", 2,
     "Take the smoothed derivative of a with respect to b: the derivative, "
     "estimated at each case as the change in a divided by the change in b "
     "between the cases on either side of it (between the case and its only "
     "neighbour at the start and the end of the vector), smoothed by 8 "
     "passes of a running mean over 3 cases. "},
    {9, "derivs9", 2,
     "Take the smoothed derivative of a with respect to b: the derivative, "
     "estimated at each case as the change in a divided by the change in b "
     "between the cases on either side of it (between the case and its only "
     "neighbour at the start and the end of the vector), smoothed by 9 "
     "passes of a running mean over 3 cases. "},
    {9, "dissim", 2,
     "Compute the dissimilarity of each case from the others: the mean "
     "distance from its point (a,b) to the points of all the other cases, "
     "with each variable first scaled to unit range so that all count "
     "alike. "},
    {9, "dissim", 3,
     "Compute the dissimilarity of each case from the others: the mean "
     "distance from its point (a,b,c) to the points of all the other cases, "
     "with each variable first scaled to unit range so that all count "
     "alike. "},
    {9, "dissim", 4,
     "Compute the dissimilarity of each case from the others: the mean "
     "distance from its point (a,b,c,d) to the points of all the other "
     "cases, with each variable first scaled to unit range so that all "
     "count alike. "},
    {9, "dissim", 5,
     "Compute the dissimilarity of each case from the others: the mean "
     "distance from its point (a,b,c,d,e) to the points of all the other "
     "cases, with each variable first scaled to unit range so that all "
     "count alike. "},
    {9, "dissim", 6,
     "Compute the dissimilarity of each case from the others: the mean "
     "distance from its point (a,b,c,d,e,f) to the points of all the other "
     "cases, with each variable first scaled to unit range so that all "
     "count alike. "},
    {9, "dissim", 7,
     "Compute the dissimilarity of each case from the others: the mean "
     "distance from its point (a,b,c,d,e,f,g) to the points of all the "
     "other cases, with each variable first scaled to unit range so that "
     "all count alike. "},
    {9, "dissim", 8,
     "Compute the dissimilarity of each case from the others: the mean "
     "distance from its point (a,b,c,d,e,f,g,h) to the points of all the "
     "other cases, with each variable first scaled to unit range so that "
     "all count alike. "},
    {9, "dissim", 9,
     "Compute the dissimilarity of each case from the others: the mean "
     "distance from its point (a,b,c,d,e,f,g,h,i) to the points of all the "
     "other cases, with each variable first scaled to unit range so that "
     "all count alike. "},
    {9, "dissim", 10,
     "Compute the dissimilarity of each case from the others: the mean "
     "distance from its point (a,b,c,d,e,f,g,h,i,j) to the points of all "
     "the other cases, with each variable first scaled to unit range so "
     "that all count alike. "},
    {9, "dissim", 11,
     "Compute the dissimilarity of each case from the others: the mean "
     "distance from its point (a,b,c,d,e,f,g,h,i,j,k) to the points of all "
     "the other cases, with each variable first scaled to unit range so "
     "that all count alike. "},
    {9, "dissim", 12,
     "Compute the dissimilarity of each case from the others: the mean "
     "distance from its point (a,b,c,d,e,f,g,h,i,j,k,l) to the points of "
     "all the other cases, with each variable first scaled to unit range so "
     "that all count alike. "},
    {9, "Fuzz", 1,
     "Significantly fuzz the cases in the vector by adding random noise to "
     "each case of up to 25% of the range of the vector. "},
    {9, "fuzz", 1,
     "Slightly fuzz the cases in the vector by adding random noise to each "
     "case of up to 10% of the range of the vector. "},
    {9, "FUZZ", 1,
     "Completely fuzz the cases in the vector by replacing each case with a "
     "random value anywhere within the range of the vector. "},
    {9, "hump", 1,
     "Take the height of a bell-shaped hump at each case: the natural "
     "exponential of minus half the square of the case, which is 1 at 0 and "
     "falls towards 0 on either side. "},
    {9, "integ", 2,
     "Take the integral of a with respect to b: a running total, starting "
     "from 0 at the first case, of the areas of the trapezoids between "
     "successive cases, each area the mean of two neighbouring cases in a "
     "times the change in b between them. "},
    {9, "integ2", 2,
     "Take the 2nd integral of a with respect to b: the integral taken 2 "
     "times in succession, each time a running total, starting from 0 at "
     "the first case, of the areas of the trapezoids between successive "
     "cases, each area the mean of two neighbouring values times the change "
     "in b between them. "},
    {9, "integ3", 2,
     "Take the 3rd integral of a with respect to b: the integral taken 3 "
     "times in succession, each time a running total, starting from 0 at "
     "the first case, of the areas of the trapezoids between successive "
     "cases, each area the mean of two neighbouring values times the change "
     "in b between them. "},
    {9, "integ4", 2,
     "Take the 4th integral of a with respect to b: the integral taken 4 "
     "times in succession, each time a running total, starting from 0 at "
     "the first case, of the areas of the trapezoids between successive "
     "cases, each area the mean of two neighbouring values times the change "
     "in b between them. "},
    {9, "integ5", 2,
     "Take the 5th integral of a with respect to b: the integral taken 5 "
     "times in succession, each time a running total, starting from 0 at "
     "the first case, of the areas of the trapezoids between successive "
     "cases, each area the mean of two neighbouring values times the change "
     "in b between them. "},
    {9, "merge", 3,
     "Merge a and b case by case under the condition c, usually a "
     "comparison expression: take the case in a where the corresponding "
     "case in c is nonzero (true), and the case in b where it is 0 (false). "},
    {9, "normalize", 1,
     "Normalize the cases in a to the unit range from 0 to 1: subtract the "
     "smallest value from each case and divide by the range. "},
    {9, "perim", 1,
     "Mark the cases on the perimeter of the range of a: give 1 for each "
     "case holding the smallest or the largest value, and 0 for each case "
     "inside the range. "},
    {9, "Principal", 1,
     "Compute the first principal component of the single variable a, which "
     "for one variable is the variable centred on its mean: each case minus "
     "the mean of a. "},
    {9, "Principal", 2,
     "Compute the first principal component of a and b: the position of the "
     "point (a,b) of each case along the straight line through the centroid "
     "of all the points in the direction in which they spread most, the "
     "most linear direction. "},
    {9, "Principal", 3,
     "Compute the first principal component of a, b and c: the position of "
     "the point (a,b,c) of each case along the straight line through the "
     "centroid of all the points in the direction in which they spread "
     "most, the most linear direction. "},
    {9, "Principal", 4,
     "Compute the first principal component of a, b, c and d: the position "
     "of the point (a,b,c,d) of each case along the straight line through "
     "the centroid of all the points in the direction in which they spread "
     "most, the most linear direction. "},
    {9, "Principal", 5,
     "Compute the first principal component of a, b, c, d and e: the "
     "position of the point (a,b,c,d,e) of each case along the straight "
     "line through the centroid of all the points in the direction in which "
     "they spread most, the most linear direction. "},
    {9, "Principal", 6,
     "Compute the first principal component of a, b, c, d, e and f: the "
     "position of the point (a,b,c,d,e,f) of each case along the straight "
     "line through the centroid of all the points in the direction in which "
     "they spread most, the most linear direction. "},
    {9, "Principal", 7,
     "Compute the first principal component of a, b, c, d, e, f and g: the "
     "position of the point (a,b,c,d,e,f,g) of each case along the straight "
     "line through the centroid of all the points in the direction in which "
     "they spread most, the most linear direction. "},
    {9, "Principal", 8,
     "Compute the first principal component of a, b, c, d, e, f, g and h: "
     "the position of the point (a,b,c,d,e,f,g,h) of each case along the "
     "straight line through the centroid of all the points in the direction "
     "in which they spread most, the most linear direction. "},
    {9, "Principal", 9,
     "Compute the first principal component of a, b, c, d, e, f, g, h and "
     "i: the position of the point (a,b,c,d,e,f,g,h,i) of each case along "
     "the straight line through the centroid of all the points in the "
     "direction in which they spread most, the most linear direction. "},
    {9, "Principal", 10,
     "Compute the first principal component of a, b, c, d, e, f, g, h, i "
     "and j: the position of the point (a,b,c,d,e,f,g,h,i,j) of each case "
     "along the straight line through the centroid of all the points in the "
     "direction in which they spread most, the most linear direction. "},
    {9, "Principal", 11,
     "Compute the first principal component of a, b, c, d, e, f, g, h, i, j "
     "and k: the position of the point (a,b,c,d,e,f,g,h,i,j,k) of each case "
     "along the straight line through the centroid of all the points in the "
     "direction in which they spread most, the most linear direction. "},
    {9, "Principal", 12,
     "Compute the first principal component of a, b, c, d, e, f, g, h, i, "
     "j, k and l: the position of the point (a,b,c,d,e,f,g,h,i,j,k,l) of "
     "each case along the straight line through the centroid of all the "
     "points in the direction in which they spread most, the most linear "
     "direction. "},
    {9, "principal", 3,
     "Compute principal component number a of b and c: the position of the "
     "point (b,c) of each case along the straight line through the centroid "
     "of all the points in the direction of component a, where component 1 "
     "is the direction in which the points spread most and each further "
     "component the direction of greatest spread at right angles to the "
     "ones before. "},
    {9, "principal", 4,
     "Compute principal component number a of b, c and d: the position of "
     "the point (b,c,d) of each case along the straight line through the "
     "centroid of all the points in the direction of component a, where "
     "component 1 is the direction in which the points spread most and each "
     "further component the direction of greatest spread at right angles to "
     "the ones before. "},
    {9, "principal", 5,
     "Compute principal component number a of b, c, d and e: the position "
     "of the point (b,c,d,e) of each case along the straight line through "
     "the centroid of all the points in the direction of component a, where "
     "component 1 is the direction in which the points spread most and each "
     "further component the direction of greatest spread at right angles to "
     "the ones before. "},
    {9, "principal", 6,
     "Compute principal component number a of b, c, d, e and f: the "
     "position of the point (b,c,d,e,f) of each case along the straight "
     "line through the centroid of all the points in the direction of "
     "component a, where component 1 is the direction in which the points "
     "spread most and each further component the direction of greatest "
     "spread at right angles to the ones before. "},
    {9, "principal", 7,
     "Compute principal component number a of b, c, d, e, f and g: the "
     "position of the point (b,c,d,e,f,g) of each case along the straight "
     "line through the centroid of all the points in the direction of "
     "component a, where component 1 is the direction in which the points "
     "spread most and each further component the direction of greatest "
     "spread at right angles to the ones before. "},
    {9, "principal", 8,
     "Compute principal component number a of b, c, d, e, f, g and h: the "
     "position of the point (b,c,d,e,f,g,h) of each case along the straight "
     "line through the centroid of all the points in the direction of "
     "component a, where component 1 is the direction in which the points "
     "spread most and each further component the direction of greatest "
     "spread at right angles to the ones before. "},
    {9, "principal", 9,
     "Compute principal component number a of b, c, d, e, f, g, h and i: "
     "the position of the point (b,c,d,e,f,g,h,i) of each case along the "
     "straight line through the centroid of all the points in the direction "
     "of component a, where component 1 is the direction in which the "
     "points spread most and each further component the direction of "
     "greatest spread at right angles to the ones before. "},
    {9, "principal", 10,
     "Compute principal component number a of b, c, d, e, f, g, h, i and j: "
     "the position of the point (b,c,d,e,f,g,h,i,j) of each case along the "
     "straight line through the centroid of all the points in the direction "
     "of component a, where component 1 is the direction in which the "
     "points spread most and each further component the direction of "
     "greatest spread at right angles to the ones before. "},
    {9, "principal", 11,
     "Compute principal component number a of b, c, d, e, f, g, h, i, j and "
     "k: the position of the point (b,c,d,e,f,g,h,i,j,k) of each case along "
     "the straight line through the centroid of all the points in the "
     "direction of component a, where component 1 is the direction in which "
     "the points spread most and each further component the direction of "
     "greatest spread at right angles to the ones before. "},
    {9, "principal", 12,
     "Compute principal component number a of b, c, d, e, f, g, h, i, j, k "
     "and l: the position of the point (b,c,d,e,f,g,h,i,j,k,l) of each case "
     "along the straight line through the centroid of all the points in the "
     "direction of component a, where component 1 is the direction in which "
     "the points spread most and each further component the direction of "
     "greatest spread at right angles to the ones before. "},
    {9, "project", 2,
     "Project the vector a onto the vector b: multiply each case in b by "
     "the sum of the products of the corresponding cases in a and b, "
     "divided by the sum of the squares of the cases in b. "},
    {9, "quantize", 2,
     "Round each case in a to the nearest integral multiple of the "
     "corresponding case in b. "},
    {9, "resid", 2,
     "Compute the residuals of a from the least-squares straight line "
     "fitted to a against b: each case in a minus the value of the line at "
     "the corresponding case in b. "},
    {9, "scale", 2,
     "Scale a by the scalar b: multiply every case in a by the same factor, "
     "chosen so that the largest absolute value of the result equals b, "
     "keeping the signs and the ratios between the cases. "},
    {9, "unmask", 1,
     "Count the bits that are set in the binary form of each case, taken as "
     "a whole number: 1 and 2 give 1, 3 gives 2 and 7 gives 3. "},
    {9, "unmask", 2,
     "Test bit b of each case in a, taken as a whole number: give 1 where "
     "that bit of its binary form is set and 0 where it is not, counting "
     "bit 0 as the lowest, so that unmask(group(),2) marks the cases whose "
     "color includes red. "},
    // 10: Miscellaneous
    {10, "Closest", 1,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its value in a and "
     "the value of any other case. "},
    {10, "Closest", 2,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its point (a,b) and "
     "the point of any other case. "},
    {10, "Closest", 3,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its point (a,b,c) "
     "and the point of any other case. "},
    {10, "Closest", 4,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its point (a,b,c,d) "
     "and the point of any other case. "},
    {10, "Closest", 5,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its point "
     "(a,b,c,d,e) and the point of any other case. "},
    {10, "Closest", 6,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its point "
     "(a,b,c,d,e,f) and the point of any other case. "},
    {10, "Closest", 7,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its point "
     "(a,b,c,d,e,f,g) and the point of any other case. "},
    {10, "Closest", 8,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its point "
     "(a,b,c,d,e,f,g,h) and the point of any other case. "},
    {10, "Closest", 9,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its point "
     "(a,b,c,d,e,f,g,h,i) and the point of any other case. "},
    {10, "Closest", 10,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its point "
     "(a,b,c,d,e,f,g,h,i,j) and the point of any other case. "},
    {10, "Closest", 11,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its point "
     "(a,b,c,d,e,f,g,h,i,j,k) and the point of any other case. "},
    {10, "Closest", 12,
     "Find the distance from each case to the closest other case, its "
     "nearest neighbour: the smallest distance between its point "
     "(a,b,c,d,e,f,g,h,i,j,k,l) and the point of any other case. "},
    {10, "closest", 1,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose value in a differs "
     "least from the value of the case. "},
    {10, "closest", 2,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose point (a,b) lies "
     "nearest to the point of the case. "},
    {10, "closest", 3,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose point (a,b,c) lies "
     "nearest to the point of the case. "},
    {10, "closest", 4,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose point (a,b,c,d) "
     "lies nearest to the point of the case. "},
    {10, "closest", 5,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose point (a,b,c,d,e) "
     "lies nearest to the point of the case. "},
    {10, "closest", 6,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose point "
     "(a,b,c,d,e,f) lies nearest to the point of the case. "},
    {10, "closest", 7,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose point "
     "(a,b,c,d,e,f,g) lies nearest to the point of the case. "},
    {10, "closest", 8,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose point "
     "(a,b,c,d,e,f,g,h) lies nearest to the point of the case. "},
    {10, "closest", 9,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose point "
     "(a,b,c,d,e,f,g,h,i) lies nearest to the point of the case. "},
    {10, "closest", 10,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose point "
     "(a,b,c,d,e,f,g,h,i,j) lies nearest to the point of the case. "},
    {10, "closest", 11,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose point "
     "(a,b,c,d,e,f,g,h,i,j,k) lies nearest to the point of the case. "},
    {10, "closest", 12,
     "Find the closest other case to each case, its nearest neighbour, and "
     "give its position (index origin 0): the case whose point "
     "(a,b,c,d,e,f,g,h,i,j,k,l) lies nearest to the point of the case. "},
    {10, "density", 2,
     "Estimate the density of the cases around each case: count the cases "
     "whose value in a lies within the distance b of the value of the case, "
     "the case itself included. "},
    {10, "density", 3,
     "Estimate the density of the cases around each case: count the cases "
     "whose point (a,b) lies within the distance c of the point of the "
     "case, the case itself included. "},
    {10, "radius", 3,
     "Find the radius of each case: the distance of its point (a,b,c) from "
     "the centroid of the points of all the cases. "},
    {10, "radius", 4,
     "Find the radius of each case: the distance of its point (a,b,c,d) "
     "from the centroid of the points of all the cases. "},
    {10, "radius", 5,
     "Find the radius of each case: the distance of its point (a,b,c,d,e) "
     "from the centroid of the points of all the cases. "},
    {10, "radius", 6,
     "Find the radius of each case: the distance of its point (a,b,c,d,e,f) "
     "from the centroid of the points of all the cases. "},
    {10, "radius", 7,
     "Find the radius of each case: the distance of its point "
     "(a,b,c,d,e,f,g) from the centroid of the points of all the cases. "},
    {10, "radius", 8,
     "Find the radius of each case: the distance of its point "
     "(a,b,c,d,e,f,g,h) from the centroid of the points of all the cases. "},
    {10, "radius", 9,
     "Find the radius of each case: the distance of its point "
     "(a,b,c,d,e,f,g,h,i) from the centroid of the points of all the cases. "},
    {10, "radius", 10,
     "Find the radius of each case: the distance of its point "
     "(a,b,c,d,e,f,g,h,i,j) from the centroid of the points of all the "
     "cases. "},
    {10, "radius", 11,
     "Find the radius of each case: the distance of its point "
     "(a,b,c,d,e,f,g,h,i,j,k) from the centroid of the points of all the "
     "cases. "},
    {10, "radius", 12,
     "Find the radius of each case: the distance of its point "
     "(a,b,c,d,e,f,g,h,i,j,k,l) from the centroid of the points of all the "
     "cases. "},
    {10, "read", 1,
     "Read the first variable of an arbitrary native data set named by "
     "string a, starting with its first case. The data set name may be the "
     "file name of either the data or the title file. The string must be "
     "enclosed within double quotes. "},
    {10, "read", 2,
     "Read an arbitrary variable named by string b from an arbitrary native "
     "data set named by string a, starting with its first case. The data "
     "set name may be the file name of either the data or the title file. "
     "Each of the 2 strings must be enclosed within double quotes. "},
    {10, "read", 3,
     "Read an arbitrary variable named by string b from an arbitrary native "
     "data set named by string a, starting with case c (index origin 0). "
     "The data set name may be the file name of either the data or the "
     "title file. Each of the 3 strings must be enclosed within double "
     "quotes. "},
};

// MakeTexts runs to kVariantCount, not to the size of kRows, so the two must agree. With more rows
// than the constant, the surplus rows would get no text record, and MakeFunctionTable would go on
// to ask for the address of a record past the end of kTexts. With fewer, MakeTexts would read past
// the last row. Checking the size here gives one clear message in place of an error deep inside
// the constant evaluation.
static_assert(std::size(kRows) == kVariantCount, "every variant has one row");

// Counts by hand because std::strlen is not usable in a constant expression by the rules of the
// language, and the static_assert on the rows has to evaluate this. The argument must be a
// terminated string and not null; during constant evaluation a breach of either is a compile error
// and not a stray read.
constexpr std::size_t Length(const char *s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  // The terminator is left out of the count, in step with kMaxTextLength, so the two can be
  // compared directly. The result is unsigned: a caller that subtracts from it has to rule out
  // small values first, or 1 - 2 wraps round to a huge index.
  return n;
}

// Compares contents, since == on two const char pointers would compare addresses, and whether two
// equal literals share one address is left open by the language. Both the rule check and the table
// builder use this same test to decide where one function ends and the next begins, so they cannot
// disagree about the number of functions. Case counts: \"unmiss\" and \"Unmiss\" are different.
constexpr bool Equal(const char *a, const char *b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a, so the two current characters
  // settle the answer. For \"lone\" and \"lone\" both are the terminator and the result is true.
  // For \"step\" and \"steps\" it compares the terminator with 's' and gives false, as it does
  // with the arguments the other way round. Neither string is read past its terminator, because a
  // shorter b already ends the loop by differing from a.
  return *a == *b;
}

// Changes the 26 plain letters and leaves digits, punctuation and bytes outside ASCII as they are,
// independent of the locale, which std::toupper is not. For 'c' the sum is 99 - 97 + 65 = 67,
// which is 'C'; it is computed as int, hence the cast back. Folding to upper case leaves the
// digits below the letters, so a numbered name such as \"deriv5\" sorts before \"derivs\": '5' is
// 53 and 'S' is 83.
constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether a sorts after b when the case of the letters is ignored.
constexpr bool AfterIgnoringCase(const char *a, const char *b) {
  while (*a != '\0' && Upper(*a) == Upper(*b)) ++a, ++b;
  // Decided by the first pair that differs, or by the terminators if there is none. A name that is
  // the beginning of another comes first: for \"change2\" against \"change\" this compares '2'
  // with 0 and gives true, and the other way round false. Names that differ in case alone give 0 >
  // 0, so neither is after the other. The casts make a byte above 127 sort after the letters
  // whether plain char is signed or not.
  return static_cast<unsigned char>(Upper(*a)) > static_cast<unsigned char>(Upper(*b));
}

// The rows' own rules: catalog order, argument counts 0 to 12 ascending
// within a function, and descriptions that are sentences ending with ". "
// of at most 549 characters.
constexpr bool RowsAreWellFormed() {
  // Number of functions met so far, raised at the first row of each. It is compared with
  // kFunctionCount only after the last row, because the rules on single rows and neighbours say
  // nothing about the total.
  int functions = 0;
  // One pass is enough, because each rule looks at a row alone or at the row directly before it.
  // The function returns at the first row that breaks a rule, so after correcting one row another
  // may come to light. Length walks through the characters of each text inside this loop, so the
  // work grows with the total length of the descriptions, and compilers put a limit on the work of
  // a single constant evaluation.
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    // A reference, so the checks read the row in place; nothing here alters the table, which is
    // constexpr and so constant.
    const VariantRow &r = kRows[i];
    // Both numbers are used as array positions later: the group by anyone who looks up its name,
    // the argument count as a slot in MakeFunctionTable. The upper limits differ on purpose of the
    // arrays they index: group 11 is already out of range, since 11 groups are numbered 0 to 10,
    // while 12 arguments are allowed, since there are 13 slots. Both fields are signed, so the
    // negative side needs its own test.
    if (r.iGroup < 0 || r.iGroup >= kGroupCount || r.iArgs < 0 || r.iArgs > kMaxArgs) return false;
    // Counts the characters after the compiler has joined the pieces of the literal, so the line
    // breaks in the source have no influence on it. The trailing space is part of the count.
    const std::size_t len = Length(r.szLong);
    // The order of the tests matters: len < 2 must come first, because len is unsigned and len - 2
    // would wrap for a text of 0 or 1 characters. The text of \"abs\" has 38 characters, so the
    // full stop is looked for at position 36 and the space at 37. A length of exactly 549 passes
    // and 550 fails. A text that ends in a full stop without the space fails, as does one with two
    // spaces at the end.
    if (len < 2 || len > kMaxTextLength || r.szLong[len - 2] != '.' || r.szLong[len - 1] != ' ') return false;
    // Needs a test of its own, since the comparisons with the previous row would not always notice
    // an empty name: the first row has no predecessor, and the first row of a new group is not
    // compared alphabetically with the one before it.
    if (Length(r.szName) == 0) return false;
    // True at the first row of a function. Testing i == 0 first keeps kRows[i - 1] from being
    // evaluated for the first row, where the unsigned index would wrap. Because the comparison
    // heeds case, \"Unmiss\" after \"unmiss\" opens a function of its own, whereas the second
    // \"lone\" row goes to the other branch as a further variant.
    if (i == 0 || !Equal(r.szName, kRows[i - 1].szName)) {
      // Rises once per run of equal names and not once per row. After the first 29 rows, each a
      // function of its own, the count is 29; the first \"lone\" row makes it 30, and the second
      // \"lone\" row leaves it there.
      ++functions;
      // The very first row opens a function too, and so is counted, but it has nothing before it
      // whose order could be compared.
      if (i > 0) {
        // The last row of the previous function. Any of that function's rows would serve, since
        // they share group and name, and this one is the neighbour already at hand.
        const VariantRow &p = kRows[i - 1];
        // Groups may stay the same or rise, so the functions of one group form a single unbroken
        // stretch of the table. A number that is skipped is not objected to here; it would simply
        // be a group without functions.
        if (r.iGroup < p.iGroup) return false;
        // Alphabetical order is required within a group only: \"tan\" followed by \"miss\" is
        // accepted because the group goes from 0 to 1. Names that are equal apart from case pass
        // in either order, so the sequence \"JUMBLE\", \"Jumble\", \"jumble\" is not enforced
        // here. Whoever rearranges such names changes their indexes without any message from the
        // compiler.
        if (r.iGroup == p.iGroup && AfterIgnoringCase(p.szName, r.szName)) return false;
      }
    } else if (r.iGroup != kRows[i - 1].iGroup || r.iArgs <= kRows[i - 1].iArgs) {
      // Reached by a row that repeats the previous name but changes the group, or whose argument
      // count does not grow. Strict growth also excludes duplicates: with two \"lone\" rows for 2
      // arguments, both would go to slot 2 and the second would silently replace the first. Gaps
      // are permitted, so a function could accept 1 and 3 arguments without accepting 2.
      return false;
    }
  }
  // FunctionTable has exactly kFunctionCount entries. With fewer functions, its last entries would
  // keep a null name and no variants; with more, MakeFunctionTable would write past its end. The
  // total also catches what the neighbour rules let through: \"unmiss\", \"Unmiss\", \"unmiss\" in
  // a row breaks no ordering rule, since the three are equal apart from case, yet it counts as
  // three functions instead of two.
  return functions == kFunctionCount;
}
// Forces the check to run in the compiler, so a faulty row stops the build and costs nothing at
// run time. The message is the same for each rule and does not name the row, so look first at the
// rows changed last. It stands before the two builders, which take the rules for granted.
static_assert(RowsAreWellFormed(), "the catalog rows break the catalog's rules");

// Makes the text records that the function table will point to. Record i belongs to row i, and
// MakeFunctionTable depends on that equal numbering to find the record of a row without searching.
constexpr std::array<FUNCTEXT, kVariantCount> MakeTexts() {
  // The braces set every pointer to null at the start. Before C++20 a constexpr function may not
  // declare a variable without initializing it, and the loop then assigns each element.
  std::array<FUNCTEXT, kVariantCount> texts{};
  // Stores two pointers per record and copies no characters: szLong goes on pointing at the
  // literal written in kRows. The bound is the size of the array, kVariantCount, and the
  // static_assert after kRows guarantees that a row exists for every i below it.
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = {"", kRows[i].szLong};
  // Returning by value is harmless here, as the records refer to string literals and not to
  // anything local to this function.
  return texts;
}

// Has to be a named object at namespace scope. MakeFunctionTable stores the addresses of its
// elements, and a constexpr table may only hold addresses of objects with static storage; pointers
// into an array local to a function would be refused by the compiler. It must also come before
// that function, which names it. Though private to this source file by name, its records are
// reached from outside through FunctionTable.
constexpr std::array<FUNCTEXT, kVariantCount> kTexts = MakeTexts();

// Folds the 251 rows into 165 entries in a single pass, keeping their order, so the position of an
// entry equals the number of functions that begin before it. It checks nothing itself: that equal
// names are neighbours, that the argument counts fit and that the functions fill the table exactly
// was settled by RowsAreWellFormed. As an example, \"lone\" has rows 29 and 30 and becomes entry
// 29, and \"twin\" with rows 31 and 32 becomes entry 30.
constexpr std::array<FUNCENTRY, kFunctionCount> MakeFunctionTable() {
  // The empty braces do real work: they set all 13 slots of each entry to null, and null is how an
  // entry says that it does not accept that number of arguments. The loop writes only the slots
  // for which a row exists and never clears one.
  std::array<FUNCENTRY, kFunctionCount> table{};
  // Index of the entry being filled. It starts at 0 for the first row and moves on only when the
  // name changes, so it falls behind i by one for each additional variant: at row 30, the second
  // \"lone\", it is still 29.
  std::size_t n = 0;
  // Runs over all rows, whereas the result has one entry per function, so i and n must not be
  // confused: i selects the row and its text record, n the entry they go into.
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    // The first row must not advance n, or entry 0 would stay empty and the last function would
    // fall outside the table. The name test is the same one by which RowsAreWellFormed counts, so
    // n ends at kFunctionCount - 1 = 164. The group needs no test here, because equal neighbouring
    // names with different groups have already been refused.
    if (i > 0 && !Equal(kRows[i].szName, kRows[i - 1].szName)) ++n;
    // Written again for each further variant of a function, with the same value, since the rows of
    // one function were checked to share their group. That spares a separate case for the first
    // row.
    table[n].iGroup = kRows[i].iGroup;
    // After several variants the pointer comes from the last row of the function. The literals of
    // the rows have equal contents, but need not have the same address, so names taken from the
    // table should be compared as text and not by pointer.
    table[n].szName = kRows[i].szName;
    // The argument count picks the slot and the row number picks the record. For \"lone\", row 29
    // puts &kTexts[29] into slot 1 and row 30 puts &kTexts[30] into slot 2, while slot 0 and slots
    // 3 to 12 stay null. \"vector\" is the other extreme: its 13 rows, for 0 to 12 arguments, fill
    // every slot. A reader of the table must therefore test a slot for null before following it.
    table[n].lpVariant[kRows[i].iArgs] = &kTexts[i];
  }
  // The entries can be copied out freely: their pointers lead to kTexts and to string literals,
  // not into this local array.
  return table;
}

}  // namespace

// A constexpr variable at namespace scope would normally be visible in its own source file only;
// the extern declaration in catalog.h, seen before this line, is what lets other files link to it,
// so that include must stay. The initializer has to be evaluated by the compiler, which means the
// table is complete before any code runs, constructors of other global objects included. Its index
// is the function number, 0 for \"abs\" and 164 for \"read\".
constexpr std::array<FUNCENTRY, kFunctionCount> FunctionTable = MakeFunctionTable();

// The position is the group number stored in each row, so the order here has to follow the
// numbering of the rows and may not be sorted alphabetically. Swapping two names would compile and
// put functions under the wrong heading. The size is fixed by kGroupCount: a surplus name is a
// compile error, but a missing one leaves a null pointer at the end without a message. As with
// FunctionTable, the extern declaration in the header gives this const array its external linkage.
const char *const GroupNameTable[kGroupCount] = {
    "Casewise",     "Missing Value", "Unique Value", "Coloring",     "Distribution", "Ordering",
    "Periodic",     "Statistical",   "Tessellating", "Transforming", "Miscellaneous",
};

// The terms are in ascending order, in lower case, with the ones that begin with a digit first;
// nothing checks this, so a new term has to be put in its place by hand and kKeywordCount raised.
// A forgotten comma joins two neighbouring terms into one and leaves a null pointer as the last
// element, and this still compiles. Some terms are only the beginning of the word used in the
// descriptions, such as \"radian\" for \"radians\" or \"interpolate\" for \"interpolated\", so
// they match there as parts of words and not as whole words.
const char *const KeywordTable[kKeywordCount] = {
    "2nd absolute differences", "2nd ratios", "2nd relative differences",
    "3rd absolute differences", "3rd ratios", "3rd relative differences",
    "4th absolute differences", "4th ratios", "4th relative differences",
    "5th absolute differences", "5th ratios", "5th relative differences", "absolute value",
    "arc cosine", "arc sine", "arc tangent", "ceiling", "centroid", "change", "clustering",
    "constant", "contained", "cosine", "count", "cube", "cube root", "cumulative product",
    "cumulative sum", "cycle", "degree", "delta", "derivative", "difference", "dissimilarity",
    "distribution", "exponential", "expression", "fill", "first differences", "first ratios",
    "flat distribution", "floor", "fuzz", "greater than", "green", "group", "harmonic mean",
    "high", "index", "integral", "integral multiple", "interpolate", "kurtosis", "lag",
    "largest", "lead", "least", "length", "less than", "linearity", "logarithm", "lowest",
    "magenta", "maximum", "mean", "median", "minimum", "missing values", "most linear",
    "moving average", "natural exponential", "natural logarithm", "negative", "noise",
    "normalize", "normalized standard deviation", "numbers", "order", "percentile",
    "perfect correlation", "period", "periodic", "positive", "power", "powered", "product",
    "project", "quotes", "radian", "radius", "range", "read", "reciprocal", "red",
    "relative differences", "repeated values", "residuals", "reverse", "running mean", "scalar",
    "shift", "sign", "sine", "sine wave", "skew", "slope", "smallest", "spike", "spread",
    "square", "square root", "square wave", "standard deviation", "step", "steps",
    "straight line", "sum", "tangent", "total", "triangular wave", "unique", "unit range",
    "wave", "white", "yellow",
};

// The three literals are joined by the compiler into one string of 15 + 1 + 14 = 30 characters,
// with the middle one supplying the only space between the two parts. The header declares an array
// of unknown size, so the definition must remain an array and not become a pointer; and since the
// size is known only here, other source files cannot apply sizeof to it and have to measure the
// text up to its terminator.
const char kVersionText[] = "Vantrix Library" " " "Version 2.0-54";

}  // namespace vlib
