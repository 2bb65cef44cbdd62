#include "hammer.h"

#include <atomic>
#include <iostream>
#include <thread>

namespace {

bool SameAnswer(const fakes::Answer& a, const fakes::Answer& b) {
  return a.success == b.success && a.code == b.code && a.data == b.data;
}

}  // namespace

void Tally::Count(const std::vector<fakes::Answer>& answered, size_t times) {
  served += times;
  if (answered.size() != 1) {
    misanswered += times;
    return;
  }
  for (auto& known : answers) {
    if (SameAnswer(known.first, answered.front())) {
      known.second += times;
      return;
    }
  }
  answers.emplace_back(answered.front(), times);
}

std::vector<fakes::Answer> ServeOnce(const MethodRequest& call) {
  fakes::FakeRequest request(call.params);
  fakes::FakeResponse response;
  call.function(&request, &response);
  return response.answers;
}

std::vector<Tally> Hammer(const std::vector<MethodRequest>& calls, int threads,
                          std::chrono::milliseconds duration) {
  // Each thread tallies on its own; the tallies are merged once all have joined.
  std::vector<std::vector<Tally>> perThread(threads, std::vector<Tally>(calls.size()));
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      ++ready;
      while (!go) {
        std::this_thread::yield();
      }
      const auto end = std::chrono::steady_clock::now() + duration;
      do {
        for (size_t i = 0; i < calls.size(); ++i) {
          const size_t call = (i + static_cast<size_t>(t)) % calls.size();
          perThread[t][call].Count(ServeOnce(calls[call]));
        }
      } while (std::chrono::steady_clock::now() < end);
    });
  }
  // All threads start together, so that the calls overlap from the first round on.
  while (ready < threads) {
    std::this_thread::yield();
  }
  go = true;
  for (std::thread& worker : workers) {
    worker.join();
  }
  std::vector<Tally> tallies(calls.size());
  for (const std::vector<Tally>& threadTallies : perThread) {
    for (size_t call = 0; call < calls.size(); ++call) {
      tallies[call].misanswered += threadTallies[call].misanswered;
      tallies[call].served += threadTallies[call].misanswered;
      for (const auto& answer : threadTallies[call].answers) {
        tallies[call].Count({answer.first}, answer.second);
      }
    }
  }
  return tallies;
}

size_t ReportServed(const std::vector<Tally>& tallies, int threads) {
  size_t served = 0;
  for (const Tally& tally : tallies) {
    served += tally.served;
  }
  std::cout << served << " requests from " << threads << " threads\n";
  return served;
}
