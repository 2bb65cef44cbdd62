"""webapi-host against clients that hold its connections: a flood from one address, heads sent
byte by byte, and a stop while a call runs on."""

import http.client
import json
import os
import resource
import select
import selectors
import signal
import socket
import tempfile
import threading
import time
import unittest
from unittest import mock

from hostprocess import USBMODEM_MODULE, HostProcess, write_token_file

SLOW_MODULE = os.environ["SLOW_MODULE"]
BLOCKING_MODULE = os.environ["BLOCKING_MODULE"]

# More than the host's 1024 connections at once, where the file limit lets the test open them.
FLOOD = 1100
PER_ADDRESS = 64
MIB = 1 << 20
TOKEN = "e2e-token-0123456789abcdef"
# The flood's connections are held far longer than the fresh client waits, so the fresh client
# is served only if the flood cannot take every connection; how fast is for benchmarks to say.
FLOOD_HELD_SECONDS = "120"
FRESH_CLIENT_WAIT = 30.0
HEAD = b"GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\n"


def raise_file_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = FLOOD + 256 if hard == resource.RLIM_INFINITY else min(hard, FLOOD + 256)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def connect(host, source, timeout):
    return socket.create_connection((host.host, host.port), timeout=timeout,
                                    source_address=(source, 0))


def closed_by_host(client, seconds):
    """Whether the host closes the connection within the seconds (the client sends nothing)."""
    if not select.select([client], [], [], seconds)[0]:
        return False
    try:
        return client.recv(4096) == b""
    except ConnectionResetError:
        return True


def open_flood(host, heads, count, sources=17):
    """Connections from loopback addresses from 127.0.0.2 on, each sent the next of the heads
    and one byte more (of the head, or of the body it announces); those the host refused at once
    are left out."""
    flood = []
    ends = time.monotonic() + 20
    for n in range(count):
        if time.monotonic() > ends:
            break
        try:
            client = connect(host, "127.0.0.%d" % (2 + n % sources), 1)
            flood.append(client)
            client.sendall(heads[n % len(heads)] + b"x")
        except OSError:
            pass  # refused at once
    return flood


def readable(client, seconds):
    """Whether the client's end has bytes or an end to read within the seconds (any fd)."""
    poller = select.poll()
    poller.register(client, select.POLLIN)
    return bool(poller.poll(seconds * 1000))


def ended(client):
    """Whether the host has closed the connection, whatever it answered before."""
    try:
        while readable(client, 0):
            if not client.recv(65536):
                return True
    except ConnectionResetError:
        return True
    return False


def held(flood, at_most=0, wait=10.0):
    """How many of the connections the host still holds, once at most at_most are or the wait
    (generous for a loaded machine) is over."""
    ends = time.monotonic() + wait
    open_ones = [client for client in flood if not ended(client)]
    while len(open_ones) > at_most and time.monotonic() < ends:
        time.sleep(0.2)
        open_ones = [client for client in open_ones if not ended(client)]
    return len(open_ones)


class SlowClients(unittest.TestCase):
    def test_one_machine_holds_no_more_than_one_address_does(self):
        limit = raise_file_limit()
        with HostProcess("--head-timeout", FLOOD_HELD_SECONDS,
                         "--timeout", FLOOD_HELD_SECONDS) as host:
            flood = open_flood(host, [HEAD], min(FLOOD, limit - 128))
            try:
                self.assertLessEqual(held(flood, PER_ADDRESS), PER_ADDRESS)
            finally:
                for client in flood:
                    client.close()
            self.assertEqual(host.stop(), 0, host.log())

    def test_a_fresh_local_client_is_answered_at_every_try_while_another_sends_slow_heads(self):
        limit = raise_file_limit()
        token_file = write_token_file(self, TOKEN)
        flood_size = min(FLOOD, limit - 128)
        tries = 11
        for options, headers in [((), {}),
                                 (("--token-file", token_file),
                                  {"Authorization": "Bearer " + TOKEN})]:
            with self.subTest(token=bool(options)), \
                    HostProcess("--head-timeout", FLOOD_HELD_SECONDS,
                                "--timeout", FLOOD_HELD_SECONDS, *options) as host:
                flood = []
                answered = []
                try:
                    for _ in range(tries):
                        flood += open_flood(host, [HEAD], flood_size // tries, sources=1)
                        answered.append(self.answered_within(host, headers, 2.0))
                finally:
                    for client in flood:
                        client.close()
                self.assertEqual(answered, [True] * tries,
                                 "answered %d of %d tries" % (answered.count(True), tries))
                self.assertEqual(host.stop(), 0, host.log())

    @staticmethod
    def answered_within(host, headers, seconds):
        """Whether GET /api on a fresh connection from 127.0.0.1 is answered within the seconds."""
        connection = http.client.HTTPConnection(host.host, host.port, timeout=seconds,
                                                source_address=("127.0.0.1", 0))
        try:
            status, _, _ = host.request("GET", "/api", headers=headers, connection=connection)
            return status == 200
        except OSError:
            return False
        finally:
            connection.close()

    def test_a_client_with_the_token_is_served_while_clients_without_it_send_slow_bodies(self):
        limit = raise_file_limit()
        token_file = write_token_file(self, TOKEN)
        slow_body = b"Content-Length: %d\r\n\r\n" % (MIB - 1)
        # The console's files need no token: a wrong one is as good as none.
        console_gets = [
            b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + slow_body,
            b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer wrong-token\r\n" +
            slow_body,
        ]
        rpc_posts = [
            b"POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            b"Authorization: Bearer wrong-token\r\n" + slow_body,
        ]
        with HostProcess("--token-file", token_file, "--console", os.path.dirname(token_file),
                         "--timeout", FLOOD_HELD_SECONDS) as host:
            flood = open_flood(host, console_gets, min(FLOOD, limit - 128 - PER_ADDRESS))
            flood += open_flood(host, rpc_posts, PER_ADDRESS)
            try:
                # Each is refused right after its head; what it goes on sending is not read.
                self.assertEqual(held(flood), 0)
                for client in flood:
                    try:
                        client.send(b"x")
                    except OSError:
                        pass
                with connect(host, "127.0.0.1", FRESH_CLIENT_WAIT) as client:
                    body = json.dumps({"jsonrpc": "2.0", "method": "rpc.discover",
                                       "id": 1}).encode()
                    sent = time.monotonic()
                    client.sendall(b"POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   b"Content-Type: application/json\r\n"
                                   b"Authorization: Bearer " + TOKEN.encode() + b"\r\n"
                                   b"Content-Length: %d\r\n\r\n" % len(body) + body)
                    reply = answer_of(client, FRESH_CLIENT_WAIT)
                    waited = time.monotonic() - sent
                self.assertTrue(reply.startswith(b"HTTP/1.1 200 "), reply)
                self.assertLess(waited, 1.0)
            finally:
                for client in flood:
                    client.close()
            self.assertEqual(host.stop(), 0, host.log())

    def test_drops_a_client_that_sends_its_head_line_by_line(self):
        with HostProcess("--head-timeout", "2", "--timeout", "5") as host:
            for kept_alive in [False, True]:
                with self.subTest(kept_alive=kept_alive), \
                        connect(host, "127.0.0.1", 60) as client:
                    if kept_alive:
                        client.sendall(HEAD + b"\r\n")
                        self.assertTrue(client.recv(65536).startswith(b"HTTP/1.1 200 "))
                    client.sendall(HEAD)
                    closed = False
                    # A header line every half second, for 8 s at most.
                    for line in range(16):
                        if closed_by_host(client, 0.5):
                            closed = True
                            break
                        client.sendall(b"X-Line: %d\r\n" % line)
                    self.assertTrue(closed, "the host still waits for the head")
            self.assertEqual(host.request("GET", "/api")[0], 200)
            self.assertEqual(host.stop(), 0, host.log())


class ReconnectingFlood:
    """Connections from a loopback address that each send their first bytes at once and a byte
    a second after, and connect again the moment the host closes them, until stopped."""

    def __init__(self, host, source, count, first, byte):
        self.host, self.source, self.count = host, source, count
        self.first, self.byte = first, byte
        self.closed = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *unused):
        self.stopping.set()
        self.thread.join()

    def open_one(self, selector):
        client = socket.socket()
        client.setblocking(False)
        client.bind((self.source, 0))
        client.connect_ex((self.host.host, self.host.port))
        selector.register(client, selectors.EVENT_WRITE, [False, 0.0])

    def close_one(self, selector, client):
        selector.unregister(client)
        client.close()
        self.closed += 1
        if not self.stopping.is_set():
            self.open_one(selector)

    def run(self):
        with selectors.DefaultSelector() as selector:
            for _ in range(self.count):
                self.open_one(selector)
            while not self.stopping.is_set():
                now = time.monotonic()
                for key, events in selector.select(0.1):
                    client, state = key.fileobj, key.data
                    try:
                        if events & selectors.EVENT_READ and not client.recv(4096):
                            raise ConnectionResetError
                        if events & selectors.EVENT_WRITE and not state[0]:
                            client.send(self.first)
                            state[0], state[1] = True, now
                            selector.modify(client, selectors.EVENT_READ, state)
                    except OSError:
                        self.close_one(selector, client)
                for key in list(selector.get_map().values()):
                    client, state = key.fileobj, key.data
                    if state[0] and now - state[1] >= 1:
                        state[1] = now
                        try:
                            client.send(self.byte)
                        except OSError:
                            pass
            for key in list(selector.get_map().values()):
                key.fileobj.close()


class HonestClients:
    """Calls from 127.0.0.1 that are each answered or not: on fresh connections, on connections
    kept alive, and with a head sent in two writes 50 ms apart."""

    # Generous for a loaded machine: a call that the host closes or never reads fails at once.
    WAIT = 10.0

    def __init__(self, host, headers):
        self.host = host
        self.head = HEAD + headers + b"\r\n"
        self.kept = [self.connect() for _ in range(2)]
        for client in self.kept:
            if not self.call(client, [self.head]):
                raise AssertionError("a kept-alive connection was not answered before the flood")

    def connect(self):
        return connect(self.host, "127.0.0.1", self.WAIT)

    def call(self, client, writes):
        try:
            for n, write in enumerate(writes):
                if n:
                    time.sleep(0.05)
                client.sendall(write)
            reply = whole_answer(client, self.WAIT)
        except OSError:
            return False
        return reply.startswith(b"HTTP/1.1 200 ")

    def fresh(self, writes):
        try:
            with self.connect() as client:
                return self.call(client, writes)
        except OSError:
            return False

    def answered(self, tries):
        """How many calls of each kind of the tries were answered."""
        counts = {"fresh": 0, "kept alive": 0, "two writes": 0}
        for _ in range(tries):
            counts["fresh"] += self.fresh([self.head])
            counts["two writes"] += self.fresh([self.head[:20], self.head[20:]])
            for client in self.kept:
                counts["kept alive"] += self.call(client, [self.head])
        return counts

    def close(self):
        for client in self.kept:
            client.close()


class ReconnectingFloods(unittest.TestCase):
    """Another loopback address holds the client's every connection with slow heads or bodies,
    and connects again the moment one is closed."""

    FLOOD = 200
    TRIES = 4

    def test_honest_calls_are_answered_while_another_address_reconnects_slow_heads_or_bodies(self):
        token_file = write_token_file(self, TOKEN)
        bearer = b"Authorization: Bearer " + TOKEN.encode() + b"\r\n"
        slow_body = (b"POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     b"Content-Length: 1000\r\n\r\n[")
        for name, options, headers, first, byte in [
                ("slow heads", (), b"", HEAD + b"X-Slow: ", b"x"),
                ("slow heads, token", ("--token-file", token_file), bearer, HEAD + b"X-Slow: ",
                 b"x"),
                ("slow bodies", (), b"", slow_body, b" ")]:
            with self.subTest(name), \
                    HostProcess("--head-timeout", FLOOD_HELD_SECONDS, "--body-timeout",
                                FLOOD_HELD_SECONDS, "--timeout", FLOOD_HELD_SECONDS,
                                *options) as host:
                honest = HonestClients(host, headers)
                try:
                    with ReconnectingFlood(host, "127.0.0.2", self.FLOOD, first, byte) as flood:
                        # Past the body's grace, and until the flood has met the share.
                        ends = time.monotonic() + 30
                        while flood.closed == 0 and time.monotonic() < ends:
                            time.sleep(0.1)
                        time.sleep(1.5)
                        counts = honest.answered(self.TRIES)
                finally:
                    honest.close()
                self.assertEqual(counts, {"fresh": self.TRIES, "kept alive": 2 * self.TRIES,
                                          "two writes": self.TRIES})
                self.assertEqual(host.stop(), 0, host.log())


def send_call(host, method):
    """A connection on which a call of the method was sent, its answer not read."""
    client = connect(host, "127.0.0.1", 60)
    body = json.dumps({"jsonrpc": "2.0", "method": method, "id": 1}).encode()
    client.sendall(b"POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   b"Content-Type: application/json\r\n"
                   b"Content-Length: %d\r\n\r\n" % len(body) + body)
    return client


def answer_of(client, seconds):
    """The bytes that came within the seconds, until the client's end went quiet."""
    reply = b""
    ends = time.monotonic() + seconds
    while time.monotonic() < ends and readable(client, 0.1):
        data = client.recv(65536)
        if not data:
            break
        reply += data
    return reply


def whole_answer(client, seconds):
    """One answer's bytes, its head and as much body as it announces, waited for up to the
    seconds."""
    reply = b""
    ends = time.monotonic() + seconds
    while time.monotonic() < ends:
        head, _, body = reply.partition(b"\r\n\r\n")
        if _:
            length = [int(line.split(b":", 1)[1]) for line in head.split(b"\r\n")
                      if line.lower().startswith(b"content-length:")]
            if length and len(body) >= length[0]:
                break
        if not readable(client, max(0.0, ends - time.monotonic())):
            break
        data = client.recv(65536)
        if not data:
            break
        reply += data
    return reply


class SlowBodies(unittest.TestCase):
    def test_drops_a_client_whose_body_is_not_all_there_in_time(self):
        with HostProcess("--body-timeout", "2", "--timeout", "5") as host, \
                connect(host, "127.0.0.1", 60) as client:
            client.sendall(b"POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           b"Content-Type: application/json\r\nContent-Length: 100\r\n\r\n")
            closed = False
            # A byte every half second, for 8 s at most.
            for _ in range(16):
                if closed_by_host(client, 0.5):
                    closed = True
                    break
                client.sendall(b" ")
            self.assertTrue(closed, "the host still waits for the body")
            self.assertEqual(host.request("GET", "/api")[0], 200)


class BlockedCalls(unittest.TestCase):
    """Module calls that block as many calls as may run hold their own requests only."""

    # Generous for a loaded machine: a request that is not read at all waits it out.
    ANSWER_WAIT = 20

    def wait_for_started(self, host, count):
        ends = time.monotonic() + 30
        while host.log().count("Test.Blocking.wait started") < count:
            self.assertLess(time.monotonic(), ends, host.log())
            time.sleep(0.05)

    def test_other_requests_are_answered_while_calls_block(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        release = os.path.join(folder.name, "release")
        console = os.path.join(folder.name, "console")
        os.mkdir(console)
        with open(os.path.join(console, "index.html"), "w") as page:
            page.write("<p>console</p>")
        with mock.patch.dict(os.environ, {"BLOCKING_MODULE_RELEASE": release}):
            host = HostProcess("--threads", "2", "--call-threads", "2", "--call-queue", "1",
                               "--console", console,
                               modules=(USBMODEM_MODULE, BLOCKING_MODULE))
        with host:
            # Kept alive, spread over both serving threads.
            kept = [host.connect() for _ in range(8)]
            for connection in kept:
                connection.timeout = self.ANSWER_WAIT
                self.assertEqual(host.request("GET", "/api", connection=connection)[0], 200)
            calls = [send_call(host, "Test.Blocking.wait")]
            self.wait_for_started(host, 1)
            for connection in kept:
                self.assertNotIn("error", host.rpc("list", connection=connection))
            calls.append(send_call(host, "Test.Blocking.wait"))
            self.wait_for_started(host, 2)
            # As many calls blocked as may run: what calls no module is answered at once.
            for connection in kept:
                self.assertEqual(host.request("GET", "/api", connection=connection)[0], 200)
                self.assertEqual(host.request("GET", "/", connection=connection)[0], 200)
            queued = send_call(host, "TALU.Core.Network.USBModem.list")
            self.assertEqual(answer_of(queued, 0.5), b"")
            # Past the queue: 503 on a connection that stays open.
            status, headers, _ = host.post(
                {"jsonrpc": "2.0", "method": "Test.Blocking.wait", "id": 1},
                connection=kept[0])
            self.assertEqual((status, headers.get("Retry-After")), (503, "1"))
            self.assertEqual(host.request("GET", "/api", connection=kept[0])[0], 200)
            open(release, "w").close()
            for client, result in [(calls[0], b'"released"'), (calls[1], b'"released"'),
                                   (queued, b'"usb0"')]:
                reply = answer_of(client, self.ANSWER_WAIT)
                self.assertTrue(reply.startswith(b"HTTP/1.1 200 "), reply)
                self.assertIn(result, reply)
                client.close()
            for connection in kept:
                connection.close()
            self.assertEqual(host.stop(), 0, host.log())

    def blocking_host(self, *arguments):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        release = os.path.join(folder.name, "release")
        with mock.patch.dict(os.environ, {"BLOCKING_MODULE_RELEASE": release}):
            host = HostProcess(*arguments, modules=(USBMODEM_MODULE, BLOCKING_MODULE))
        return host, release

    def test_a_blocked_call_holds_only_its_request_on_a_serving_thread_it_shares(self):
        # The host leaves the blocked call's thread behind on purpose (see Stop below).
        options = os.environ.get("TSAN_OPTIONS", "")
        tsan = {"TSAN_OPTIONS": options + (":" if options else "") + "report_thread_leaks=0"}
        with mock.patch.dict(os.environ, tsan):
            host, _ = self.blocking_host("--threads", "1", "--call-threads", "2")
        with host:
            # One serving thread: every connection is the blocked call's neighbour.
            kept = [host.connect() for _ in range(4)]
            for connection in kept:
                connection.timeout = self.ANSWER_WAIT
                self.assertEqual(host.request("GET", "/api", connection=connection)[0], 200)
            blocked = send_call(host, "Test.Blocking.wait")
            self.wait_for_started(host, 1)
            for _ in range(3):
                for connection in kept:
                    self.assertNotIn("error", host.rpc("list", connection=connection))
                    self.assertEqual(host.request("GET", "/api", connection=connection)[0], 200)
            fresh = host.connect()
            fresh.timeout = self.ANSWER_WAIT
            self.assertNotIn("error", host.rpc("list", connection=fresh))
            self.assertEqual(answer_of(blocked, 0.2), b"")
            # A stop waits for the blocked call its grace, and no longer.
            host.process.send_signal(signal.SIGTERM)
            self.assertEqual(host.process.wait(timeout=20), 1, host.log())
            self.assertIn("still running 5 s after SIGTERM", host.log())
            for connection in kept + [fresh]:
                connection.close()
            blocked.close()

    def test_calls_alone_on_their_serving_threads_leave_one_to_fresh_clients(self):
        host, release = self.blocking_host("--threads", "2", "--call-threads", "4")
        with host:
            # Each on a connection of its own, as many as there are serving threads and more.
            calls = []
            for count in range(1, 4):
                calls.append(send_call(host, "Test.Blocking.wait"))
                self.wait_for_started(host, count)
            for _ in range(3):
                fresh = host.connect()
                fresh.timeout = self.ANSWER_WAIT
                self.assertNotIn("error", host.rpc("list", connection=fresh))
                self.assertEqual(host.request("GET", "/api", connection=fresh)[0], 200)
                fresh.close()
            open(release, "w").close()
            for client in calls:
                reply = whole_answer(client, self.ANSWER_WAIT)
                self.assertTrue(reply.startswith(b"HTTP/1.1 200 "), reply)
                self.assertIn(b'"released"', reply)
                client.close()
            self.assertEqual(host.stop(), 0, host.log())

    def test_many_connections_at_once_are_each_answered_while_a_call_blocks(self):
        host, release = self.blocking_host("--threads", "2", "--call-threads", "2")
        with host:
            blocked = send_call(host, "Test.Blocking.wait")
            self.wait_for_started(host, 1)
            # As many as one client may hold, each call sent before any answer is read: each
            # serving thread takes many calls in one turn, more than run at once.
            calls = [send_call(host, "TALU.Core.Network.USBModem.list")
                     for _ in range(PER_ADDRESS - 2)]
            for client in calls:
                reply = whole_answer(client, self.ANSWER_WAIT)
                self.assertTrue(reply.startswith(b"HTTP/1.1 200 "), reply)
                self.assertIn(b'"usb0"', reply)
                client.close()
            open(release, "w").close()
            reply = whole_answer(blocked, self.ANSWER_WAIT)
            self.assertTrue(reply.startswith(b"HTTP/1.1 200 "), reply)
            self.assertIn(b'"released"', reply)
            blocked.close()
            self.assertEqual(host.stop(), 0, host.log())


class AbandonedCalls(unittest.TestCase):
    def test_a_queued_call_whose_client_is_gone_is_not_started_and_leaves_its_share_at_once(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        release = os.path.join(folder.name, "release")
        with mock.patch.dict(os.environ, {"BLOCKING_MODULE_RELEASE": release}):
            host = HostProcess("--call-threads", "1",
                               modules=(USBMODEM_MODULE, BLOCKING_MODULE))
        with host:
            # The client's every connection in a call: one runs, the others wait for it.
            calls = [send_call(host, "Test.Blocking.wait")]
            BlockedCalls.wait_for_started(self, host, 1)
            calls += [send_call(host, "Test.Blocking.wait") for _ in range(PER_ADDRESS - 1)]
            time.sleep(0.5)
            for client in calls:
                client.close()
            answered = False
            ends = time.monotonic() + 20
            while not answered and time.monotonic() < ends:
                answered = SlowClients.answered_within(host, {}, 1.0)
            self.assertTrue(answered, "the gone clients' connections hold the share")
            open(release, "w").close()
            connection = host.connect()
            self.assertNotIn("error", host.rpc("list", connection=connection))
            connection.close()
            self.assertEqual(host.log().count("Test.Blocking.wait started"), 1, host.log())
            self.assertEqual(host.stop(), 0, host.log())


def send_batch(host, method, count):
    """A connection on which a batch of calls of the method was sent, its answer not read."""
    client = connect(host, "127.0.0.1", 60)
    body = json.dumps([{"jsonrpc": "2.0", "method": method, "id": n}
                       for n in range(count)]).encode()
    client.sendall(b"POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   b"Content-Type: application/json\r\n"
                   b"Content-Length: %d\r\n\r\n" % len(body) + body)
    return client


def awaited_answer(client, seconds):
    """The answer once its first bytes came within the seconds."""
    return answer_of(client, 1) if readable(client, seconds) else b""


class SlowCalls(unittest.TestCase):
    """Calls of two seconds each, as through a modem that is slow to answer."""

    STARTED = "Test.Slow.briefly started"

    def wait_for_started(self, host, count):
        ends = time.monotonic() + 30
        while host.log().count(self.STARTED) < count:
            self.assertLess(time.monotonic(), ends, host.log())
            time.sleep(0.05)

    def test_a_batch_of_slow_calls_is_answered_within_its_time(self):
        with HostProcess("--batch-time", "3", modules=(USBMODEM_MODULE, SLOW_MODULE)) as host:
            started = time.monotonic()
            client = send_batch(host, "Test.Slow.briefly", 10)
            reply = awaited_answer(client, 30)
            took = time.monotonic() - started
            client.close()
            self.assertTrue(reply.startswith(b"HTTP/1.1 200 "), reply)
            self.assertIn(b'"code":-32001', reply.replace(b" ", b""))
            # Within its time, and one call that started there (20 s for all ten).
            self.assertLess(took, 3 + 2 + 3, host.log())
            self.assertLessEqual(host.log().count(self.STARTED), 3)
            self.assertEqual(host.stop(), 0, host.log())

    def test_abandoned_batches_leave_a_new_request_answered_at_once(self):
        with HostProcess("--call-threads", "2", modules=(USBMODEM_MODULE, SLOW_MODULE)) as host:
            batches = [send_batch(host, "Test.Slow.briefly", 10) for _ in range(2)]
            self.wait_for_started(host, 2)
            for client in batches:
                client.close()
            started = time.monotonic()
            self.assertNotIn("error", host.rpc("list"))
            # The calls under way end within 2 s; the rest of both batches would take 36 s.
            self.assertLess(time.monotonic() - started, 2 + 3, host.log())
            time.sleep(2.5)
            self.assertLessEqual(host.log().count(self.STARTED), 4, host.log())
            self.assertEqual(host.stop(), 0, host.log())

    def test_a_call_that_outlasts_the_body_deadline_is_answered(self):
        with HostProcess("--body-timeout", "1", "--head-timeout", "1",
                         modules=(USBMODEM_MODULE, SLOW_MODULE)) as host:
            client = send_call(host, "Test.Slow.briefly")
            reply = awaited_answer(client, 30)
            client.close()
            self.assertTrue(reply.startswith(b"HTTP/1.1 200 "), reply)
            self.assertIn(b'"result":null', reply.replace(b" ", b""))
            self.assertEqual(host.stop(), 0, host.log())


def wake_ups(pid):
    """How many times the process's threads have gone to sleep and been woken so far."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as status:
                total += sum(int(line.split()[1]) for line in status
                             if line.startswith("voluntary_ctxt_switches"))
        except OSError:
            pass  # a thread that has ended
    return total


class Idle(unittest.TestCase):
    def test_an_idle_host_sleeps_until_a_client_comes(self):
        with HostProcess() as host:
            host.connection.close()
            time.sleep(0.5)
            before = wake_ups(host.process.pid)
            time.sleep(3)
            # A lane that turned at 50 a second would wake thousands of times; a sanitizer's own
            # thread, where one runs, wakes about 10 times a second.
            self.assertLess(wake_ups(host.process.pid) - before, 100)
            self.assertEqual(host.request("GET", "/api", connection=host.connect())[0], 200)
            self.assertEqual(host.stop(), 0, host.log())


class Stop(unittest.TestCase):
    def test_sigterm_ends_the_host_after_a_grace_while_a_call_runs_on(self):
        # The host leaves its server's threads behind on purpose: ThreadSanitizer, where it runs,
        # is not to count them.
        options = os.environ.get("TSAN_OPTIONS", "")
        tsan = {"TSAN_OPTIONS": options + (":" if options else "") + "report_thread_leaks=0"}
        with mock.patch.dict(os.environ, tsan):
            host = HostProcess(modules=(USBMODEM_MODULE, SLOW_MODULE))
        with host, connect(host, "127.0.0.1", 60) as client:
            body = json.dumps({"jsonrpc": "2.0", "method": "Test.Slow.wait", "id": 1}).encode()
            client.sendall(b"POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           b"Content-Type: application/json\r\n"
                           b"Content-Length: %d\r\n\r\n" % len(body) + body)
            ends = time.monotonic() + 30
            while "Test.Slow.wait started" not in host.log() and time.monotonic() < ends:
                time.sleep(0.05)
            host.process.send_signal(signal.SIGTERM)
            # The call would take 30 s.
            self.assertEqual(host.process.wait(timeout=20), 1, host.log())
            self.assertIn("still running 5 s after SIGTERM", host.log())


if __name__ == "__main__":
    unittest.main()
