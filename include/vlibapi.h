/* vlibapi: the catalog of the expression language's functions.

   A constant catalog of the 165 functions of the expression language in
   which a user derives a new variable from the variables of a data set:
   their groups, argument forms, descriptions, syntax, call templates, and
   a list of key terms. The library keeps no state and needs no start-up
   call; every call is a pure look-up and may run from any number of
   threads at once.

   A function is named by its index, 0 to 164, the position of its entry in
   the catalog. A variant of a function is one argument count, 0 to 12; the
   arguments are named a, b, c, ... in order, in the descriptions and in the
   syntax texts.

   Every call returns a signed 16-bit code: VLIB_OK, or VLIB_ERR_GROUP,
   VLIB_ERR_INDEX, VLIB_ERR_ARGS. Index checks come before argument-count
   checks. Every call that fills a text first makes it empty, so a failed
   call leaves an empty text. Text buffers belong to the caller, who sizes
   them with the VLIB_..._SIZE constants below; no call writes more. A null
   output pointer is skipped; a null name or search text matches nothing.

   The numbers in brackets are the calls' export ordinals, kept for
   reference: this platform binds the calls by name. */
#ifndef VLIBAPI_H
#define VLIBAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every exported call is declared with VLIB_API. */
#define VLIB_API __attribute__((visibility("default")))

/* Result codes. */
#define VLIB_OK 0
#define VLIB_ERR_GROUP 10 /* group number outside 0 to 10 */
#define VLIB_ERR_INDEX 20 /* function index out of range, or name not found */
#define VLIB_ERR_ARGS 30  /* argument count outside 0 to 12, or that variant absent */

/* Sizes of the catalog. */
#define VLIB_FUNCTION_COUNT 165 /* function indexes 0 to 164 */
#define VLIB_GROUP_COUNT 11     /* group numbers 0 to 10 */
#define VLIB_KEYWORD_COUNT 125  /* key terms */
#define VLIB_MAX_ARGS 12        /* argument counts 0 to 12 */
#define VLIB_VARIANT_SLOTS 13   /* room for every argument count */

/* Buffer sizes, terminator included. */
#define VLIB_NAME_SIZE 16     /* a function name */
#define VLIB_GROUP_SIZE 16    /* a group name */
#define VLIB_SYNTAX_SIZE 35   /* a syntax text or a call template */
#define VLIB_TEXT_SIZE 550    /* a short or long description */
#define VLIB_VERSION_SIZE 32  /* the version text */

/* [1] The key terms: *lpCount = 125 and *lplpTable = the constant table of
   125 texts in alphabetical order. Always VLIB_OK. */
VLIB_API int16_t VLIBKEYLIST(int16_t *lpCount, const char *const **lplpTable);

/* [2] The index of the function whose name equals lpszName exactly (case
   matters). Not found: *lpIndex = 165 and VLIB_ERR_INDEX. */
VLIB_API int16_t VLIBFUNCTIONINDEX(const char *lpszName, int16_t *lpIndex);

/* [3] The argument counts that the function accepts, ascending, into
   lpList (room for VLIB_VARIANT_SLOTS), and their number into *lpCount.
   Bad index: *lpCount = 0 and VLIB_ERR_INDEX. */
VLIB_API int16_t VLIBVARIANTS(int16_t iIndex, int16_t *lpCount, int16_t *lpList);

/* [4] The function's name. Bad index: empty text and VLIB_ERR_INDEX. */
VLIB_API int16_t VLIBNAME(int16_t iIndex, char *lpszText);

/* [5] The call written with letters, as power(a,b) or group().
   VLIB_ERR_INDEX and VLIB_ERR_ARGS leave the text empty. */
VLIB_API int16_t VLIBSYNTAX(int16_t iIndex, int16_t iArgs, char *lpszText);

/* [6] The short description of a variant (empty throughout this catalog).
   An absent variant gives an empty text and VLIB_OK; an argument count
   outside 0 to 12 gives VLIB_ERR_ARGS. */
VLIB_API int16_t VLIBSHORT(int16_t iIndex, int16_t iArgs, char *lpszText);

/* [7] The indexes of all functions whose name, or the description of one
   of whose variants, contains lpszText, ignoring the case of the letters a
   to z: ascending into lpList (room for VLIB_FUNCTION_COUNT), their number
   into *lpCount. An empty text matches every function. Always VLIB_OK. */
VLIB_API int16_t VLIBSEARCH(const char *lpszText, int16_t *lpCount, int16_t *lpList);

/* [8] The group's name. A group outside 0 to 10 gives an empty text and
   VLIB_ERR_GROUP. */
VLIB_API int16_t VLIBGROUPNAME(int16_t iGroup, char *lpszText);

/* [9] The function's group number. Bad index: *lpGroup = 0 and
   VLIB_ERR_INDEX. */
VLIB_API int16_t VLIBGROUP(int16_t iIndex, int16_t *lpGroup);

/* [10] The long description of a variant: what the function computes from
   its arguments. An absent variant gives an empty text and VLIB_OK; an
   argument count outside 0 to 12 gives VLIB_ERR_ARGS. */
VLIB_API int16_t VLIBLONG(int16_t iIndex, int16_t iArgs, char *lpszText);

/* [11] The version text "Vantrix Library Version 2.0-54". Always VLIB_OK. */
VLIB_API int16_t VLIBGETVERSION(char *lpszText);

/* [12] A call template with empty argument slots, as power(,) or abs().
   VLIB_ERR_INDEX and VLIB_ERR_ARGS leave the text empty. */
VLIB_API int16_t VLIBTEMPLATE(int16_t iIndex, int16_t iArgs, char *lpszText);

#ifdef __cplusplus
}
#endif

#endif
