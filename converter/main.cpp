/*
 * Runs the converter and returns its result as exit code.
 */
#include "converter/vantimex.h"

int main(int argc, char **argv) { return vantimex::RunConversion(argc, argv); }
