// Every limit of the host, each with why it is where it is. The command line's defaults and the
// table of limits in docs/development-host.md read them here (tests/host/hostlimits_test.cpp
// compares the table).
#pragma once

#include <chrono>
#include <cstddef>

namespace webapihost {

// JSON-RPC bodies.
// A batch of more requests is refused whole, none of them run: no client needs more at once.
constexpr std::size_t kMaxBatchEntries = 100;
// The most text one body's answer may take, eight times the whole APN catalogue: past it no
// more requests of the batch run (a notification counts as if answered).
constexpr std::size_t kMaxAnswerSize = std::size_t{2} << 20;
// The processor time one batch may take: it bounds what a body of cheap-looking calls costs.
constexpr std::chrono::milliseconds kMaxBodyCpuTime(1000);
// The time one batch may take (a default of the command line): past it no further request of
// it starts, so that a batch of calls that each wait on a modem that does not answer holds its
// thread for no longer than this and one call (a connect may take a minute alone).
constexpr std::chrono::seconds kDefaultBatchTime(30);
// Bodies nested deeper do not parse: the parser's recursion stays bounded.
constexpr unsigned kMaxJsonDepth = 64;
// Bodies of more values (each element and member) do not parse, found before any of it is parsed:
// the parser takes about a hundred bytes for each value, so that a body of 1 MiB of small values
// would cost 50 MiB and more. A batch of 100 requests of 10 parameters each holds about 1500.
constexpr std::size_t kMaxJsonValues = 10000;

// HTTP requests.
// A request body over this is refused: a JSON-RPC batch of 100 requests fits many times over.
constexpr std::size_t kMaxBodySize = std::size_t{1} << 20;
// Each connection's memory for headers and buffers, cleared by libmicrohttpd for every request:
// request headers up to about 14 KiB fit.
constexpr std::size_t kConnectionMemory = std::size_t{16} * 1024;
// libmicrohttpd keeps each query parameter in that memory; a query that might not fit is not
// read at all, and answered 414 (only GET /log takes one).
constexpr std::size_t kMaxQueryParameters = 32;
constexpr std::size_t kMaxUrlWithQuery = std::size_t{8} * 1024;
// A kept-alive connection keeps the memory of its last answer of a call up to this size, for
// the next; a larger one is given back.
constexpr std::size_t kKeptAnswerMemory = std::size_t{64} * 1024;

// Time a client has (each a default of the command line): a client that sends a byte now and
// then is not idle, and only a deadline for its head and its body ends it.
constexpr std::chrono::seconds kDefaultIdleTimeout(10);
constexpr std::chrono::seconds kDefaultHeadTimeout(10);
constexpr std::chrono::seconds kDefaultBodyTimeout(10);
// A body that comes slower than this, once its first second is over, is a slow client's, as a
// head that has not arrived is (Apache's mod_reqtimeout has 500 too): where connections run out,
// such a connection ends to make room for a newcomer.
constexpr double kMinBodyRate = 500;  // bytes a second
constexpr std::chrono::seconds kBodyGrace(1);

// Connections.
// All at once: each holds at most a body (1 MiB) or an answer (2 MiB) besides its own memory.
constexpr unsigned kMaxConnections = 1024;
// From one client (an IPv4 address, an IPv6 /64, all of 127.0.0.0/8): one client cannot take
// them all. Where a client (or the host) has no connection left, a slow connection (waiting for a
// head, or a slow body) of the address within it (or the client within the host) that holds the
// most ends to make room for a newcomer whose own holds fewer; else a newcomer whose head is
// whole at once ends its own address's slowest one that is no idle kept-alive one; else the
// newcomer ends (ReadDeadlines::MakeRoom).
constexpr unsigned kMaxConnectionsPerAddress = 64;
// Connections that libmicrohttpd takes beyond kMaxConnections: room for newcomers while the
// connections that make room for them end, which each holds no more than its own memory.
constexpr unsigned kClosingConnections = 64;
// Newcomers let in past their share until their head is whole (for a quarter of a second at
// most), among those connections: the longest on trial ends where more come.
constexpr unsigned kNewcomersOnTrial = 32;

// Threads (defaults of the command line).
// Serving threads, and module calls at once: each one per processor, and at least this many, so
// that a few slow calls leave others their threads on a small device.
constexpr unsigned kMinDefaultThreads = 4;
// Calls that may wait while as many run as may: past them a call answers 503 at once, rather than
// waiting behind calls that may take a minute each.
constexpr unsigned kDefaultCallQueue = 64;

// How long a stop waits for requests in progress: a module call that hangs must not keep the
// host up.
constexpr std::chrono::seconds kStopGrace(5);

}  // namespace webapihost
