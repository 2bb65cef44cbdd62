#include "httpserver.h"

#include <microhttpd.h>
#include <poll.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "headlayout.h"
#include "hosterror.h"
#include "hostlimits.h"
#include "httprouter.h"
#include "ignoringcase.h"

namespace webapihost {
namespace {

// What the server keeps of one connection.
struct ConnectionState {
  ReadDeadlines::Connection* deadline;
  // Where it counts.
  AddressShares::Key share;
  // The memory of the last answer of a call, which the next one is written into: what a call
  // thread allocates is not freed on a serving thread, where glibc could not reuse it.
  std::string answerText;
};

// What one request collects between the calls of the access handler.
struct Exchange {
  std::string body;
  // For the thread that runs the call, while the connection is suspended.
  const HttpRouter* router = nullptr;
  MHD_Connection* connection = nullptr;
  HttpServer::Lane* lane = nullptr;  // it may sleep until the call has ended
  // Asked between a batch's entries, on the thread that runs the call.
  std::function<bool()> clientGone;
  HttpRequestHead head;
  std::string answerText;
  // Set on the thread that ran the call, sent once the connection is resumed.
  std::optional<HttpAnswer> answer;
  bool failed = false;
  bool abandoned = false;  // its client was gone before the call could start
};

std::string_view Header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// Digits without a leading zero, at most 18 of them: a length that libmicrohttpd reads alike.
std::optional<std::uint64_t> ContentLength(MHD_Connection* connection) {
  const std::string_view text = Header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos ||
      text.size() > 18 || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  return std::strtoull(std::string(text).c_str(), nullptr, 10);
}

// A length that the host would read otherwise than libmicrohttpd, or not at all, would hide the
// body from the host's rules (the body's deadline, a GET's body).
bool HasUnreadableLength(MHD_Connection* connection, const HttpRequestHead& head) {
  return !head.contentLength &&
         MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH) !=
             nullptr;
}

std::string_view QueryParameter(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

HttpRequestHead ReadHead(MHD_Connection* connection, const char* url, const char* method) {
  return HttpRequestHead{method,
                         url,
                         Header(connection, MHD_HTTP_HEADER_HOST),
                         Header(connection, MHD_HTTP_HEADER_AUTHORIZATION),
                         Header(connection, MHD_HTTP_HEADER_CONTENT_TYPE),
                         ContentLength(connection),
                         Header(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING),
                         QueryParameter(connection, "after")};
}

struct FramingHeaders {
  unsigned hosts = 0;
  unsigned lengths = 0;
  unsigned codings = 0;
  std::vector<HeadField> fields;
};

MHD_Result CountFramingHeader(void* countsPointer, MHD_ValueKind /*kind*/, const char* name,
                              size_t nameSize, const char* value, size_t valueSize) {
  auto& counts = *static_cast<FramingHeaders*>(countsPointer);
  counts.hosts += strcasecmp(name, MHD_HTTP_HEADER_HOST) == 0;
  counts.lengths += strcasecmp(name, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0;
  counts.codings += strcasecmp(name, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0;
  counts.fields.push_back(
      {std::string_view(name, nameSize),
       value == nullptr ? std::string_view() : std::string_view(value, valueSize)});
  return MHD_YES;
}

// A request that a proxy in front could read otherwise than libmicrohttpd does: a framing header
// twice or beside the other, or a head that held more than its fields show.
bool IsAmbiguous(MHD_Connection* connection, const char* method, const char* version) {
  FramingHeaders counts;
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &CountFramingHeader, &counts);
  const std::string_view head(
      method,
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE)->header_size);
  return counts.hosts > 1 || counts.lengths > 1 || counts.codings > 1 ||
         (counts.lengths != 0 && counts.codings != 0) || !IsPlainHead(head, version, counts.fields);
}

// A transfer coding other than chunked alone, which libmicrohttpd would wait on for a body it
// cannot read.
bool HasUnknownCoding(const HttpRequestHead& head) {
  return !head.transferEncoding.empty() && !EqualsIgnoringCase(head.transferEncoding, "chunked");
}

// Marks, as the request's state, a request whose query was cut off.
char queryCutOff;

// Called with the request line in libmicrohttpd's own buffer, from which it reads the query
// right after: a query cut off here is not read. Where a query does not fit in the
// connection's memory, libmicrohttpd means to answer 431 but goes on with the request line in
// a buffer it has given up, and leaves the connection waiting for its timeout: such a query is
// answered 414 instead.
void* OnUri(void* /*unused*/, const char* uri, MHD_Connection* /*connection*/) {
  char* query = std::strchr(const_cast<char*>(uri), '?');
  if (query == nullptr) {
    return nullptr;
  }
  char* end = query + std::strlen(query);
  if (static_cast<std::size_t>(end - uri) <= kMaxUrlWithQuery &&
      static_cast<std::size_t>(std::count(query, end, '&')) < kMaxQueryParameters) {
    return nullptr;
  }
  query[1] = '\0';
  return &queryCutOff;
}

void FreeBody(void* body) { delete static_cast<std::string*>(body); }

// Queues the response with the answer's status and headers, and lets go of it.
MHD_Result Queue(MHD_Connection* connection, MHD_Response* response, const HttpAnswer& answer) {
  if (answer.contentType != nullptr) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType);
  }
  for (const HttpHeader& header : answer.headers) {
    MHD_add_response_header(response, header.name, header.value);
  }
  if (answer.closeConnection) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  }
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result Send(MHD_Connection* connection, HttpAnswer answer) {
  // The body moves to the response as it is, and is freed with it.
  auto* body = new std::string(std::move(answer.body));
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      body->size(), body->data(), &FreeBody, body);
  if (response == nullptr) {
    delete body;
    return MHD_NO;
  }
  return Queue(connection, response, answer);
}

// Answered without allocating: memory may be what ran out.
MHD_Result SendInternalError(MHD_Connection* connection) {
  static constexpr char kText[] = "the host could not answer this request\n";
  MHD_Response* response = MHD_create_response_from_buffer(
      sizeof kText - 1, const_cast<char*>(kText), MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) {
    return MHD_NO;
  }
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued =
      MHD_queue_response(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, response);
  MHD_destroy_response(response);
  return queued;
}

// The answer as the wire has it, for where libmicrohttpd cannot send it.
std::string WireText(const HttpAnswer& answer) {
  std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                     MHD_get_reason_phrase_for(static_cast<unsigned>(answer.status)) + "\r\n";
  if (answer.contentType != nullptr) {
    text += std::string(MHD_HTTP_HEADER_CONTENT_TYPE) + ": " + answer.contentType + "\r\n";
  }
  for (const HttpHeader& header : answer.headers) {
    text += std::string(header.name) + ": " + header.value + "\r\n";
  }
  return text + "Connection: close\r\nContent-Length: " + std::to_string(answer.body.size()) +
         "\r\n\r\n" + answer.body;
}

// libmicrohttpd 0.9.75 queues no answer while it reads a body: the answer to a body past the
// limit goes straight to the socket, which then ends without the rest of the body being read.
MHD_Result RefuseTooLargeBody(MHD_Connection* connection) {
  static const std::string kAnswer =
      WireText(HttpRouter::Refuse(HttpRouter::Refusal::kPayloadTooLarge));
  const int socket =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
  // Nothing else is on its way: the connection is reading a request. A client too slow to take
  // the answer at once gets only the end of the connection.
  if (::send(socket, kAnswer.data(), kAnswer.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
      static_cast<ssize_t>(kAnswer.size())) {
    ::shutdown(socket, SHUT_WR);
  }
  return MHD_NO;
}

ConnectionState& StateOf(MHD_Connection* connection) {
  return *static_cast<ConnectionState*>(
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT)->socket_context);
}

// The answer of a call, sent from the connection's kept memory, which outlives the sending.
MHD_Result SendCallAnswer(MHD_Connection* connection, HttpAnswer answer) {
  std::string& kept = StateOf(connection).answerText;
  kept = std::move(answer.body);
  MHD_Response* response =
      MHD_create_response_from_buffer(kept.size(), kept.data(), MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) {
    return MHD_NO;
  }
  return Queue(connection, response, answer);
}

// Whether the client of a suspended connection has closed its end (or its connection failed):
// then no one reads the answer.
bool ClientHasGone(int socket) {
  pollfd watched{socket, POLLRDHUP, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::function<bool()> ClientGoneCheck(MHD_Connection* connection) {
  const int socket =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
  return [socket] { return ClientHasGone(socket); };
}

void WakeLane(int wake) {
  const std::uint64_t one = 1;
  (void)!write(wake, &one, sizeof one);
}

// Resumes the connection of the lane and ends the wait of the lane's turn, or has its next not
// wait: libmicrohttpd wakes no lane that it does not drive itself for a resumed connection, nor
// turns again for one resumed within its turn.
void Resume(HttpServer::Lane& lane, MHD_Connection* connection) {
  MHD_resume_connection(connection);
  lane.resumed.store(true);
  if (lane.asleep.load()) {
    WakeLane(lane.wake);
  }
}

// Answers on the thread that runs the call, the connection suspended until then and not touched
// after: once relieved of its lane, that thread is not the lane's.
void AnswerCall(Exchange& exchange) {
  if (exchange.clientGone()) {
    exchange.abandoned = true;
  } else {
    try {
      exchange.answer =
          exchange.router->Answer(exchange.head, exchange.body, std::move(exchange.answerText),
                                  std::move(exchange.clientGone));
    } catch (const std::exception&) {
      exchange.failed = true;
    }
  }
  Resume(*exchange.lane, exchange.connection);
}

// Whether the connection is its lane's only one: a call that blocks its turn holds no other.
bool AloneOnLane(MHD_Connection* connection) {
  MHD_Daemon* daemon = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_DAEMON)->daemon;
  return MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS)->num_connections == 1;
}

// Ends a call run within the lane's turn, however the call ends.
struct EndInTurn {
  void operator()(ServingLanes* lanes) const { lanes->EndInTurn(); }
};

// The connection is suspended until its call has the answer, which the lane's thread makes after
// its turn; the access handler, called again once the connection is resumed, sends it. A
// connection alone on its lane is answered at once.
MHD_Result HandOver(HttpServer::Lane& lane, const HttpRequestHead& head, MHD_Connection* connection,
                    Exchange& exchange) {
  ServingLanes& lanes = lane.callbacks->lanes;
  if (AloneOnLane(connection) && lanes.StartInTurn()) {
    const std::unique_ptr<ServingLanes, EndInTurn> ends(&lanes);
    HttpAnswer answer = lane.callbacks->router.Answer(head, exchange.body,
                                                      std::move(StateOf(connection).answerText),
                                                      ClientGoneCheck(connection));
    std::string().swap(exchange.body);
    return SendCallAnswer(connection, std::move(answer));
  }
  exchange.router = &lane.callbacks->router;
  exchange.connection = connection;
  exchange.lane = &lane;
  exchange.clientGone = ClientGoneCheck(connection);
  exchange.head = head;
  exchange.answerText = std::move(StateOf(connection).answerText);
  ServingLanes::Call call = [&exchange] { AnswerCall(exchange); };
  lane.callbacks->deadlines.CallStarted(StateOf(connection).deadline);
  MHD_suspend_connection(connection);
  if (!lanes.Take(lane.index, call)) {
    exchange.answer = HttpRouter::Refuse(HttpRouter::Refusal::kCallsBusy);
    Resume(lane, connection);
  }
  return MHD_YES;
}

// Each step of a request: its head, each piece of its body, its body's end, and its resumption
// once its call has answered.
MHD_Result Step(HttpServer::Lane& lane, MHD_Connection* connection, const char* url,
                const char* method, const char* version, const char* uploadData,
                size_t* uploadDataSize, void** requestState) {
  const HttpServer::Callbacks& callbacks = *lane.callbacks;
  const HttpRouter& router = callbacks.router;
  if (*requestState == &queryCutOff) {
    return Send(connection, HttpRouter::Refuse(HttpRouter::Refusal::kUriTooLong));
  }
  const HttpRequestHead head = ReadHead(connection, url, method);
  auto* exchange = static_cast<Exchange*>(*requestState);
  if (exchange == nullptr) {
    const bool bodyFollows = AnnouncesBody(head);
    if (!callbacks.deadlines.HeadReceived(StateOf(connection).deadline, bodyFollows)) {
      return MHD_NO;
    }
    if (IsAmbiguous(connection, method, version) || HasUnreadableLength(connection, head)) {
      return Send(connection, HttpRouter::Refuse(HttpRouter::Refusal::kAmbiguous));
    }
    if (HasUnknownCoding(head)) {
      return Send(connection, HttpRouter::Refuse(HttpRouter::Refusal::kCodingNotImplemented));
    }
    if (std::optional<HttpAnswer> refusal = router.Admit(head)) {
      // Answered before its body is read: the connection ends, so that no body is waited for.
      refusal->closeConnection = refusal->closeConnection || bodyFollows;
      return Send(connection, std::move(*refusal));
    }
    exchange = new Exchange;
    if (head.contentLength) {
      exchange->body.reserve(*head.contentLength);
    }
    *requestState = exchange;
    return MHD_YES;
  }
  if (*uploadDataSize != 0) {
    // Only a chunked body gets here past the limit (a longer length is refused with the head):
    // it is answered at once and its connection closed, the rest of it never read.
    if (exchange->body.size() + *uploadDataSize > kMaxBodySize) {
      return RefuseTooLargeBody(connection);
    }
    exchange->body.append(uploadData, *uploadDataSize);
    callbacks.deadlines.BodyRead(StateOf(connection).deadline, *uploadDataSize);
    *uploadDataSize = 0;
    return MHD_YES;
  }
  callbacks.deadlines.BodyReceived(StateOf(connection).deadline);
  if (exchange->abandoned) {
    return MHD_NO;
  }
  if (exchange->failed) {
    return SendInternalError(connection);
  }
  if (exchange->answer) {
    std::string().swap(exchange->body);
    return SendCallAnswer(connection, std::move(*exchange->answer));
  }
  if (router.CallsModules(head)) {
    return HandOver(lane, head, connection, *exchange);
  }
  HttpAnswer answer = router.Answer(head, exchange->body);
  // While the answer is sent only the answer stays.
  std::string().swap(exchange->body);
  return Send(connection, std::move(answer));
}

// libmicrohttpd's access handler, called for every step of a request.
MHD_Result OnAccess(void* lanePointer, MHD_Connection* connection, const char* url,
                    const char* method, const char* version, const char* uploadData,
                    size_t* uploadDataSize, void** requestState) {
  // Nothing throws into libmicrohttpd: memory that runs out answers this request only.
  try {
    return Step(*static_cast<HttpServer::Lane*>(lanePointer), connection, url, method, version,
                uploadData, uploadDataSize, requestState);
  } catch (const std::exception&) {
    return SendInternalError(connection);
  }
}

// Whether a newcomer's first head is in its socket already, read as nginx reads a newcomer's
// first bytes when it accepts it: a client that sends its head at once is no slow one.
bool HeadIsWhole(int socket) {
  char bytes[kConnectionMemory];
  const ssize_t got = recv(socket, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
  if (got <= 0) {
    return false;
  }
  const std::string_view seen(bytes, static_cast<std::size_t>(got));
  return seen.find("\r\n\r\n") != std::string_view::npos ||
         seen.find("\n\n") != std::string_view::npos;
}

void OnConnection(void* callbacksPointer, MHD_Connection* connection, void** socketContext,
                  MHD_ConnectionNotificationCode what) {
  const auto& callbacks = *static_cast<const HttpServer::Callbacks*>(callbacksPointer);
  if (what == MHD_CONNECTION_NOTIFY_STARTED) {
    const int socket =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
    const AddressShares::Address address = AddressShares::AddressOf(
        *MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)->client_addr);
    const AddressShares::Key key = AddressShares::KeyOf(address);
    const AddressShares::Room room = callbacks.shares.Take(key);
    auto* state = new ConnectionState{callbacks.deadlines.Watch(socket, address), key, {}};
    *socketContext = state;
    if (room != AddressShares::Room::kLeft) {
      callbacks.deadlines.MakeRoom(state->deadline, room == AddressShares::Room::kKeyFull,
                                   HeadIsWhole(socket));
    }
  } else {
    // Called before libmicrohttpd closes the socket, and after the last answer was sent.
    auto* state = static_cast<ConnectionState*>(*socketContext);
    if (callbacks.deadlines.Forget(state->deadline)) {
      callbacks.shares.Give(state->share);
    }
    delete state;
  }
}

// A request's end, answered or not.
void OnCompleted(void* deadlinesPointer, MHD_Connection* connection, void** requestState,
                 MHD_RequestTerminationCode /*why*/) {
  if (*requestState != &queryCutOff) {
    delete static_cast<Exchange*>(*requestState);
  }
  *requestState = nullptr;
  ConnectionState& state = StateOf(connection);
  // Sent: a large answer's memory is not kept while the connection waits for its next request.
  if (state.answerText.capacity() > kKeptAnswerMemory) {
    std::string().swap(state.answerText);
  }
  static_cast<ReadDeadlines*>(deadlinesPointer)->AwaitHead(state.deadline);
}

// libmicrohttpd's own lines, with a format of its own making, which the compiler cannot check.
void LogLibraryLine(void* logPointer, const char* format, va_list arguments) {
  char line[512];
  if (std::vsnprintf(line, sizeof line, format, arguments) >= 0) {
    static_cast<BoundedLog*>(logPointer)->Add(line);
  }
}

// How long a call holds its lane before another thread takes the lane's other connections on:
// many times a call's usual time, and what a call that blocks delays its neighbours by.
constexpr std::chrono::milliseconds kCallRelief(5);

}  // namespace

HttpServer::HttpServer(const HttpRouter& router, int listenSocket, const ServerSettings& settings)
    : libraryLog_(settings.libraryLog),
      shares_(settings.maxConnectionsPerAddress, settings.maxConnections),
      deadlines_(std::chrono::seconds(settings.headTimeoutSeconds),
                 std::chrono::seconds(settings.bodyTimeoutSeconds), shares_),
      lanes_(
          ServingLanes::Settings{settings.threads, settings.callThreads, settings.callQueue,
                                 kCallRelief},
          [this](unsigned lane, std::chrono::milliseconds longest) { Turn(lane, longest); },
          // A start that failed stops lanes that have no wake-up yet.
          [this](unsigned lane) {
            if (lane < laneContexts_.size()) {
              WakeLane(laneContexts_[lane].wake);
            }
          }),
      callbacks_{router, deadlines_, lanes_, shares_} {
  // Each lane accepts from the listening socket for itself, as libmicrohttpd's own pool of
  // threads does, and is driven by whichever thread holds it.
  unsigned flags = MHD_USE_EPOLL | MHD_USE_TURBO | MHD_USE_ERROR_LOG | MHD_ALLOW_SUSPEND_RESUME;
  // libmicrohttpd's TLS (GnuTLS) takes the PEM texts themselves.
  MHD_OptionItem tlsOptions[] = {
      {MHD_OPTION_END, 0, nullptr}, {MHD_OPTION_END, 0, nullptr}, {MHD_OPTION_END, 0, nullptr}};
  if (settings.tls != nullptr) {
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
      close(listenSocket);
      throw HostError("this libmicrohttpd serves no HTTPS");
    }
    flags |= MHD_USE_TLS;
    tlsOptions[0] = {MHD_OPTION_HTTPS_MEM_CERT, 0,
                     const_cast<char*>(settings.tls->certificate.c_str())};
    tlsOptions[1] = {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(settings.tls->key.c_str())};
  }
  for (unsigned i = 0; i < settings.threads; ++i) {
    laneContexts_.emplace_back(&callbacks_, i);
    // Beyond the host's connections, room for newcomers while the connections closed for them end.
    const unsigned all = settings.maxConnections + kClosingConnections;
    const unsigned connections = all / settings.threads + (i < all % settings.threads);
    const int socket = i + 1 == settings.threads ? listenSocket : dup(listenSocket);
    MHD_Daemon* daemon =
        socket < 0
            ? nullptr
            : MHD_start_daemon(flags, 0, nullptr, nullptr, &OnAccess, &laneContexts_.back(),
                               // First, so that no line of the start goes elsewhere.
                               MHD_OPTION_EXTERNAL_LOGGER, &LogLibraryLine, &libraryLog_,
                               MHD_OPTION_LISTEN_SOCKET, socket, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                               kConnectionMemory, MHD_OPTION_CONNECTION_TIMEOUT,
                               settings.idleTimeoutSeconds, MHD_OPTION_CONNECTION_LIMIT,
                               connections, MHD_OPTION_NOTIFY_CONNECTION, &OnConnection,
                               &callbacks_, MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, &deadlines_,
                               MHD_OPTION_URI_LOG_CALLBACK, &OnUri, nullptr, MHD_OPTION_ARRAY,
                               tlsOptions, MHD_OPTION_END);
    if (daemon == nullptr) {
      if (socket >= 0) {
        close(socket);
      }
      if (socket != listenSocket) {
        close(listenSocket);
      }
      StopDaemons();
      throw HostError(settings.tls != nullptr
                          ? "cannot start the HTTPS server: are the certificate and the key a "
                            "matching PEM pair?"
                          : "cannot start the HTTP server");
    }
    daemons_.push_back(daemon);
    StartLane(laneContexts_.back());
  }
  lanes_.Start();
}

// The lane sleeps in the kernel until its daemon has events (of its sockets, or its own
// inter-thread wake-up) or its wake-up is written.
void HttpServer::StartLane(Lane& lane) {
  lane.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  lane.poller = epoll_create1(EPOLL_CLOEXEC);
  const MHD_DaemonInfo* own = MHD_get_daemon_info(daemons_.back(), MHD_DAEMON_INFO_EPOLL_FD);
  epoll_event daemonEvents{EPOLLIN, {}};
  daemonEvents.data.fd = own == nullptr ? -1 : own->epoll_fd;
  epoll_event wakeEvents{EPOLLIN, {}};
  wakeEvents.data.fd = lane.wake;
  if (lane.wake < 0 || lane.poller < 0 || own == nullptr ||
      epoll_ctl(lane.poller, EPOLL_CTL_ADD, own->epoll_fd, &daemonEvents) != 0 ||
      epoll_ctl(lane.poller, EPOLL_CTL_ADD, lane.wake, &wakeEvents) != 0) {
    StopDaemons();
    throw HostError("cannot start the HTTP server");
  }
}

void HttpServer::Turn(unsigned index, std::chrono::milliseconds longest) {
  Lane& lane = laneContexts_[index];
  MHD_Daemon* daemon = daemons_[index];
  lane.asleep.store(true);
  int wait = lane.resumed.exchange(false) ? 0 : static_cast<int>(longest.count());
  MHD_UNSIGNED_LONG_LONG due = 0;
  // Its own timers: a connection's idle time, or work it has left for its next turn.
  if (MHD_get_timeout(daemon, &due) == MHD_YES) {
    const int daemonWait = static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(due, INT_MAX));
    wait = wait < 0 ? daemonWait : std::min(wait, daemonWait);
  }
  epoll_event events[2];
  const int ready = epoll_wait(lane.poller, events, 2, wait);
  lane.asleep.store(false);
  for (int i = 0; i < ready; ++i) {
    if (events[i].data.fd == lane.wake) {
      std::uint64_t count = 0;
      (void)!read(lane.wake, &count, sizeof count);
    }
  }
  MHD_run(daemon);
}

void HttpServer::StopDaemons() {
  // libmicrohttpd must not be stopped with a connection suspended: every call ends first, and the
  // lanes are woken while their wake-ups are open.
  lanes_.Stop();
  for (MHD_Daemon* daemon : daemons_) {
    MHD_stop_daemon(daemon);
  }
  for (const Lane& lane : laneContexts_) {
    for (const int fd : {lane.wake, lane.poller}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
}

HttpServer::~HttpServer() { StopDaemons(); }

}  // namespace webapihost
