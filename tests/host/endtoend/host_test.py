"""webapi-host end to end: the USB modem module and the simulator's default modems over HTTP."""

import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import unittest

from hostprocess import API, USBMODEM_MODULE, HostProcess, run_host, whole_file

THROWING_MODULE = os.environ["THROWING_MODULE"]
SILENT_MODULE = os.environ["SILENT_MODULE"]
NOT_A_MODULE = os.environ["NOT_A_MODULE"]
EXAMPLE_STATE = os.environ["EXAMPLE_STATE"]
# Set where the catalogue is staged at the module's fixed path: the file staged there.
STAGED_CATALOGUE = os.environ.get("APN_CATALOGUE_STAGED")

MIB = 1 << 20
TOKEN = "e2e-token-0123456789abcdef"


def request(method, params=None, request_id=None):
    call = {"jsonrpc": "2.0", "method": f"{API}.{method}"}
    if params is not None:
        call["params"] = params
    if request_id is not None:
        call["id"] = request_id
    return call


def standard_error(code, message, request_id=None):
    return {"jsonrpc": "2.0", "id": request_id, "error": {"code": code, "message": message}}


class HostTest(unittest.TestCase):
    def setUp(self):
        self.host = HostProcess(modules=(USBMODEM_MODULE, THROWING_MODULE, SILENT_MODULE))
        self.addCleanup(self.host.__exit__)

    def assert_module_error(self, response, code, data):
        self.assertEqual(response["error"]["code"], code, response)
        self.assertEqual(response["error"]["data"], data, response)
        self.assertIsInstance(response["error"]["message"], str)

    def sim(self, modem):
        return self.host.result("get", {"id": modem, "siminfo": True})


class ModemMethods(HostTest):
    def test_lists_the_default_modems_and_gets_their_data(self):
        modems = self.host.result("list")
        self.assertEqual([modem["id"] for modem in modems], ["usb0", "usb1"])
        self.assertEqual(self.host.result("get", {"id": "usb0"}), modems[0])
        self.assertEqual(self.sim("usb0")["lock_state"], "ready")
        self.assertEqual(self.sim("usb1")["lock_state"], "sim-pin")
        self.assertEqual(self.host.result("get", {"id": "usb0", "siminfo": False}), modems[0])

    def test_unlocks_the_locked_sim_with_its_pin_and_logs_no_pin(self):
        wrong = self.host.rpc("unlocksim", {"id": "usb1", "pin_current": "9999"})
        self.assert_module_error(wrong, 4300, None)
        self.assertEqual(self.host.rpc("unlocksim", {"id": "usb1", "pin_current": "0000"}),
                         {"jsonrpc": "2.0", "id": 1, "result": None})
        self.assertEqual(self.sim("usb1")["lock_state"], "ready")
        log = self.host.log()
        self.assertIn("usbmodemhandler.cpp:", log)
        self.assertNotIn("9999", log)
        self.assertNotIn("0000", log)

    def test_changes_the_pin_and_switches_protection_off_with_the_new_one(self):
        self.assertIsNone(self.host.result("modifypin", {
            "id": "usb0", "pin_current": "1234", "pin_protected": True,
            "pin_new": "4321", "pin_confirm": "4321"}))
        old = self.host.rpc("modifypin",
                            {"id": "usb0", "pin_current": "1234", "pin_protected": False})
        self.assert_module_error(old, 4300, None)
        self.assertIsNone(self.host.result(
            "modifypin", {"id": "usb0", "pin_current": "4321", "pin_protected": False}))
        self.assertFalse(self.sim("usb0")["pin_protected"])

    def test_unblocks_with_the_puk(self):
        self.assertIsNone(self.host.result("unlockpuk", {
            "id": "usb1", "puk": "87654321", "pin_new": "2468", "pin_confirm": "2468"}))
        self.assertEqual(self.sim("usb1")["lock_state"], "ready")
        self.assertNotIn("87654321", self.host.log())

    def test_connects_and_disconnects(self):
        self.assertIsNone(self.host.result("connect", {"id": "usb0"}))
        self.assertEqual(self.host.result("get", {"id": "usb0"})["state"], "connected")
        self.assertIsNone(self.host.result("disconnect", {"id": "usb0"}))
        self.assert_module_error(self.host.rpc("disconnect", {"id": "usb0"}), 4300, None)
        self.assert_module_error(self.host.rpc("connect", {"id": "usb1"}), 4300, None)

    def test_sets_the_profile(self):
        self.assertIsNone(self.host.result(
            "set", {"id": "usb0", "profile": json.dumps({"apn": "web.example", "mtu": 1400})}))
        profile = self.host.result("get", {"id": "usb0"})["profile"]
        self.assertEqual((profile["apn"], profile["mtu"]), ("web.example", 1400))
        refused = self.host.rpc("set", {"id": "usb0", "profile": json.dumps({"mtu": 1})})
        self.assert_module_error(refused, 4300, None)

    def test_missing_parameters_answer_4302_with_the_first_missing_name(self):
        cases = [
            ("get", {}, "id"),
            ("unlocksim", {"id": "usb1"}, "pin_current"),
            ("modifypin", {"id": "usb0", "pin_current": "1234"}, "pin_protected"),
            ("unlockpuk", {"id": "usb1", "puk": "87654321", "pin_new": "1"}, "pin_confirm"),
            ("set", {"id": "usb0"}, "profile"),
            ("connect", {}, "id"),
            ("disconnect", None, "id"),
            ("set", {"id": "usb0", "profile": {"apn": "web.example"}}, "profile"),
        ]
        for method, params, missing in cases:
            with self.subTest(method=method, params=params):
                answer = self.host.rpc(method, params)
                self.assert_module_error(answer, 4302, missing)
                # A parameter that is there but of the wrong kind is named the same way.
                self.assertEqual(answer["error"]["message"], "Missing or unusable parameter")

    def test_unknown_modem_answers_4300_with_the_result_as_left(self):
        self.assert_module_error(self.host.rpc("get", {"id": "usb7"}), 4300, None)

    @unittest.skipUnless(STAGED_CATALOGUE, "no private mount namespace for the catalogue")
    def test_getapn_answers_the_catalogue_at_the_fixed_path(self):
        with open(STAGED_CATALOGUE) as catalogue:
            self.assertEqual(self.host.result("getapn"), json.load(catalogue))

    def test_says_once_at_start_when_the_catalogue_is_missing_and_which_package_has_it(self):
        self.host.rpc("getapn")
        self.host.rpc("getapn")
        notice = ("TALU.Core.Network.USBModem reads /usr/share/usbmodem/wcdma_list.json, which "
                  "cannot be read: \"getapn\" answers an error until it is installed (package "
                  "usbmodem-apn-catalogue)")
        missing = not os.access("/usr/share/usbmodem/wcdma_list.json", os.R_OK)
        self.assertEqual(self.host.log().count(notice), 1 if missing else 0, self.host.log())

    def test_lists_the_methods_with_their_numbers(self):
        status, headers, body = self.host.request("GET", "/api")
        self.assertEqual((status, headers["Content-Type"]), (200, "application/json"))
        usbmodem = [api for api in json.loads(body) if api["api"] == API]
        self.assertEqual(usbmodem[0]["methods"], [
            {"method": name, "number": 2 if name == "get" else 1}
            for name in ["list", "get", "set", "unlocksim", "modifypin", "unlockpuk", "connect",
                         "disconnect", "getapn"]])


class RequestLines(HostTest):
    """GET /log: the log lines that each request's module call wrote, under the request."""

    def lines(self, after=0, host=None, headers=None):
        status, _, body = (host or self.host).request("GET", f"/log?after={after}",
                                                      headers=headers)
        self.assertEqual(status, 200, body)
        return json.loads(body)

    def texts_of(self, answer, method, request_id):
        return [re.sub(r"^usbmodemhandler\.cpp:[0-9]+ ", "", line["text"])
                for line in answer["lines"]
                if line["method"] == f"{API}.{method}" and line.get("id") == request_id]

    def test_every_method_given_secrets_keeps_its_lines_and_never_a_secret(self):
        secrets = ["91827364", "56473829", "38291047", "73916402", "73916403", "46372819",
                   "28374650", "pw-Zq8sXkVt"]
        pin, wrong_pin, new_pin, new_a, new_b, puk, puk_pin, password = secrets
        every = {"pin": pin, "password": password}
        calls = [
            ("list", every, []),
            ("get", {"id": "usb9", "siminfo": True, **every},
             ["usbmodem simulator: no modem of that id",
              "Failed to read sim info from interface [usb9]",
              "Failed to get usbmodem info for [usb9]"]),
            ("set", {"id": "usb9", "profile": json.dumps({"password": password}), **every},
             ["usbmodem simulator: no modem of that id",
              "Failed to read profile from interface [usb9]"]),
            ("unlocksim", {"id": "usb1", "pin_current": wrong_pin},
             ["usbmodem simulator: wrong PIN", "Failed to unlock sim for [usb1]"]),
            ("modifypin", {"id": "usb0", "pin_current": wrong_pin, "pin_protected": True,
                           "pin_new": new_pin, "pin_confirm": new_pin},
             ["usbmodem simulator: wrong PIN", "Failed to change pin setting for [usb0]"]),
            ("modifypin", {"id": "usb0", "pin_current": pin, "pin_protected": True,
                           "pin_new": new_a, "pin_confirm": new_b},
             ["new pin and confirm pin aren't same"]),
            ("unlockpuk", {"id": "usb0", "puk": puk, "pin_new": puk_pin, "pin_confirm": puk_pin},
             ["usbmodem simulator: wrong PUK", "Failed to unlock pin with puk for [usb0]"]),
            ("connect", {"id": "usb9", **every},
             ["usbmodem simulator: no modem of that id", "Failed to set connection for [usb9]"]),
            ("disconnect", {"id": "usb0", **every},
             ["usbmodem simulator: the modem is not connected",
              "Failed to disconnect for [usb0]"]),
            ("getapn", every, None),
        ]
        for request_id, (method, params, _) in enumerate(calls, start=1):
            self.host.rpc(method, params, request_id=request_id)
        answer = self.lines()
        for request_id, (method, _, expected) in enumerate(calls, start=1):
            if expected is not None:
                with self.subTest(method=method, id=request_id):
                    self.assertEqual(self.texts_of(answer, method, request_id), expected)
        self.assertEqual(answer["last"], answer["lines"][-1]["seq"])
        shown = json.dumps(answer) + self.host.log()
        for secret in secrets:
            self.assertNotIn(secret, shown)

    def test_names_batch_entries_and_notifications_and_serves_only_newer_lines(self):
        first = self.lines()["last"]
        self.host.post([request("connect", {"id": "usb8"}, request_id="a"),
                        request("connect", {"id": "usb9"})])
        answer = self.lines(after=first)
        kept = [(line.get("id"), line.get("entry")) for line in answer["lines"]
                if "Failed to set connection" in line["text"]]
        self.assertEqual(kept, [("a", 0), (None, 1)])
        self.assertEqual(self.lines(after=answer["last"])["lines"], [])

    def test_a_line_shows_as_on_stderr_escaped_once_and_whole(self):
        cases = [("escape character and backslash", "a\u001bb\\c", r"[a\x1bb\\c]"),
                 ("250 bytes", "u" * 250, "[" + "u" * 250 + "]")]
        for request_id, (name, modem, shown) in enumerate(cases, start=1):
            with self.subTest(name):
                self.host.rpc("connect", {"id": modem}, request_id=request_id)
                [text] = [text for text in self.texts_of(self.lines(), "connect", request_id)
                          if text.startswith("Failed")]
                self.assertEqual(text, f"Failed to set connection for {shown}")
                self.assertIn(text, self.host.log())

    def test_a_client_text_in_a_line_is_escaped(self):
        self.host.rpc("connect", {"id": "usb\u001b[2J\n"}, request_id="x\ny")
        [line] = [line for line in self.lines()["lines"] if "Failed" in line["text"]]
        self.assertEqual(line["id"], "x\\ny")
        self.assertNotIn("\u001b", line["text"])
        self.assertNotIn("\n", line["text"])


class FailingList(unittest.TestCase):
    def test_list_that_fails_part_way_answers_4300_with_the_modems_before(self):
        with open(EXAMPLE_STATE) as example:
            state = json.load(example)
        state["modems"][1]["faults"] = ["modem_data_garbled"]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "modems.json")
            with open(path, "w") as file:
                json.dump(state, file)
            with HostProcess(sim_state=path) as host:
                response = host.rpc("list")
        self.assertEqual(response["error"]["code"], 4300)
        self.assertEqual([modem["id"] for modem in response["error"]["data"]], ["usb0"])


class Protocol(HostTest):
    def test_batches_answer_in_order_without_the_notifications(self):
        status, _, body = self.host.post([
            request("get", {"id": "usb0", "siminfo": True}, "a"),
            request("connect", {"id": "usb0"}),
            request("nothing", request_id=7),
            request("get", {}, "b"),
        ])
        self.assertEqual(status, 200)
        answers = json.loads(body)
        self.assertEqual([answer["id"] for answer in answers], ["a", 7, "b"])
        self.assertEqual(answers[0]["result"]["lock_state"], "ready")
        self.assertEqual(answers[1], standard_error(-32601, "Method not found", 7))
        self.assertEqual(answers[2]["error"]["data"], "id")
        self.assertEqual(self.host.result("get", {"id": "usb0"})["state"], "connected")

    def test_a_notification_runs_and_gets_no_content(self):
        status, _, body = self.host.post(request("unlocksim", {"id": "usb1", "pin_current": "0000"}))
        self.assertEqual((status, body), (204, b""))
        self.assertEqual(self.sim("usb1")["lock_state"], "ready")

    def test_standard_errors(self):
        cases = [
            ("not json", b'{"jsonrpc": "2.0",', standard_error(-32700, "Parse error")),
            ("too deep", b"[" * 100000 + b"]" * 100000, standard_error(-32700, "Parse error")),
            ("not a request", b"42", standard_error(-32600, "Invalid Request")),
            ("empty batch", b"[]", standard_error(-32600, "Invalid Request")),
            ("no version", json.dumps({"method": f"{API}.list", "id": 1}).encode(),
             standard_error(-32600, "Invalid Request", 1)),
            ("unknown method", json.dumps(request("reboot", request_id=2)).encode(),
             standard_error(-32601, "Method not found", 2)),
            ("params array", json.dumps(request("get", ["usb0"], 3)).encode(),
             standard_error(-32602, "Invalid params", 3)),
            ("params text", json.dumps(request("get", "usb0", 4)).encode(),
             standard_error(-32602, "Invalid params", 4)),
            ("throwing module", json.dumps(
                {"jsonrpc": "2.0", "method": "Test.Throwing.fail", "id": 5}).encode(),
             standard_error(-32603, "Internal error", 5)),
            ("silent module", json.dumps(
                {"jsonrpc": "2.0", "method": "Test.Silent.forget", "id": 6}).encode(),
             standard_error(-32603, "Internal error", 6)),
        ]
        for name, body, expected in cases:
            with self.subTest(name):
                status, _, answer = self.host.post(body)
                self.assertEqual(status, 200)
                self.assertEqual(json.loads(answer), expected)
        self.assertEqual([modem["id"] for modem in self.host.result("list")], ["usb0", "usb1"])
        self.assertIn("Test.Throwing.fail threw: test module fault", self.host.log())
        self.assertIn("Test.Silent.forget set no answer", self.host.log())

    def test_a_body_over_one_mib_answers_413_and_one_of_one_mib_is_served(self):
        call = json.dumps(request("list", request_id=1)).encode()
        status, _, body = self.host.post(call + b" " * (MIB - len(call)))
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body)["id"], 1)
        with socket.create_connection((self.host.host, self.host.port), timeout=60) as client:
            client.sendall(b"POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           b"Content-Type: application/json\r\n"
                           b"Content-Length: %d\r\n\r\n" % (MIB + 1) + call)
            self.assertTrue(client.recv(4096).startswith(b"HTTP/1.1 413 "))

    def test_a_chunked_body_that_grows_over_one_mib_answers_413(self):
        chunk = b" " * 65536
        body = b"".join(b"%x\r\n%s\r\n" % (len(chunk), chunk) for _ in range(17)) + b"0\r\n\r\n"
        with socket.create_connection((self.host.host, self.host.port), timeout=60) as client:
            client.sendall(b"POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           b"Content-Type: application/json\r\n"
                           b"Transfer-Encoding: chunked\r\n\r\n" + body)
            self.assertTrue(client.recv(4096).startswith(b"HTTP/1.1 413 "))

    def test_a_batch_of_too_many_requests_is_refused_whole(self):
        batch = [request("connect", {"id": "usb0"}, 0)]
        batch += [request("getapn", request_id=n) for n in range(1, 1000)]
        status, _, body = self.host.post(batch)
        self.assertEqual((status, json.loads(body)), (200, standard_error(-32600, "Invalid Request")))
        self.assertEqual(self.host.result("get", {"id": "usb0"})["state"], "registered")

    @unittest.skipUnless(STAGED_CATALOGUE, "no private mount namespace for the catalogue")
    def test_a_batch_whose_answer_grows_too_large_is_cut_off(self):
        before = self.host.memory_kib()
        # Notifications count as if answered: they stop where requests do. Where the machine is
        # slow (under emulation) the batch's processor time may stop it first.
        cut_offs = [standard_error(-32000, "Answer too large"),
                    standard_error(-32001, "Batch over its time")]
        for ids in [range(100), [None] * 100, range(100)]:
            status, _, body = self.host.post([request("getapn", request_id=n) for n in ids])
            self.assertEqual(status, 200)
            self.assertIn(json.loads(body), cut_offs)
        if os.environ.get("HOST_MEMORY_IS_MEASURABLE", "1") == "1":
            self.assertLess(self.host.memory_kib() - before, 64 * 1024)
        self.assertIn("providers", self.host.result("getapn"))

    def test_an_id_that_is_not_utf8_comes_back_as_utf8(self):
        call = b'{"jsonrpc": "2.0", "method": "%s.list", "id": "n\xff\xc3"}' % API.encode()
        status, _, body = self.host.post(call)
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body.decode("utf-8"))["id"], "n\ufffd\ufffd")

    def test_refuses_what_a_web_page_could_send(self):
        call = json.dumps(request("list", request_id=1))
        status, _, _ = self.host.request("POST", "/rpc", call, {"Content-Type": "text/plain"})
        self.assertEqual(status, 415)
        status, _, _ = self.host.post(call, {"Host": "attacker.example:8080"})
        self.assertEqual(status, 403)
        status, headers, _ = self.host.request("GET", "/rpc")
        self.assertEqual((status, headers.get("Allow")), (405, "POST"))
        self.assertEqual(self.host.request("GET", "/elsewhere")[0], 404)

    def test_serves_large_headers_and_refuses_huge_ones(self):
        self.assertEqual(self.host.request("GET", "/api", headers={"X-Large": "a" * 8192})[0], 200)
        self.assertEqual(self.host.request("GET", "/api", headers={"X-Huge": "a" * 65536})[0], 431)

    def test_serves_many_requests_over_one_kept_alive_connection(self):
        self.host.result("list")
        first = self.host.connection.sock
        for _ in range(20):
            self.host.result("get", {"id": "usb0"})
        self.assertIs(self.host.connection.sock, first)


class Access(unittest.TestCase):
    def token_file(self, folder):
        path = os.path.join(folder, "token")
        with open(path, "w") as file:
            file.write(TOKEN + "\n")
        os.chmod(path, 0o644)
        return path

    def test_with_a_token_file_every_request_needs_the_token(self):
        with tempfile.TemporaryDirectory() as folder, \
                HostProcess("--token-file", self.token_file(folder)) as host:
            call = request("list", request_id=1)
            missing = (401, "Bearer", b"an access token is needed: Authorization: Bearer TOKEN\n")
            refused = (401, 'Bearer error="invalid_token"',
                       b"the access token was refused: it is not this host's token\n")
            for headers, expected in [({}, missing), ({"Authorization": "Bearer wrong"}, refused),
                                      ({"Authorization": "Bearer " + TOKEN[:-1]}, refused),
                                      ({"Authorization": "Basic " + TOKEN}, refused)]:
                with self.subTest(headers=headers):
                    status, answer_headers, body = host.post(call, headers)
                    self.assertEqual((status, answer_headers.get("WWW-Authenticate"), body),
                                     expected)
            self.assertEqual(host.request("GET", "/api")[0], 401)
            status, _, body = host.post(call, {"Authorization": "Bearer " + TOKEN})
            self.assertEqual(status, 200)
            self.assertEqual(len(json.loads(body)["result"]), 2)
            self.assertIn("other users can read the token file", host.log())
            self.assertNotIn(TOKEN, host.log())

    def test_refuses_a_token_file_that_is_not_a_regular_file(self):
        with tempfile.TemporaryDirectory() as folder:
            fifo = os.path.join(folder, "fifo")
            os.mkfifo(fifo)
            for path in [folder, fifo]:
                with self.subTest(path=path):
                    ran = run_host("--module", USBMODEM_MODULE, "--token-file", path)
                    self.assertEqual(ran.returncode, 1)
                    self.assertIn("is not a regular file", ran.stderr)

    def test_refuses_to_listen_beyond_loopback_without_a_token(self):
        for address in ["0.0.0.0:0", "[::]:0"]:
            with self.subTest(address=address):
                ran = run_host("--module", USBMODEM_MODULE, "--listen", address)
                self.assertNotEqual(ran.returncode, 0)
                self.assertEqual(ran.stdout, "")
                self.assertIn("without --token-file", ran.stderr)

    def test_refuses_to_start_with_a_module_it_cannot_serve(self):
        cases = [
            (["--module", "/nonexistent/libwebapi-None.so"], "cannot load module"),
            (["--module", NOT_A_MODULE], "has no GetAPITable"),
            (["--module", USBMODEM_MODULE, "--module", USBMODEM_MODULE], "is served twice"),
        ]
        for arguments, message in cases:
            with self.subTest(message):
                ran = run_host(*arguments, "--listen", "127.0.0.1:0")
                self.assertEqual(ran.returncode, 1)
                self.assertEqual(ran.stdout, "")
                self.assertIn(message, ran.stderr)


class CommandLine(unittest.TestCase):
    def test_a_wrong_command_line_exits_2_with_the_reason_and_the_usage(self):
        cases = [
            (["--no-such-option"], "unknown option --no-such-option"),
            (["--threads", "0"], "--threads wants a number"),
            (["--listen", "8080"], "is not HOST:PORT"),
            (["--listen", "127.0.0.1:99999"], "no port number"),
            (["--modems", "foo"], "--modems wants"),
            (["--call", "x", "--params", "{"], "--params is not a JSON text"),
        ]
        for arguments, reason in cases:
            with self.subTest(arguments=arguments):
                ran = run_host("--module", USBMODEM_MODULE, *arguments)
                self.assertEqual(ran.returncode, 2, ran.stderr)
                self.assertEqual(ran.stdout, "")
                self.assertIn(reason, ran.stderr)
                self.assertIn("usage: webapi-host", ran.stderr)

    def test_version_prints_the_package_and_its_version(self):
        ran = run_host("--version")
        self.assertEqual(ran.returncode, 0, ran.stderr)
        self.assertRegex(ran.stdout, r"^webapi-host \(usbmodem-webapi\) [0-9]+\.[0-9]+\.[0-9]+\n$")


class Console(unittest.TestCase):
    def test_serves_regular_files_of_the_folder_and_nothing_else(self):
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as outside:
            with open(os.path.join(folder, "index.html"), "w") as file:
                file.write("<p>console</p>")
            with open(os.path.join(outside, "secret.js"), "w") as file:
                file.write("secret")
            os.mkdir(os.path.join(folder, "x.js"))
            os.symlink(os.path.join(outside, "secret.js"), os.path.join(folder, "out.js"))
            os.mkfifo(os.path.join(folder, "pipe.js"))
            with HostProcess("--console", folder) as host:
                for path in ["/x.js", "/out.js", "/pipe.js"]:
                    with self.subTest(path=path):
                        self.assertEqual(host.request("GET", path)[0], 404)
                self.assertEqual(host.request("GET", "/")[2], b"<p>console</p>")


class ChildLog(unittest.TestCase):
    def test_a_line_written_while_the_log_is_read_is_kept_after_the_others(self):
        with tempfile.TemporaryFile() as log:
            child = subprocess.Popen(["sh", "-c", "echo first >&2; read _; echo second >&2"],
                                     stdin=subprocess.PIPE, stderr=log)
            while b"first" not in whole_file(log):
                pass
            # The child writes its next line where the offset the two share is: a read that
            # moved it (back to the start, to read it all) would have that line written over.
            os.lseek(log.fileno(), 2, os.SEEK_SET)
            self.assertEqual(whole_file(log), b"first\n")
            self.assertEqual(os.lseek(log.fileno(), 0, os.SEEK_CUR), 2)
            os.lseek(log.fileno(), 0, os.SEEK_END)
            child.communicate(b"\n", timeout=30)
            self.assertEqual(whole_file(log), b"first\nsecond\n")


class Lifecycle(unittest.TestCase):
    def test_drops_a_client_that_stalls(self):
        with HostProcess("--timeout", "1") as host, \
                socket.create_connection((host.host, host.port), timeout=60) as client:
            client.sendall(b"POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            self.assertEqual(client.recv(4096), b"")
            self.assertEqual(len(host.result("list")), 2)

    def test_stops_cleanly_on_sigint_and_sigterm(self):
        for stop in [signal.SIGINT, signal.SIGTERM]:
            with self.subTest(stop=stop), HostProcess() as host:
                host.result("list")
                host.process.send_signal(stop)
                self.assertEqual(host.process.wait(timeout=30), 0)

    def test_call_answers_one_request_without_http(self):
        ran = run_host("--module", USBMODEM_MODULE, "--call", f"{API}.get",
                       "--params", '{"id": "usb1", "siminfo": true}')
        self.assertEqual(ran.returncode, 0, ran.stderr)
        self.assertEqual(json.loads(ran.stdout)["result"]["lock_state"], "sim-pin")
        ran = run_host("--module", USBMODEM_MODULE, "--call", f"{API}.get")
        self.assertEqual(ran.returncode, 1)
        self.assertEqual(json.loads(ran.stdout)["error"]["data"], "id")

    def test_a_failed_call_prints_its_own_log_lines_on_stderr_once(self):
        failed = "usbmodemhandler.cpp:"
        cases = [
            # (arguments, exit status, lines on stderr that hold the module's line)
            (["connect", '{"id": "usb7"}'], 1, ["Failed to set connection for [usb7]"]),
            (["connect", '{"id": "usb7"}', "--log-stderr"], 1,
             ["Failed to set connection for [usb7]"]),
            (["get", '{"id": "usb0"}'], 0, []),
        ]
        for (method, params, *more), status, expected in cases:
            with self.subTest(method=method, params=params, more=more):
                ran = run_host("--module", USBMODEM_MODULE, "--call", f"{API}.{method}",
                               "--params", params, *more)
                self.assertEqual(ran.returncode, status, ran.stderr)
                module_lines = [line for line in ran.stderr.splitlines() if failed in line]
                self.assertEqual(len(module_lines), len(expected), ran.stderr)
                for line, text in zip(module_lines, expected):
                    self.assertTrue(line.endswith(text), line)


if __name__ == "__main__":
    unittest.main()
