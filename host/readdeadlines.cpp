#include "readdeadlines.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <vector>

#include "hostlimits.h"

namespace webapihost {
namespace {

using Clock = std::chrono::steady_clock;

// How often the deadlines are looked at, while any is set or a call waits for its client: a
// connection gets up to this much beyond its limit, a client gone from its call leaves its share
// as late, and a newcomer on trial has as long again for its head.
constexpr std::chrono::milliseconds kTick(250);

}  // namespace

struct ReadDeadlines::Connection {
  int socket = -1;
  AddressShares::Address address{};
  AddressShares::Key key{};
  Clock::time_point due;
  // Since when it waits for a head; max: it does not (a body, a call, an answer).
  Clock::time_point waitingSince;
  bool firstHead = true;  // the head it waits for is its first
  // Since when its body comes, and how much of it has: max while no body comes.
  Clock::time_point bodySince = Clock::time_point::max();
  // Counted without the lock, which every lane's requests take otherwise.
  std::atomic<std::size_t> bodyBytes{0};
  bool inCall = false;  // its call waits or runs, the connection suspended
  // Shut down already, or its client gone: it makes no room a second time.
  bool ending = false;
  bool inShare = true;  // still counted in its share
  // Let in past its share until its head is whole, when it makes room or ends; max: not on trial.
  Clock::time_point onTrialSince = Clock::time_point::max();
  bool wholeKey = false;  // where it is to make room: in its key, else in the host

  // Since when it may end to make room, max where it may not. Of a client that holds more than
  // the newcomer's, any that waits for a head or sends a body; of the newcomer's own, one that
  // waits for its first head or sends its body at less than the least rate once the body's grace
  // is over.
  Clock::time_point EndableSince(Clock::time_point now, bool anothers) const {
    if (waitingSince != Clock::time_point::max()) {
      return firstHead || anothers ? waitingSince : Clock::time_point::max();
    }
    if (bodySince == Clock::time_point::max()) {
      return Clock::time_point::max();
    }
    if (anothers) {
      return bodySince;
    }
    if (now - bodySince < kBodyGrace) {
      return Clock::time_point::max();
    }
    const auto seconds = std::chrono::duration<double>(now - bodySince - kBodyGrace).count();
    return static_cast<double>(bodyBytes.load()) < seconds * kMinBodyRate
               ? bodySince
               : Clock::time_point::max();
  }
};

ReadDeadlines::ReadDeadlines(std::chrono::milliseconds headLimit,
                             std::chrono::milliseconds bodyLimit, AddressShares& shares)
    : headLimit_(headLimit),
      bodyLimit_(bodyLimit),
      shares_(shares),
      watch_([this] { ShutDownLateOnes(); }) {}

ReadDeadlines::~ReadDeadlines() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  watch_.join();
}

ReadDeadlines::Connection* ReadDeadlines::Watch(int socket, const AddressShares::Address& address) {
  const Clock::time_point now = Clock::now();
  auto connection = std::make_unique<Connection>();
  connection->socket = socket;
  connection->address = address;
  connection->key = AddressShares::KeyOf(address);
  connection->due = now + headLimit_;
  connection->waitingSince = now;
  Connection* const watched = connection.get();
  const std::lock_guard<std::mutex> lock(mutex_);
  // The watch sleeps while nothing is due.
  if (connections_.empty()) {
    wake_.notify_one();
  }
  connections_.emplace(watched, std::move(connection));
  return watched;
}

void ReadDeadlines::Due(Connection* connection, Clock::time_point due,
                        Clock::time_point waitingSince) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connection->due = due;
  connection->waitingSince = waitingSince;
}

bool ReadDeadlines::HeadReceived(Connection* connection, bool bodyFollows) {
  const Clock::time_point now = Clock::now();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (connection->onTrialSince != Clock::time_point::max()) {
    connection->onTrialSince = Clock::time_point::max();
    Connection* victim = connection->ending ? nullptr : SlowestToEnd(*connection, true, now);
    if (victim == nullptr) {
      ShutDown(*connection);
      return false;
    }
    ShutDown(*victim);
  }
  connection->due = bodyFollows ? now + bodyLimit_ : Clock::time_point::max();
  connection->waitingSince = Clock::time_point::max();
  connection->firstHead = false;
  connection->bodySince = bodyFollows ? now : Clock::time_point::max();
  connection->bodyBytes.store(0);
  return true;
}

void ReadDeadlines::BodyRead(Connection* connection, std::size_t bytes) {
  connection->bodyBytes.fetch_add(bytes);
}

void ReadDeadlines::BodyReceived(Connection* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connection->due = Clock::time_point::max();
  connection->bodySince = Clock::time_point::max();
}

void ReadDeadlines::CallStarted(Connection* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connection->inCall = true;
}

void ReadDeadlines::AwaitHead(Connection* connection) {
  const Clock::time_point now = Clock::now();
  const std::lock_guard<std::mutex> lock(mutex_);
  connection->due = now + headLimit_;
  connection->waitingSince = now;
  connection->inCall = false;
}

bool ReadDeadlines::Forget(Connection* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const bool inShare = connection->inShare;
  connections_.erase(connection);
  return inShare;
}

// Under the lock.
void ReadDeadlines::ShutDown(Connection& connection) {
  // Closed by the server's own polling, as for a late one; the socket stays open until Forget,
  // which waits for the lock.
  shutdown(connection.socket, SHUT_RDWR);
  connection.due = Clock::time_point::max();
  connection.ending = true;
  if (connection.inShare) {
    connection.inShare = false;
    shares_.Give(connection.key);
  }
}

ReadDeadlines::Connection* ReadDeadlines::SlowestToEnd(const Connection& newcomer, bool headWhole,
                                                       Clock::time_point now) {
  const bool wholeKey = newcomer.wholeKey;
  // Within a key its addresses hold connections, within the host its keys.
  const auto holder = [wholeKey](const Connection& c) { return wholeKey ? c.address : c.key; };
  std::map<AddressShares::Address, unsigned> held;
  // A newcomer on trial holds no place of its own: it neither counts nor makes one.
  const auto holds = [](const Connection& c) {
    return c.inShare && c.onTrialSince == Clock::time_point::max();
  };
  for (const auto& [pointer, connection] : connections_) {
    if (holds(*connection) && (!wholeKey || connection->key == newcomer.key)) {
      ++held[holder(*connection)];
    }
  }
  const AddressShares::Address own = holder(newcomer);
  const unsigned ownHeld = held[own];
  Connection* victim = nullptr;
  unsigned victimHeld = 0;
  Clock::time_point victimSince = Clock::time_point::max();
  for (auto& [pointer, connection] : connections_) {
    if (pointer == &newcomer || connection->ending || !holds(*connection) ||
        (wholeKey && connection->key != newcomer.key)) {
      continue;
    }
    const AddressShares::Address whose = holder(*connection);
    const unsigned count = held[whose];
    // Another client's only where it holds more than the newcomer's would, as it then takes
    // the newcomer's part; the newcomer's own only for a newcomer that is no slow one itself.
    const bool another = whose != own;
    if ((another && count <= ownHeld) || (!another && !headWhole)) {
      continue;
    }
    const Clock::time_point since = connection->EndableSince(now, another);
    if (since == Clock::time_point::max()) {
      continue;
    }
    const unsigned rank = another ? count : 0;
    if (victim == nullptr || rank > victimHeld || (rank == victimHeld && since < victimSince)) {
      victim = pointer;
      victimHeld = rank;
      victimSince = since;
    }
  }
  return victim;
}

void ReadDeadlines::MakeRoom(Connection* newcomer, bool wholeKey, bool headWhole) {
  const Clock::time_point now = Clock::now();
  const std::lock_guard<std::mutex> lock(mutex_);
  newcomer->wholeKey = wholeKey;
  if (Connection* victim = SlowestToEnd(*newcomer, headWhole, now)) {
    ShutDown(*victim);
    return;
  }
  if (headWhole) {
    ShutDown(*newcomer);
    return;
  }
  // Its head may follow its connection at once, as a client's that is no slow one does: on trial
  // until then, the trial of the longest on trial ending where too many are.
  newcomer->onTrialSince = now;
  Connection* longest = nullptr;
  unsigned onTrial = 0;
  for (auto& [pointer, connection] : connections_) {
    if (connection->onTrialSince != Clock::time_point::max() && !connection->ending) {
      ++onTrial;
      if (longest == nullptr || connection->onTrialSince < longest->onTrialSince) {
        longest = pointer;
      }
    }
  }
  if (onTrial > kNewcomersOnTrial) {
    ShutDown(*longest);
  }
}

void ReadDeadlines::LetGoneClientsGo() {
  std::vector<pollfd> watched;
  std::vector<Connection*> calling;
  for (auto& [pointer, connection] : connections_) {
    if (connection->inCall && !connection->ending) {
      watched.push_back(pollfd{connection->socket, POLLRDHUP, 0});
      calling.push_back(pointer);
    }
  }
  if (watched.empty() || poll(watched.data(), watched.size(), 0) <= 0) {
    return;
  }
  for (std::size_t i = 0; i < watched.size(); ++i) {
    if ((watched[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      Connection& gone = *calling[i];
      gone.ending = true;
      if (gone.inShare) {
        gone.inShare = false;
        shares_.Give(gone.key);
      }
    }
  }
}

void ReadDeadlines::ShutDownLateOnes() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Asleep while no connection is watched: an idle host does not wake.
    wake_.wait(lock, [this] { return stopping_ || !connections_.empty(); });
    if (wake_.wait_for(lock, kTick, [this] { return stopping_; })) {
      return;
    }
    const Clock::time_point now = Clock::now();
    for (auto& [key, connection] : connections_) {
      if (connection->due <= now ||
          (connection->onTrialSince != Clock::time_point::max() && !connection->ending &&
           now - connection->onTrialSince >= kTick)) {
        ShutDown(*connection);
      }
    }
    LetGoneClientsGo();
  }
}

}  // namespace webapihost
