// The time a connection has for a request's head and body: late sockets are shut down, others
// untouched; room made for a newcomer from whoever holds more, and a gone client's share left.
#include "readdeadlines.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "hostlimits.h"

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
    AddressShares shares(64, 1024);
    ReadDeadlines deadlines(kLimit, kLimit, shares);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairs[i]), 0);
      cases[i].steps(deadlines, deadlines.Watch(pairs[i][0], AddressShares::Address{}));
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

AddressShares::Address AddressOf(const char* ipv4) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  EXPECT_EQ(inet_pton(AF_INET, ipv4, &address.sin_addr), 1) << ipv4;
  return AddressShares::AddressOf(reinterpret_cast<const sockaddr&>(address));
}

// What a connection has done before a newcomer comes.
enum class Did { kNothing, kIdleAfterAnAnswer, kInACall, kSlowBody, kQuickBody };

void Steps(ReadDeadlines& deadlines, ReadDeadlines::Connection* c, Did did) {
  if (did == Did::kNothing) {
    return;
  }
  deadlines.HeadReceived(c, did == Did::kSlowBody || did == Did::kQuickBody);
  if (did == Did::kIdleAfterAnAnswer) {
    deadlines.AwaitHead(c);
  } else if (did == Did::kQuickBody) {
    deadlines.BodyRead(c, std::size_t{64} * 1024);
  } else if (did == Did::kSlowBody) {
    deadlines.BodyRead(c, 1);
  }
}

// Connections counted in their shares, one end of each pair watched, the other the client's.
class Watched {
 public:
  explicit Watched(AddressShares& shares) : shares_(shares) {}
  ~Watched() {
    for (const auto& pair : pairs_) {
      close(pair[0]);
      close(pair[1]);
    }
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;

  ReadDeadlines::Connection* Add(ReadDeadlines& deadlines, const char* ipv4, Did did) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    pairs_.push_back({pair[0], pair[1]});
    const AddressShares::Address address = AddressOf(ipv4);
    shares_.Take(AddressShares::KeyOf(address));
    ReadDeadlines::Connection* c = deadlines.Watch(pair[0], address);
    Steps(deadlines, c, did);
    // Each waits a little longer than the next.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return c;
  }
  int Client(std::size_t i) const { return pairs_[i][1]; }
  std::size_t Size() const { return pairs_.size(); }

 private:
  AddressShares& shares_;
  std::vector<std::array<int, 2>> pairs_;
};

TEST(ReadDeadlines, MakesRoomByEndingASlowConnectionOfWhoeverHoldsMoreElseOfTheNewcomersOwn) {
  struct Held {
    const char* address;
    Did did;
  };
  // In the order they connect: 127.0.0.2 holds five, 127.0.0.1 three (four with a newcomer).
  const Held held[] = {
      {"127.0.0.2", Did::kInACall},           {"127.0.0.2", Did::kNothing},
      {"127.0.0.2", Did::kIdleAfterAnAnswer}, {"127.0.0.2", Did::kQuickBody},
      {"127.0.0.1", Did::kIdleAfterAnAnswer}, {"127.0.0.1", Did::kNothing},
      {"127.0.0.1", Did::kInACall},           {"127.0.0.2", Did::kSlowBody},
  };
  constexpr int kNewcomer = -1;
  constexpr int kNone = -2;  // the newcomer is on trial
  struct Case {
    const char* name;
    const char* newcomer;
    bool headWhole;
    int ended;
  };
  const Case cases[] = {
      {"from one that holds fewer: the slowest of the one that holds most", "127.0.0.1", false, 1},
      {"from one that holds most, its head not whole: on trial", "127.0.0.2", false, kNone},
      {"from one that holds most, its head whole: its own slowest that is no idle one", "127.0.0.2",
       true, 1},
      {"from a third address", "127.0.0.3", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddressShares shares(8, 1024);
    ReadDeadlines deadlines(std::chrono::seconds(60), std::chrono::seconds(60), shares);
    Watched watched(shares);
    for (const Held& h : held) {
      watched.Add(deadlines, h.address, h.did);
    }
    // Past the body's grace: the slow body is slow now.
    std::this_thread::sleep_for(webapihost::kBodyGrace + std::chrono::milliseconds(100));
    ReadDeadlines::Connection* newcomer = watched.Add(deadlines, c.newcomer, Did::kNothing);
    deadlines.MakeRoom(newcomer, true, c.headWhole);
    // The newcomer first: a trial ends within a quarter of a second or two.
    for (std::size_t i = watched.Size(); i-- != 0;) {
      const bool isNewcomer = i + 1 == watched.Size();
      const bool ended = isNewcomer ? c.ended == kNewcomer : static_cast<int>(i) == c.ended;
      // Long enough for one shut down by mistake.
      const auto wait = ended ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(50);
      EXPECT_EQ(EndedWithin(watched.Client(i), wait), ended) << "connection " << i;
    }
  }
}

TEST(ReadDeadlines, EndsANewcomerWhoseHeadIsWholeAndFindsNoSlowConnectionOfItsOwn) {
  AddressShares shares(2, 1024);
  ReadDeadlines deadlines(std::chrono::seconds(60), std::chrono::seconds(60), shares);
  Watched watched(shares);
  watched.Add(deadlines, "192.0.2.1", Did::kIdleAfterAnAnswer);
  watched.Add(deadlines, "192.0.2.1", Did::kInACall);
  deadlines.MakeRoom(watched.Add(deadlines, "192.0.2.1", Did::kNothing), true, true);
  EXPECT_TRUE(EndedWithin(watched.Client(2), std::chrono::seconds(5)));
  EXPECT_FALSE(EndedWithin(watched.Client(0), std::chrono::milliseconds(50)));
  EXPECT_FALSE(EndedWithin(watched.Client(1), std::chrono::milliseconds(50)));
}

TEST(ReadDeadlines, ANewcomerOnTrialMakesRoomOnceItsHeadIsWholeOrEnds) {
  for (const bool slowOneHeld : {true, false}) {
    SCOPED_TRACE(slowOneHeld ? "a slow one to end" : "none to end");
    AddressShares shares(2, 1024);
    ReadDeadlines deadlines(std::chrono::seconds(60), std::chrono::seconds(60), shares);
    Watched watched(shares);
    watched.Add(deadlines, "192.0.2.1", Did::kInACall);
    watched.Add(deadlines, "192.0.2.1", slowOneHeld ? Did::kNothing : Did::kInACall);
    ReadDeadlines::Connection* newcomer = watched.Add(deadlines, "192.0.2.1", Did::kNothing);
    deadlines.MakeRoom(newcomer, true, false);
    EXPECT_EQ(deadlines.HeadReceived(newcomer, false), slowOneHeld);
    EXPECT_EQ(EndedWithin(watched.Client(1), std::chrono::milliseconds(slowOneHeld ? 5000 : 50)),
              slowOneHeld);
    EXPECT_EQ(EndedWithin(watched.Client(2), std::chrono::milliseconds(slowOneHeld ? 50 : 5000)),
              !slowOneHeld);
  }
}

TEST(ReadDeadlines, ANewcomerOnTrialHoldsNoPlaceToMakeRoomFrom) {
  AddressShares shares(2, 1024);
  ReadDeadlines deadlines(std::chrono::seconds(60), std::chrono::seconds(60), shares);
  Watched watched(shares);
  watched.Add(deadlines, "127.0.0.1", Did::kInACall);
  watched.Add(deadlines, "127.0.0.1", Did::kInACall);
  deadlines.MakeRoom(watched.Add(deadlines, "127.0.0.1", Did::kNothing), true, false);
  deadlines.MakeRoom(watched.Add(deadlines, "127.0.0.2", Did::kNothing), true, false);
  for (std::size_t i = 0; i < watched.Size(); ++i) {
    EXPECT_FALSE(EndedWithin(watched.Client(i), std::chrono::milliseconds(50))) << i;
  }
}

TEST(ReadDeadlines, AClientGoneFromItsCallLeavesItsShare) {
  AddressShares shares(1, 1024);
  ReadDeadlines deadlines(std::chrono::seconds(60), std::chrono::seconds(60), shares);
  Watched watched(shares);
  ReadDeadlines::Connection* calling = watched.Add(deadlines, "192.0.2.1", Did::kInACall);
  deadlines.CallStarted(calling);
  const AddressShares::Key key = AddressShares::KeyOf(AddressOf("192.0.2.1"));
  ASSERT_EQ(shares.Take(key), AddressShares::Room::kKeyFull);
  shares.Give(key);
  shutdown(watched.Client(0), SHUT_RDWR);
  bool left = false;
  for (int i = 0; i < 100 && !left; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = shares.Take(key) == AddressShares::Room::kLeft;
    shares.Give(key);
  }
  EXPECT_TRUE(left);
  EXPECT_FALSE(deadlines.Forget(calling)) << "given back twice";
}

}  // namespace
