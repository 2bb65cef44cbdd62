// Many threads serving requests at once, each request answered into a response of its own.
#pragma once

#include <json/value.h>

#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

#include "fakehost.h"
#include "methodrequest.h"

// What the requests of one call got.
struct Tally {
  size_t served = 0;
  // Requests answered never or more than once.
  size_t misanswered = 0;
  // Each distinct answer of the requests answered once, with how often it came.
  std::vector<std::pair<fakes::Answer, size_t>> answers;

  void Count(const std::vector<fakes::Answer>& answered, size_t times = 1);
};

// Runs `threads` threads that serve `calls` round and round, each starting at a call of its own,
// until `duration` has passed; every thread finishes its round. One tally per call.
std::vector<Tally> Hammer(const std::vector<MethodRequest>& calls, int threads,
                          std::chrono::milliseconds duration);

// The requests served over all calls, said on stdout so that a run shows the load it made.
size_t ReportServed(const std::vector<Tally>& tallies, int threads);

// The answers of one request served alone.
std::vector<fakes::Answer> ServeOnce(const MethodRequest& call);
