"""16 clients, 2000 requests each, mixed methods over kept-alive connections: every answer right,
none lost, and the host's memory flat after the first round."""

import json
import os
import threading
import unittest

from hostprocess import API, HostProcess

CLIENTS = 16
ROUNDS = 4
REQUESTS_PER_ROUND = 500  # per client: 2000 in all
# Growth of the host's resident memory allowed after the first round, for the allocator's own.
ALLOWED_GROWTH_KIB = 2048
MEMORY_IS_MEASURABLE = os.environ.get("HOST_MEMORY_IS_MEASURABLE", "1") == "1"


def call(method, params=None, request_id=1):
    request = {"jsonrpc": "2.0", "method": f"{API}.{method}", "id": request_id}
    if params is not None:
        request["params"] = params
    return request


# Requests that change no state, so each has one right answer however they interleave.
MIXED = [
    call("list"),
    call("get", {"id": "usb0"}, "usb0"),
    call("get", {"id": "usb1", "siminfo": True}, 3),
    call("get", {"id": "usb9"}),
    call("getapn"),
    call("unlocksim", {"id": "usb1"}),
    call("unlockpuk", {"id": "usb1", "puk": "87654321"}),
    call("reboot"),
    call("get", ["usb0"]),
    [call("get", {"id": "usb0"}, 1), {"jsonrpc": "2.0", "method": f"{API}.list"},
     call("list", None, 2)],
    {"jsonrpc": "2.0", "method": f"{API}.get", "params": {"id": "usb0"}},
]


class Load(unittest.TestCase):
    def test_every_answer_is_right_and_memory_stays_flat(self):
        # Connections wait idle between rounds for the slowest client.
        with HostProcess("--timeout", "600", "--head-timeout", "600") as host:
            bodies = [json.dumps(request) for request in MIXED]
            expected = [host.post(body)[0:3:2] for body in bodies]
            self.assertEqual(expected[0][0], 200)
            self.assertEqual(expected[-1], (204, b""))
            memory = []
            failures = []
            barrier = threading.Barrier(CLIENTS + 1)

            def client(number):
                connection = host.connect()
                try:
                    for _ in range(ROUNDS):
                        for i in range(REQUESTS_PER_ROUND):
                            kind = (number + i) % len(bodies)
                            status, _, body = host.post(bodies[kind], connection=connection)
                            if (status, body) != expected[kind]:
                                failures.append((kind, status, body))
                        barrier.wait()
                        barrier.wait()
                except threading.BrokenBarrierError:
                    pass  # another client failed
                except Exception as error:  # noqa: BLE001 - reported below
                    failures.append(repr(error))
                    barrier.abort()
                finally:
                    connection.close()

            threads = [threading.Thread(target=client, args=(n,)) for n in range(CLIENTS)]
            for thread in threads:
                thread.start()
            try:
                for _ in range(ROUNDS):
                    barrier.wait()
                    memory.append(host.memory_kib())
                    barrier.wait()
            except threading.BrokenBarrierError:
                pass  # a client failed: it says why
            for thread in threads:
                thread.join()
            self.assertEqual(failures[:5], [])
            if MEMORY_IS_MEASURABLE:
                self.assertLessEqual(max(memory[1:]) - memory[0], ALLOWED_GROWTH_KIB, memory)
            self.assertEqual(host.stop(), 0)


if __name__ == "__main__":
    unittest.main()
