"""webapi-host over HTTP with --modem-service: the module served by the library on ModemManager,
the real daemon on a private bus (modemmanager/demo/with-modemmanager) with a fake AT modem."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.environ["HOST_TESTS"])
from hostprocess import HostProcess  # noqa: E402

FAKE_MODEM = os.environ["FAKE_AT_MODEM"]
MODEM_SERVICE = os.environ["MODEM_SERVICE"]


def register(port):
    """Hands the fake modem's port to ModemManager's test interface."""
    subprocess.run(["dbus-send", "--bus=" + os.environ["DBUS_SYSTEM_BUS_ADDRESS"], "--print-reply",
                    "--dest=org.freedesktop.ModemManager1", "/org/freedesktop/ModemManager1",
                    "org.freedesktop.ModemManager1.Test.SetProfile",
                    "string:" + port.split(":", 1)[1], "string:generic", "array:string:" + port],
                   check=True, capture_output=True, timeout=30)


def eventually(condition, seconds=30):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def bearers(imei):
    """The object paths of the bearers ModemManager keeps for the modem of `imei`."""
    def mmcli(*arguments):
        return json.loads(subprocess.run(["mmcli", "-J", *arguments], check=True,
                                         capture_output=True, text=True, timeout=30).stdout)
    for path in mmcli("-L")["modem-list"]:
        generic = mmcli("-m", path)["modem"]["generic"]
        if generic["equipment-identifier"] == imei:
            return generic["bearers"]
    raise AssertionError(f"no modem of IMEI {imei}")


IMEIS = {"test_lists_the_modem_and_unlocks_its_sim": "490154203237567",
         "test_a_connect_without_its_data_path_leaves_no_bearer": "490154203237633",
         "test_connects_the_unlocked_modem": "490154203237609",
         "test_modemmanager_stopped_and_back_keeps_the_ids": "490154203237617",
         "test_a_modemmanager_that_never_answers_costs_a_new_host_one_bound": "490154203237625"}


def fake_modem(port, imei, *options):
    modem = subprocess.Popen([FAKE_MODEM, port, "--imei", imei, *options], stdout=subprocess.PIPE)
    assert modem.stdout.readline() == b"listening\n"
    return modem


class ModemManagerThroughHostTest(unittest.TestCase):
    plugged = 0

    def setUp(self):
        self.modems = []
        # ModemManager in its test mode keeps a modem whose socket closed: one IMEI per test.
        self.imei = IMEIS[self._testMethodName]
        self.port = self.plug(self.imei, "--locked")
        self.profiles = tempfile.TemporaryDirectory()
        os.environ["USBMODEM_MM_PROFILES"] = os.path.join(self.profiles.name, "profiles.json")
        self.host = HostProcess("--modem-service", MODEM_SERVICE)

    def tearDown(self):
        self.host.stop()
        self.profiles.cleanup()
        for modem in self.modems:
            modem.terminate()
            modem.wait(timeout=30)
            modem.stdout.close()

    def plug(self, imei, *options):
        """A fake modem on a port of its own, as a modem plugged in again comes on another."""
        ModemManagerThroughHostTest.plugged += 1
        port = f"abstract:talu-mmhost-{os.getpid()}-{ModemManagerThroughHostTest.plugged}"
        self.modems.append(fake_modem(port, imei, *options))
        return port

    def listed(self):
        response = self.host.rpc("list")
        return response.get("result", [])

    def wait_for(self, imei):
        self.assertTrue(eventually(lambda: any(m.get("imei") == imei for m in self.listed())),
                        self.listed())
        return next(m for m in self.listed() if m["imei"] == imei)

    def test_lists_the_modem_and_unlocks_its_sim(self):
        register(self.port)
        modem = self.wait_for(self.imei)
        self.assertEqual(modem["state"], "locked")
        wrong = self.host.rpc("unlocksim", {"id": modem["id"], "pin_current": "0000"})
        self.assertEqual(wrong["error"]["code"], 4300, wrong)
        self.assertIn("org.freedesktop.ModemManager1.Error.MobileEquipment.IncorrectPassword",
                      self.host.log())
        self.assertNotIn("0000", self.host.log())
        right = self.host.rpc("unlocksim", {"id": modem["id"], "pin_current": "1234"})
        self.assertIn("result", right)
        sim = self.host.rpc("get", {"id": modem["id"], "siminfo": True})["result"]
        self.assertEqual(sim["lock_state"], "ready")
        # Nor does ModemManager's own log hold either PIN.
        with open(os.environ["MM_TEST_LOG"]) as f:
            daemon = f.read()
        for pin in ("0000", "1234"):
            self.assertFalse(f'"{pin}"' in daemon, f"ModemManager's log quotes {pin}")

    def test_connects_the_unlocked_modem(self):
        register(self.port)
        modem = self.wait_for(self.imei)
        self.assertIn("result", self.host.rpc("unlocksim", {"id": modem["id"],
                                                            "pin_current": "1234"}))
        # Enabled by the unlock, it registers at once, as the simulator's modems do.
        self.assertEqual(self.host.rpc("get", {"id": modem["id"]})["result"]["state"], "registered")
        # Without an APN ModemManager refuses, and the log says why.
        self.assertEqual(self.host.rpc("connect", {"id": modem["id"]})["error"]["code"], 4300)
        self.assertIn("requires APN", self.host.log())
        self.assertIn("result", self.host.rpc("set", {"id": modem["id"],
                                                      "profile": '{"apn": "internet"}'}))
        self.assertIn("result", self.host.rpc("connect", {"id": modem["id"]}))
        self.assertEqual(self.host.rpc("get", {"id": modem["id"]})["result"]["state"], "connected")

    def test_a_connect_without_its_data_path_leaves_no_bearer(self):
        # The harness's fake modems would connect their bearers alone.
        commands = os.path.join(self.profiles.name, "commands")
        self.port = self.plug("490154203237641", "--log", commands)
        register(self.port)
        modem = self.wait_for("490154203237641")
        self.assertIn("result", self.host.rpc("set", {"id": modem["id"],
                                                      "profile": '{"apn": "internet"}'}))
        # Without the right to configure the network no bearer is made: the modem never dials.
        # With it, the fake modem's PPP bearer connects, and its data path cannot come up here.
        cases = [(("setpriv", "--inh-caps=-all", "--bounding-set=-net_admin", "--"),
                  "neither as root nor with CAP_NET_ADMIN", False),
                 ((), "the data path did not come up", True)]
        for launcher, reason, dialled in cases:
            with self.subTest(launcher=launcher):
                self.host.stop()
                saved = os.environ["USBMODEM_MM_DATA_PATH"]
                os.environ["USBMODEM_MM_DATA_PATH"] = "on"
                try:
                    self.host = HostProcess("--modem-service", MODEM_SERVICE, launcher=launcher)
                finally:
                    os.environ["USBMODEM_MM_DATA_PATH"] = saved
                answer = self.host.rpc("connect", {"id": modem["id"]})
                self.assertEqual(answer["error"]["code"], 4300, answer)
                self.assertIn(reason, self.host.log())
                with open(commands) as f:
                    self.assertEqual("ATD" in f.read(), dialled)
                self.assertEqual(bearers("490154203237641"), [])
                state = self.host.rpc("get", {"id": modem["id"]})["result"]["state"]
                self.assertNotEqual(state, "connected")

    def test_modemmanager_stopped_and_back_keeps_the_ids(self):
        register(self.port)
        before = self.wait_for(self.imei)
        pid_file = os.environ["MM_TEST_PID_FILE"]
        with open(pid_file) as f:
            daemon = f.read()
        os.kill(int(daemon), signal.SIGTERM)
        # The harness starts it again: until then every call answers at once.
        def restarted():
            started = time.monotonic()
            answer = self.host.rpc("list")
            self.assertLess(time.monotonic() - started, 1, answer)
            with open(pid_file) as f:
                return f.read() != daemon and "result" in answer
        self.assertTrue(eventually(restarted))
        register(self.plug(self.imei, "--locked"))
        self.assertEqual(self.wait_for(self.imei)["id"], before["id"])

    def test_a_modemmanager_that_never_answers_costs_a_new_host_one_bound(self):
        with open(os.environ["MM_TEST_PID_FILE"]) as f:
            daemon = int(f.read())
        # It owns its name on the bus, and answers nothing: the host has not asked it yet.
        os.kill(daemon, signal.SIGSTOP)
        try:
            calls = [("list", None, 15), ("list", None, 1), ("get", {"id": "a"}, 1),
                     ("get", {"id": "a", "siminfo": True}, 1),
                     ("unlocksim", {"id": "a", "pin_current": "1234"}, 1), ("list", None, 1)]
            times = []
            for method, params, _ in calls:
                started = time.monotonic()
                self.assertEqual(self.host.rpc(method, params)["error"]["code"], 4300)
                times.append(round(time.monotonic() - started, 1))
            print(f"times of a new host's calls: {times}", file=sys.stderr)
            for (method, _, bound), took in zip(calls, times):
                self.assertLess(took, bound, f"{method} of {times}")
            # The first call's line is its own bound's or the opening's, whichever of the two
            # equal bounds ends first; the next ones are the opening's. Each names ModemManager.
            prefix = "taluusbmodem: GetUSBModemList: "
            reasons = [line.split(prefix, 1)[1] for line in self.host.log().splitlines()
                       if prefix in line]
            self.assertTrue(reasons, self.host.log())
            for reason in reasons:
                self.assertIn("ModemManager", reason, reasons)
            self.assertTrue(any(reason.startswith("ModemManager did not answer within 10000 ms")
                                for reason in reasons), reasons)
        finally:
            os.kill(daemon, signal.SIGCONT)
        self.assertTrue(eventually(lambda: "result" in self.host.rpc("list")), self.host.log())


class WithoutModemManagerTest(unittest.TestCase):
    """Run on a private bus where no ModemManager is: every modem call fails, the host serves."""

    def test_a_bus_that_never_answers_costs_a_call_its_bound_once(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--print-address=1"], stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        bus.send_signal(signal.SIGSTOP)
        saved = os.environ["DBUS_SYSTEM_BUS_ADDRESS"]
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = address
        try:
            host = HostProcess("--modem-service", MODEM_SERVICE)
        finally:
            os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = saved
        try:
            # The first waits for the bus at most its bound (10 s), the next ones not at all.
            for bound in (15, 2, 2):
                started = time.monotonic()
                self.assertEqual(host.rpc("list")["error"]["code"], 4300)
                self.assertLess(time.monotonic() - started, bound)
            self.assertIn("taluusbmodem: GetUSBModemList: the system bus did not answer",
                          host.log())
        finally:
            self.assertEqual(host.stop(), 0)
            bus.send_signal(signal.SIGCONT)
            bus.terminate()
            bus.wait(timeout=30)

    def test_answers_4300_and_keeps_serving(self):
        host = HostProcess("--modem-service", MODEM_SERVICE)
        try:
            for _ in range(2):
                self.assertEqual(host.rpc("list")["error"]["code"], 4300)
            self.assertEqual(host.rpc("get", {"id": "a"})["error"]["code"], 4300)
            self.assertIn("Failed to get usbmodem list", host.log())
            status, _, _ = host.request("GET", "/api")
            self.assertEqual(status, 200)
            # The request's own lines say why: the library's first, then the module's.
            status, _, body = host.request("GET", "/log")
            get = [line["text"] for line in json.loads(body)["lines"]
                   if line["method"].endswith(".get")]
            self.assertEqual(get[0], "taluusbmodem: GetUSBModem [a]: ModemManager is not running")
            self.assertIn("Failed to read usbmodem data from interface [a]", get[1])
        finally:
            self.assertEqual(host.stop(), 0)


if __name__ == "__main__":
    unittest.main()
