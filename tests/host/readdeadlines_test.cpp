// The time a connection has for a request's head and body: late sockets are shut down, others
// untouched.
#include "readdeadlines.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using webapihost::ReadDeadlines;

constexpr std::chrono::milliseconds kLimit(500);

// Whether the host's end of the pair was shut down: the client's end reads its end.
bool EndedWithin(int clientEnd, std::chrono::milliseconds wait) {
  pollfd waiting{clientEnd, POLLIN, 0};
  char byte;
  return poll(&waiting, 1, static_cast<int>(wait.count())) == 1 &&
         recv(clientEnd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(ReadDeadlines, ShutsDownTheSocketsOfConnectionsThatAreLateWithAHeadOrABody) {
  struct Case {
    const char* name;
    std::function<void(ReadDeadlines&, ReadDeadlines::Connection*)> steps;
    bool shutDown;
  };
  const Case cases[] = {
      {"sends no head", [](ReadDeadlines&, ReadDeadlines::Connection*) {}, true},
      {"sent its head",
       [](ReadDeadlines& deadlines, ReadDeadlines::Connection* c) {
         deadlines.HeadReceived(c, false);
       },
       false},
      {"sent its head and not its body",
       [](ReadDeadlines& deadlines, ReadDeadlines::Connection* c) {
         deadlines.HeadReceived(c, true);
       },
       true},
      {"sent its head and its body",
       [](ReadDeadlines& deadlines, ReadDeadlines::Connection* c) {
         deadlines.HeadReceived(c, true);
         deadlines.BodyReceived(c);
       },
       false},
      {"was answered and sends no next head",
       [](ReadDeadlines& deadlines, ReadDeadlines::Connection* c) {
         deadlines.HeadReceived(c, false);
         deadlines.AwaitHead(c);
       },
       true},
      {"was forgotten",
       [](ReadDeadlines& deadlines, ReadDeadlines::Connection* c) { deadlines.Forget(c); }, false},
  };
  int pairs[std::size(cases)][2];
  {
    ReadDeadlines deadlines(kLimit, kLimit);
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
