"""webapi-host end to end as a board's service runs it: HTTPS with a certificate and key of the
test's own, plain HTTP refused beyond loopback, options read from a configuration file."""

import http.client
import os
import ssl
import subprocess
import tempfile
import unittest

from hostprocess import USBMODEM_MODULE, HostProcess, run_host, write_token_file

OPENSSL = os.environ.get("OPENSSL", "")
TOKEN = "service-token-0123456789abcdef"


def make_certificate(folder, name="127.0.0.1"):
    """A throwaway self-signed certificate for the address, and its key (mode 0600)."""
    certificate = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run([OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj", f"/CN={name}",
                    "-addext", f"subjectAltName=IP:{name}", "-keyout", key, "-out", certificate],
                   check=True, capture_output=True)
    os.chmod(key, 0o600)
    return certificate, key


@unittest.skipUnless(OPENSSL, "no openssl to make a certificate with")
class Https(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.certificate, self.key = make_certificate(self.folder)
        self.token_file = write_token_file(self, TOKEN)
        self.trusting = ssl.create_default_context(cafile=self.certificate)

    def test_answers_calls_over_https_to_a_client_that_checks_the_certificate(self):
        with HostProcess("--tls-cert", self.certificate, "--tls-key", self.key, "--token-file",
                         self.token_file, tls_context=self.trusting) as host:
            self.assertTrue(host.address.startswith("127.0.0.1:"))
            status, _, _ = host.request("GET", "/api")
            self.assertEqual(status, 401)
            status, _, _ = host.request("GET", "/api",
                                        headers={"Authorization": f"Bearer {TOKEN}"})
            self.assertEqual(status, 200)
            status, _, body = host.post(
                {"jsonrpc": "2.0", "id": 1, "method": "TALU.Core.Network.USBModem.list"},
                headers={"Authorization": f"Bearer {TOKEN}"})
            self.assertEqual(status, 200)
            self.assertIn(b'"id":"usb0"', body)
            self.assertNotIn(TOKEN, host.log())

    def test_gives_plain_http_and_an_untrusted_certificate_no_answer(self):
        with HostProcess("--tls-cert", self.certificate, "--tls-key", self.key, "--token-file",
                         self.token_file, tls_context=self.trusting) as host:
            plain = http.client.HTTPConnection(host.host, host.port, timeout=10)
            with self.assertRaises((http.client.HTTPException, ConnectionError)):
                plain.request("GET", "/api", headers={"Authorization": f"Bearer {TOKEN}"})
                plain.getresponse()
            strict = http.client.HTTPSConnection(host.host, host.port, timeout=10,
                                                 context=ssl.create_default_context())
            with self.assertRaises(ssl.SSLCertVerificationError):
                strict.request("GET", "/api")

    def test_refuses_a_key_others_may_read_and_a_key_of_another_certificate(self):
        other_folder = os.path.join(self.folder, "other")
        os.mkdir(other_folder)
        _, other_key = make_certificate(other_folder)
        with open(self.key) as file:
            key_text = file.read()
        os.chmod(self.key, 0o640)
        ran = run_host("--module", USBMODEM_MODULE, "--listen", "127.0.0.1:0", "--tls-cert",
                       self.certificate, "--tls-key", self.key)
        self.assertEqual(ran.returncode, 1)
        self.assertIn("users other than its owner may read it", ran.stderr)
        self.assertNotIn(key_text.splitlines()[1], ran.stderr)
        ran = run_host("--module", USBMODEM_MODULE, "--listen", "127.0.0.1:0", "--tls-cert",
                       self.certificate, "--tls-key", other_key)
        self.assertEqual(ran.returncode, 1)
        self.assertIn("matching PEM pair", ran.stderr)

    def test_beyond_loopback_serves_https_only_unless_told_insecure(self):
        # Refused before it listens: nothing is opened beyond loopback.
        for address in ["0.0.0.0:0", "[::]:0"]:
            with self.subTest(address=address):
                ran = run_host("--module", USBMODEM_MODULE, "--listen", address, "--token-file",
                               self.token_file)
                self.assertEqual(ran.returncode, 1)
                self.assertEqual(ran.stdout, "")
                self.assertIn("--insecure-plain-http", ran.stderr)


class ConfigFile(unittest.TestCase):
    def write(self, text):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "webapi-host.conf")
        with open(path, "w") as file:
            file.write(text)
        return path

    def test_serves_as_its_lines_say(self):
        token_file = write_token_file(self, TOKEN)
        config = self.write(f"# a board\nmodule {USBMODEM_MODULE}\ntoken-file {token_file}\n")
        with HostProcess("--config", config, modules=()) as host:
            status, _, _ = host.request("GET", "/api")
            self.assertEqual(status, 401)

    def test_a_wrong_line_stops_the_start_with_its_number_alone(self):
        config = self.write(f"module {USBMODEM_MODULE}\n\nhead-timeout soon\n")
        ran = run_host("--config", config)
        self.assertEqual(ran.returncode, 2)
        self.assertEqual(ran.stderr,
                         f"webapi-host: {config}:3: --head-timeout wants a number from 1 to 3600\n")


if __name__ == "__main__":
    unittest.main()
