"""Starts webapi-host as a person would and talks to it with Python's own HTTP client."""

import http.client
import json
import os
import signal
import subprocess
import tempfile

HOST_PROGRAM = os.environ["WEBAPI_HOST"]
USBMODEM_MODULE = os.environ["USBMODEM_MODULE"]
API = "TALU.Core.Network.USBModem"


def whole_file(file):
    """What a file that a child writes its stderr to holds so far. It is read without its offset:
    the child writes where the offset is, so seeking back to read would have it write its next
    line over the first."""
    return os.pread(file.fileno(), os.fstat(file.fileno()).st_size, 0)


def environment(sim_state=None):
    env = dict(os.environ)
    env.pop("USBMODEM_SIM_STATE", None)
    if sim_state is not None:
        env["USBMODEM_SIM_STATE"] = sim_state
    return env


def write_token_file(test, token):
    """The path of a file that holds the token, mode 0600 as the host wants it, in a folder of its
    own that goes at the test's end."""
    folder = tempfile.TemporaryDirectory()
    test.addCleanup(folder.cleanup)
    token_file = os.path.join(folder.name, "token")
    with open(token_file, "w") as file:
        file.write(token + "\n")
    os.chmod(token_file, 0o600)
    return token_file


def run_host(*arguments, sim_state=None):
    """Runs webapi-host to its end; for starts that must fail and for --call."""
    return subprocess.run([HOST_PROGRAM, *arguments], capture_output=True, text=True,
                          env=environment(sim_state), timeout=60)


class HostProcess:
    """A webapi-host on a free loopback port, stopped with SIGTERM at the end."""

    def __init__(self, *arguments, modules=(USBMODEM_MODULE,), sim_state=None, tls_context=None,
                 launcher=()):
        """`launcher` runs the host, such as setpriv with its options."""
        self.tls_context = tls_context
        command = [*launcher, HOST_PROGRAM, "--listen", "127.0.0.1:0", "--log-stderr"]
        for module in modules:
            command += ["--module", module]
        command += arguments
        self.stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=self.stderr,
                                        env=environment(sim_state))
        line = self.process.stdout.readline().decode()
        if not line.startswith(("listening on http://", "listening on https://")):
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"webapi-host did not start: {line!r} {self.log()}")
        self.address = line.split("://", 1)[1].strip()
        self.host, port = self.address.rsplit(":", 1)
        self.port = int(port)
        self.connection = self.connect()

    def connect(self):
        if self.tls_context is not None:
            return http.client.HTTPSConnection(self.host, self.port, timeout=60,
                                               context=self.tls_context)
        return http.client.HTTPConnection(self.host, self.port, timeout=60)

    def request(self, method, path, body=None, headers=None, connection=None):
        """(status, headers, body bytes) of one request over a kept-alive connection."""
        connection = connection or self.connection
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read()

    def post(self, body, headers=None, connection=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
        all_headers = {"Content-Type": "application/json"}
        all_headers.update(headers or {})
        return self.request("POST", "/rpc", body, all_headers, connection)

    def rpc(self, method, params=None, request_id=1, connection=None):
        """The JSON-RPC response to one call of a method of the USB modem API."""
        request = {"jsonrpc": "2.0", "method": f"{API}.{method}", "id": request_id}
        if params is not None:
            request["params"] = params
        status, _, body = self.post(request, connection=connection)
        if status != 200:
            raise AssertionError(f"HTTP {status}: {body!r}")
        return json.loads(body)

    def result(self, method, params=None):
        response = self.rpc(method, params)
        if "error" in response:
            raise AssertionError(f"{method} failed: {response}")
        return response["result"]

    def memory_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise AssertionError("no VmRSS")

    def log(self):
        return whole_file(self.stderr).decode(errors="replace")

    def stop(self):
        self.connection.close()
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=30)
        self.process.stdout.close()
        return code

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()
        self.stderr.close()
