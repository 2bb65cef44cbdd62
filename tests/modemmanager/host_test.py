"""webapi-host over HTTP with --modem-service: the module served by the library on ModemManager,
the real daemon on a private bus (modemmanager/demo/with-modemmanager) with a fake AT modem."""

import json
import os
import subprocess
import sys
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


class ModemManagerThroughHostTest(unittest.TestCase):
    def setUp(self):
        self.port = f"abstract:talu-mmhost-{os.getpid()}"
        self.modem = subprocess.Popen([FAKE_MODEM, self.port, "--imei", "490154203237567",
                                       "--locked"], stdout=subprocess.PIPE)
        self.assertEqual(self.modem.stdout.readline(), b"listening\n")
        self.host = HostProcess("--modem-service", MODEM_SERVICE)

    def tearDown(self):
        self.host.stop()
        self.modem.terminate()
        self.modem.wait(timeout=30)

    def listed(self):
        response = self.host.rpc("list")
        return response.get("result", [])

    def test_lists_the_modem_and_unlocks_its_sim(self):
        register(self.port)
        self.assertTrue(eventually(lambda: any(m.get("imei") == "490154203237567"
                                               for m in self.listed())), self.listed())
        modem = next(m for m in self.listed() if m["imei"] == "490154203237567")
        self.assertEqual(modem["state"], "locked")
        wrong = self.host.rpc("unlocksim", {"id": modem["id"], "pin_current": "0000"})
        self.assertEqual(wrong["error"]["code"], 4300, wrong)
        right = self.host.rpc("unlocksim", {"id": modem["id"], "pin_current": "1234"})
        self.assertIn("result", right)
        self.assertTrue(eventually(lambda: self.host.rpc(
            "get", {"id": modem["id"], "siminfo": True})["result"]["lock_state"] == "ready"))


class WithoutModemManagerTest(unittest.TestCase):
    """Run on a private bus where no ModemManager is: every modem call fails, the host serves."""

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
            self.assertEqual(get[0], "usbmodem on ModemManager: no modem engine: ModemManager "
                                     "is not running on the system bus")
            self.assertIn("Failed to read usbmodem data from interface [a]", get[1])
        finally:
            self.assertEqual(host.stop(), 0)


if __name__ == "__main__":
    unittest.main()
