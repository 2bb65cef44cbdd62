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

using webapihost::AddressShares;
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
      cases[i].steps(deadlines, deadlines.Watch(pairs[i][0], AddressShares::Key{}));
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

TEST(ReadDeadlines, MakesRoomByShuttingDownTheConnectionThatHasWaitedLongestForAHead) {
  const AddressShares::Key a{1};
  const AddressShares::Key b{2};
  struct Watched {
    const char* name;
    const AddressShares::Key& key;
    std::function<void(ReadDeadlines&, ReadDeadlines::Connection*)> steps;
  };
  const auto none = [](ReadDeadlines&, ReadDeadlines::Connection*) {};
  // In the order they connect.
  const Watched watched[] = {
      {"a in a call", a,
       [](ReadDeadlines& deadlines, ReadDeadlines::Connection* c) {
         deadlines.HeadReceived(c, false);
       }},
      {"a waiting for its first head", a, none},
      {"b waiting for its first head", b, none},
      {"a idle after an answer", a,
       [](ReadDeadlines& deadlines, ReadDeadlines::Connection* c) {
         deadlines.HeadReceived(c, false);
         deadlines.AwaitHead(c);
       }},
      {"a sending its body", a,
       [](ReadDeadlines& deadlines, ReadDeadlines::Connection* c) {
         deadlines.HeadReceived(c, true);
       }},
  };
  int pairs[std::size(watched)][2];
  ReadDeadlines deadlines(std::chrono::seconds(60), std::chrono::seconds(60));
  for (std::size_t i = 0; i < std::size(watched); ++i) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairs[i]), 0);
    watched[i].steps(deadlines, deadlines.Watch(pairs[i][0], watched[i].key));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const struct {
    const AddressShares::Key* key;
    int shutDown;  // the place of the one shut down, or -1 for none
  } steps[] = {{&a, 1}, {&a, 3}, {&a, -1}, {nullptr, 2}, {nullptr, -1}};
  for (const auto& step : steps) {
    EXPECT_EQ(deadlines.ShutDownLongestWaiting(step.key), step.shutDown >= 0);
    if (step.shutDown >= 0) {
      EXPECT_TRUE(EndedWithin(pairs[step.shutDown][1], std::chrono::seconds(5)))
          << watched[step.shutDown].name;
    }
  }
  for (const std::size_t kept : {0, 4}) {
    EXPECT_FALSE(EndedWithin(pairs[kept][1], std::chrono::milliseconds(100))) << watched[kept].name;
  }
  for (const auto& pair : pairs) {
    close(pair[0]);
    close(pair[1]);
  }
}

}  // namespace
