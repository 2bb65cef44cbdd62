"""webapi-host end to end: rpc.discover answers the module's OpenRPC document."""

import json
import os
import tempfile
import unittest

from hostprocess import API, HostProcess

OPENRPC_DOCUMENT = os.environ["OPENRPC_DOCUMENT"]
THROWING_MODULE = os.environ["THROWING_MODULE"]
TOKEN = "discovery-token-0123456789"


def discover(request_id=None):
    call = {"jsonrpc": "2.0", "method": "rpc.discover"}
    if request_id is not None:
        call["id"] = request_id
    return call


def resolved(document, node):
    """The node, or the one its "#/components/KIND/NAME" reference names."""
    if "$ref" not in node:
        return node
    _, components, kind, name = node["$ref"].split("/")
    assert components == "components", node
    return document["components"][kind][name]


class Discovery(unittest.TestCase):
    def setUp(self):
        with open(OPENRPC_DOCUMENT) as file:
            self.document = json.load(file)

    def answer(self, host, body, headers=None):
        status, _, answer = host.post(body, headers)
        self.assertEqual(status, 200, answer)
        return json.loads(answer)

    def test_answers_the_document_in_openrpc_shape(self):
        with HostProcess() as host:
            document = self.answer(host, discover(1))["result"]
            status, _, listing = host.request("GET", "/api")
        self.assertEqual(document, self.document)
        self.assertRegex(document["openrpc"], r"^1\.2\.\d+$")
        self.assertIsInstance(document["info"]["title"], str)
        self.assertIsInstance(document["info"]["version"], str)
        for method in document["methods"]:
            with self.subTest(method=method["name"]):
                for param in method["params"] + [method["result"]]:
                    descriptor = resolved(document, param)
                    self.assertIsInstance(descriptor["name"], str)
                    self.assertIsInstance(descriptor["schema"], dict)
        # The listing is the loaded modules' rows: the host's own method is not one of them.
        self.assertEqual(status, 200)
        served = [f"{api['api']}.{row['method']}" for api in json.loads(listing)
                  for row in api["methods"]]
        self.assertEqual(served, [method["name"] for method in document["methods"]])

    def test_the_simulators_answers_have_the_documented_members(self):
        schemas = self.document["components"]["schemas"]

        def check(value, schema):
            self.assertLessEqual(set(schema["required"]), set(value))
            self.assertLessEqual(set(value), set(schema["properties"]))

        with HostProcess() as host:
            host.result("connect", {"id": "usb0"})
            for modem in host.result("list"):
                with self.subTest(modem=modem["id"]):
                    check(modem, schemas["ModemData"])
                    check(modem["profile"], schemas["Profile"])
                    check(host.result("get", {"id": modem["id"], "siminfo": True}),
                          schemas["SimData"])

    def test_follows_the_rules_of_every_request(self):
        with tempfile.TemporaryDirectory() as folder:
            token_file = os.path.join(folder, "token")
            with open(os.open(token_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as file:
                file.write(TOKEN + "\n")
            with HostProcess("--token-file", token_file) as host:
                self.assertEqual(host.post(discover(1))[0], 401)
                bearer = {"Authorization": "Bearer " + TOKEN}
                batch = self.answer(host, [discover(), discover("a"),
                                           {"jsonrpc": "2.0", "method": f"{API}.list", "id": 2}],
                                    bearer)
                self.assertEqual([answer["id"] for answer in batch], ["a", 2])
                self.assertEqual(batch[0]["result"], self.document)
                status, _, body = host.post(discover(), bearer)
                self.assertEqual((status, body), (204, b""))

    def test_is_unknown_without_the_module(self):
        with HostProcess(modules=(THROWING_MODULE,)) as host:
            self.assertEqual(self.answer(host, discover(1))["error"]["code"], -32601)


if __name__ == "__main__":
    unittest.main()
