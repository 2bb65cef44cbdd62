// What a fuzzer asserts: a broken property aborts the run, and libFuzzer keeps the input.
#pragma once

#include <string>

// Prints `what` and aborts unless `holds`.
void Require(bool holds, const std::string& what);
