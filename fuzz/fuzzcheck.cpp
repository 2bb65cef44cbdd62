/*
 * Writes the message to standard error, then aborts the process.
 */
#include "fuzzcheck.h"

#include <cstdio>
#include <cstdlib>

void Fail(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}
