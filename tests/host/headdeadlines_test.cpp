// The time a connection has for a request's head: late sockets are shut down, others untouched.
#include "headdeadlines.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using webapihost::HeadDeadlines;

constexpr std::chrono::milliseconds kLimit(500);

// Whether the host's end of the pair was shut down: the client's end reads its end.
bool EndedWithin(int clientEnd, std::chrono::milliseconds wait) {
  pollfd waiting{clientEnd, POLLIN, 0};
  char byte;
  return poll(&waiting, 1, static_cast<int>(wait.count())) == 1 &&
         recv(clientEnd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(HeadDeadlines, ShutsDownTheSocketsOfConnectionsThatAreLateWithAHead) {
  struct Case {
    const char* name;
    std::function<void(HeadDeadlines&, HeadDeadlines::Connection*)> steps;
    bool shutDown;
  };
  const Case cases[] = {
      {"sends no head", [](HeadDeadlines&, HeadDeadlines::Connection*) {}, true},
      {"sent its head",
       [](HeadDeadlines& deadlines, HeadDeadlines::Connection* c) { deadlines.HeadReceived(c); },
       false},
      {"was answered and sends no next head",
       [](HeadDeadlines& deadlines, HeadDeadlines::Connection* c) {
         deadlines.HeadReceived(c);
         deadlines.AwaitHead(c);
       },
       true},
      {"was forgotten",
       [](HeadDeadlines& deadlines, HeadDeadlines::Connection* c) { deadlines.Forget(c); }, false},
  };
  int pairs[std::size(cases)][2];
  {
    HeadDeadlines deadlines(kLimit);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairs[i]), 0);
      cases[i].steps(deadlines, deadlines.Watch(pairs[i][0]));
    }
    std::this_thread::sleep_for(3 * kLimit);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      // Generous for a late one, and long enough for another to be shut down by mistake.
      const auto wait = cases[i].shutDown ? std::chrono::milliseconds(10000) : kLimit;
      EXPECT_EQ(EndedWithin(pairs[i][1], wait), cases[i].shutDown) << cases[i].name;
    }
  }
  for (const auto& pair : pairs) {
    close(pair[0]);
    close(pair[1]);
  }
}

}  // namespace
