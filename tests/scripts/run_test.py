"""scripts/run, the main command, serving a build folder as it is: the state file it is given and
its stop by SIGTERM."""

import http.client
import json
import os
import re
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
TEST_SCRIPT = os.path.join(os.path.dirname(RUN), "test")
README = os.path.join(os.path.dirname(RUN), "..", "README.md")


def readme_session():
    """The README's session: each curl line with the answer printed under it, and every syslog
    line that the host writes on its stderr meanwhile."""
    with open(README) as readme:
        text = readme.read()
    lines = [line[4:] for line in text.split(" A session:\n", 1)[1].splitlines()
             if line.startswith("    ")]
    requests = [(line[2:], lines[index + 1]) for index, line in enumerate(lines)
                if line.startswith("$ curl ")]
    stderr = [line for line in lines if line.startswith("webapi-host[")]
    return requests, stderr


def installed_by_run():
    """The Debian packages that scripts/run installs before it serves anything."""
    with open(RUN) as script:
        words = re.search(r"scripts/ensure-packages ((?:\\\n|[^\n])*)", script.read()).group(1)
    return {word for word in words.replace("\\", " ").split() if not word.startswith("$")}


def installed_by_test():
    """The Debian packages that scripts/test installs for every run, whatever its options."""
    with open(TEST_SCRIPT) as script:
        lists = re.findall(r"^packages\+?=\(([^)]*)\)", script.read(), re.MULTILINE)
    return {word for words in lists for word in words.split()}


def package_of(program):
    """The Debian package that installs the program found on the path."""
    path = shutil.which(program)
    assert path, f"{program} is not installed"
    for candidate in [path, os.path.realpath(path)]:
        done = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if done.returncode == 0:
            return done.stdout.split(":", 1)[0]
    raise AssertionError(f"no Debian package installs {path}")


class RunScript:
    """scripts/run in a session of its own, as a terminal would start it: its process group is
    the one that Ctrl-C reaches."""

    def __init__(self, *arguments, sim_state=None, cwd=None, stderr=subprocess.DEVNULL):
        env = dict(os.environ, USBMODEM_RUN_BUILD=BUILD)
        env.pop("USBMODEM_SIM_STATE", None)
        if sim_state is not None:
            env["USBMODEM_SIM_STATE"] = sim_state
        self.process = subprocess.Popen([RUN, "--listen", "127.0.0.1:0", *arguments],
                                        stdout=subprocess.PIPE, stderr=stderr,
                                        env=env, start_new_session=True, cwd=cwd)
        line = self.process.stdout.readline().decode()
        if not line.startswith("listening on http://"):
            self.stop_all()
            raise AssertionError(f"scripts/run did not start: {line!r}")
        self.host, port = line.split("http://", 1)[1].strip().rsplit(":", 1)
        self.port = int(port)

    def printed(self):
        """What it prints after the address, to its last line."""
        lines = []
        while not lines or lines[-1] != "Stop with Ctrl-C.":
            line = self.process.stdout.readline().decode()
            if not line:
                raise AssertionError(f"scripts/run ended its lines early: {lines}")
            lines.append(line.rstrip("\n"))
        return lines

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

    def start(self, *arguments, sim_state=None, cwd=None, stderr=subprocess.DEVNULL):
        run = RunScript(*arguments, sim_state=sim_state, cwd=cwd, stderr=stderr)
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

    def test_help_prints_its_own_options_and_the_hosts_and_serves_nothing(self):
        done = subprocess.run([RUN, "--help"], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, USBMODEM_RUN_BUILD=BUILD))
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        own, host = done.stdout.split("webapi-host's options, which run passes on as they are:")
        self.assertTrue(own.startswith("usage: ./scripts/run [--state FILE] [--modems KIND]"), own)
        for option in ["--state FILE", "--modems KIND", "modemmanager-demo", "--help, -h",
                       "USBMODEM_RUN_BUILD"]:
            self.assertIn(option, own)
        self.assertTrue(host.lstrip().startswith("usage: webapi-host --module PATH"), host)
        for option in ["--listen HOST:PORT", "--token-file FILE", "--threads N"]:
            self.assertIn(option, host)
        for garble in ["listening on", "Console:", "Stop with", "curl"]:
            self.assertNotIn(garble, done.stdout)

    def test_help_without_a_build_builds_nothing_and_names_the_hosts_manual(self):
        done = subprocess.run([RUN, "-h"], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, USBMODEM_RUN_BUILD=self.scratch))
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertTrue(done.stdout.startswith("usage: ./scripts/run "), done.stdout)
        self.assertIn("man ./packaging/webapi-host.1", done.stdout)

    def test_a_wrong_option_is_told_by_run_itself_with_the_nearest_option(self):
        # Told before anything is built or served: USBMODEM_RUN_BUILD names no build.
        cases = [
            (["--modem", "simulator"], "unknown option --modem; did you mean --modems?"),
            (["--lisen=127.0.0.1:0"], "unknown option --lisen=127.0.0.1:0; did you mean --listen?"),
            (["--toke-file", "t"], "did you mean --token-file?"),
            (["--zzzzzzzzzz"], "unknown option --zzzzzzzzzz\n"),
            (["--listen"], "--listen wants a value"),
            (["--state"], "--state wants a value"),
            (["--modems="], "--modems wants a value"),
            (["--modems", "modemmanager-demo=0"], "modemmanager-demo=N wants a count"),
        ]
        for arguments, reason in cases:
            with self.subTest(arguments=arguments):
                done = subprocess.run([RUN, *arguments], capture_output=True, text=True,
                                      timeout=60,
                                      env=dict(os.environ, USBMODEM_RUN_BUILD=self.scratch))
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertTrue(done.stderr.startswith("run: "), done.stderr)
                self.assertIn(reason, done.stderr)
                self.assertIn("usage: ./scripts/run ", done.stderr)

    def test_the_hosts_own_options_pass_on_and_its_wrong_command_line_exits_2(self):
        done = subprocess.run([RUN, "--listen", "127.0.0.1:0", "--threads", "0"],
                              capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, USBMODEM_RUN_BUILD=BUILD))
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("webapi-host: --threads wants a number", done.stderr)

    def test_the_curl_lines_work_as_printed_also_with_a_token(self):
        token = os.path.join(self.scratch, "token")
        with open(os.open(token, os.O_WRONLY | os.O_CREAT, 0o600), "w") as file:
            file.write("run-test-token-0123456789\n")
        # A path relative to the folder that the script serves from, which it prints whole.
        relative = os.path.relpath(token, os.path.join(os.path.dirname(RUN), ".."))
        for arguments in [(), ("--token-file", relative)]:
            with self.subTest(arguments=arguments):
                run = self.start(*arguments)
                lines = run.printed()
                curls = [line.strip() for line in lines if line.strip().startswith("curl ")]
                curls.append(lines[-2].split("Methods: ", 1)[1])
                self.assertEqual(len(curls), 4, lines)
                for line in curls:
                    if arguments:
                        self.assertIn("Authorization: Bearer $(cat /", line)
                        self.assertNotIn("run-test-token", line)
                    done = subprocess.run(["bash", "-c", line], capture_output=True, text=True,
                                          timeout=30, cwd=self.scratch)
                    answer = json.loads(done.stdout)
                    self.assertNotIn("error", answer if isinstance(answer, dict) else {}, line)
                run.stop_all()

    @unittest.skipUnless(shutil.which("dpkg-query"), "not a Debian machine")
    def test_the_printed_commands_are_installed_by_run_and_by_the_tests_of_it(self):
        # scripts/test runs these lines on a build it serves as it is, which installs nothing.
        run = self.start()
        lines = run.printed()
        programs = {line.split()[0] for line in lines if line.startswith("  ")}
        programs.add(lines[-2].split("Methods: ", 1)[1].split()[0])
        self.assertEqual(programs, {"curl"}, lines)
        for program in programs:
            with self.subTest(program=program):
                self.assertIn(package_of(program), installed_by_run())
                self.assertIn(package_of(program), installed_by_test())
        self.assertLessEqual(installed_by_run(), installed_by_test())

    @unittest.skipUnless(os.path.exists(os.path.join(BUILD, "modemmanager", "libtaluusbmodem.so.6"))
                         and os.access(shutil.which("ModemManager") or "/usr/sbin/ModemManager",
                                       os.X_OK) and shutil.which("dbus-daemon"),
                         "built without the library on ModemManager, or ModemManager is missing")
    def test_each_modemmanager_demo_starts_with_fresh_profiles(self):
        profile = json.dumps({"apn": "kept.by.the.first.demo"})
        apns = []
        for _ in range(2):
            run = self.start("--modems", "modemmanager-demo=1")
            modem = run.result("list")[0]["id"]
            apns.append(run.result("get", {"id": modem})["profile"]["apn"])
            self.assertIsNone(run.result("set", {"id": modem, "profile": profile}))
            self.assertEqual(run.result("get", {"id": modem})["profile"]["apn"],
                             "kept.by.the.first.demo")
            run.stop_all()
        self.assertNotEqual(apns[1], "kept.by.the.first.demo")
        self.assertEqual(apns[0], apns[1])

    def test_the_readme_session_is_what_it_serves(self):
        requests, stderr = readme_session()
        self.assertEqual(len(requests), 4)
        self.assertTrue(stderr)
        with tempfile.TemporaryFile() as log:
            run = self.start(stderr=log)
            run.printed()
            for request, answer in requests:
                with self.subTest(request=request):
                    line = request.replace("http://127.0.0.1:8080", f"http://{run.host}:{run.port}")
                    done = subprocess.run(["bash", "-c", line], capture_output=True, text=True,
                                          timeout=30)
                    self.assertEqual(json.loads(done.stdout), json.loads(answer))
            run.stop_all()
            log.seek(0)
            written = [line for line in log.read().decode().splitlines()
                       if line.startswith("webapi-host[")]
        # The process id and the line of the logging call differ from run to run.
        patterns = [re.escape(line).replace("447", r"\d+").replace("LINE", r"\d+")
                    for line in stderr]
        self.assertEqual(len(written), len(patterns), written)
        for pattern, line in zip(patterns, written):
            self.assertRegex(line, f"^{pattern}$")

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
