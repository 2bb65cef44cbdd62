"""scripts/run, the main command, serving a build folder as it is: the state file it is given and
its stop by SIGTERM."""

import http.client
import json
import os
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import unittest

from hostprocess import API

RUN = os.environ["RUN_SCRIPT"]
BUILD = os.environ["RUN_BUILD"]
EXAMPLE_STATE = os.environ["EXAMPLE_STATE"]


class RunScript:
    """scripts/run in a session of its own, as a terminal would start it: its process group is
    the one that Ctrl-C reaches."""

    def __init__(self, *arguments, sim_state=None):
        env = dict(os.environ, USBMODEM_RUN_BUILD=BUILD)
        env.pop("USBMODEM_SIM_STATE", None)
        if sim_state is not None:
            env["USBMODEM_SIM_STATE"] = sim_state
        self.process = subprocess.Popen([RUN, "--listen", "127.0.0.1:0", *arguments],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        env=env, start_new_session=True)
        line = self.process.stdout.readline().decode()
        if not line.startswith("listening on http://"):
            self.stop_all()
            raise AssertionError(f"scripts/run did not start: {line!r}")
        self.host, port = line.split("http://", 1)[1].strip().rsplit(":", 1)
        self.port = int(port)

    def result(self, method, params=None):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=30)
        call = {"jsonrpc": "2.0", "id": 1, "method": f"{API}.{method}"}
        if params is not None:
            call["params"] = params
        connection.request("POST", "/rpc", body=json.dumps(call),
                           headers={"Content-Type": "application/json"})
        answer = json.loads(connection.getresponse().read())
        connection.close()
        return answer["result"]

    def serving(self):
        try:
            socket.create_connection((self.host, self.port), timeout=5).close()
            return True
        except OSError:
            return False

    def stop_all(self):
        """Stops the script the way a person does; the host, in a session of its own, would
        outlive a kill of the script's group."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=30)
        self.process.stdout.close()


class RunTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        self.scratch = scratch

    def start(self, *arguments, sim_state=None):
        run = RunScript(*arguments, sim_state=sim_state)
        self.addCleanup(run.stop_all)
        return run

    def test_serves_the_state_file_that_the_environment_names(self):
        state = os.path.join(self.scratch, "modems.json")
        with open(EXAMPLE_STATE) as example:
            modems = json.load(example)
        modems["modems"] = modems["modems"][:1]
        modems["modems"][0]["id"] = "from-the-environment"
        with open(os.open(state, os.O_WRONLY | os.O_CREAT, 0o600), "w") as file:
            json.dump(modems, file)
        run = self.start(sim_state=state)
        self.assertEqual([modem["id"] for modem in run.result("list")], ["from-the-environment"])

    def test_state_option_creates_the_file_from_the_example_and_keeps_changes_there(self):
        state = os.path.join(self.scratch, "new", "modems.json")
        os.mkdir(os.path.dirname(state))
        run = self.start("--state", state)
        self.assertEqual(stat.S_IMODE(os.stat(state).st_mode), 0o600)
        self.assertEqual([modem["id"] for modem in run.result("list")], ["usb0", "usb1"])
        self.assertIsNone(run.result("connect", {"id": "usb0"}))
        with open(state) as file:
            stored = json.load(file)
        self.assertTrue(stored["modems"][0]["connection"]["connected"])

    def test_sigterm_to_the_script_and_ctrl_c_stop_the_host(self):
        stops = {
            "SIGTERM to the script": lambda run: run.process.send_signal(signal.SIGTERM),
            "Ctrl-C, SIGINT to its process group": lambda run: os.killpg(run.process.pid,
                                                                         signal.SIGINT),
        }
        for name, stop in stops.items():
            with self.subTest(name):
                run = self.start()
                self.assertTrue(run.serving())
                stop(run)
                self.assertEqual(run.process.wait(timeout=30), 0)
                self.assertFalse(run.serving())


if __name__ == "__main__":
    unittest.main()
