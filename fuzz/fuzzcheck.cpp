#include "fuzzcheck.h"

#include <cstdio>
#include <cstdlib>

void Require(bool holds, const std::string& what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
  }
}
