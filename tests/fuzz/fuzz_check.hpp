#pragma once
// A property check for fuzz targets: on failure, says which property broke
// and aborts, so libFuzzer saves the input and the corpus replay fails.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                          \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, (what));     \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)
