// What a fuzzer asserts: a broken property aborts the run, and libFuzzer keeps the input.
#pragma once

#include <string>

// Prints `what` and aborts.
[[noreturn]] void Fail(const std::string& what);

inline void Require(bool holds, const char* what) {
  if (!holds) {
    Fail(what);
  }
}

// `describe` makes the message only when the property is broken.
template <typename Describe>
void Require(bool holds, Describe describe) {
  if (!holds) {
    Fail(describe());
  }
}
