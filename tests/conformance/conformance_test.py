"""One table of a person's steps, run through webapi-host on each engine: the simulator, and the
library on ModemManager with the demo's fake modems (modemmanager/demo/with-fake-modems, inside
with-modemmanager). Every answer must fit webapi/openrpc.json, and both engines must answer each
step alike: the same members, words, types and values, but for the differences that the step's
row names. The simulator serves modems that tell the same facts as the demo's fake ones.

CONFORMANCE_ENGINES names the engines to run ("simulator modemmanager"); the comparison needs
both."""

import json
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.environ["HOST_TESTS"])
from hostprocess import HostProcess  # noqa: E402
from openrpcschema import Document  # noqa: E402

DOCUMENT = Document(os.environ["OPENRPC_DOCUMENT"])
ENGINES = os.environ.get("CONFORMANCE_ENGINES", "simulator modemmanager").split()
DIFFERENCES_DOC = os.environ.get("DIFFERENCES_DOC")

# The demo's fake modems (with-fake-modems): the first one's SIM is ready, the second one's waits
# for its PIN; both register on LTE with Telekom.de, 262/01.
PIN, NEW_PIN, WRONG_PIN, PUK = "1234", "4321", "9999", "12345678"


def fake_modem(index, lock_state):
    return {
        "id": f"demo{index}",
        "manufacturer": "Talu", "model": "Fake AT Modem", "firmware": "FAKE-1.0",
        "imei": f"4901542032{index:05d}",
        "network": {"available": True, "operator_name": "Telekom.de", "mcc": "262", "mnc": "01",
                    "access_technology": "lte", "signal_quality": 64},
        "sim": {"iccid": f"894902000012345{index:05d}", "imsi": f"26201123{index:07d}",
                "operator": "", "pin": PIN, "puk": PUK, "pin_protected": True,
                "lock_state": lock_state},
    }


SIMULATED_DEMO = {"modems": [fake_modem(0, "ready"), fake_modem(1, "sim-pin")]}

# Why the engines part, one reason each: ModemManager's nature, or what another change mends.
NOT_ENABLED = ("ModemManager leaves a modem disabled, with no network and no signal, until a "
               "client enables it (NetworkManager does; Connect does); the simulator registers a "
               "ready SIM at once")
SIGNAL_WHILE_LOCKED = ("ModemManager reads no signal from a modem that is locked or disabled; "
                       "the simulator's network is heard all along")
PPP_ADDRESS = ("a PPP bearer (the fake modem's) leaves its address to pppd, so ModemManager's IP "
               "configuration holds none; the simulator gives the one its network hands out")
NO_APN = ("ModemManager's 3GPP connection wants an APN (Core.InvalidArgs); the simulator "
          "connects without one")
PUK_WHILE_ASKED = ("ModemManager takes a PUK only while the SIM asks for it; the simulator "
                   "takes it in every state but blocked")
# What a step asks again, for a while, until the member is no longer 0.
SIGNAL_POLLED = ("ModemManager reads a modem's signal by polling it, a moment after the modem "
                 "registers; until then it tells 0")
LOCK_SEEN_LATER = ("ModemManager learns that the SIM of an enabled modem wants its PUK only when "
                   "it next probes it; the simulator's modem is locked at once")

# The person's steps, in order, each run on every engine. A = the demo's ready modem, B = the one
# whose SIM waits for its PIN. `expect` is "result" or a JSON-RPC error code; `differs` maps each
# member whose value the engines may give differently (with the same type) to its reason.
STEPS = [
    {"step": "list", "method": "list", "params": None,
     "differs": {"state": NOT_ENABLED, "operator_name": NOT_ENABLED, "mcc": NOT_ENABLED,
                 "mnc": NOT_ENABLED, "access_technology": NOT_ENABLED,
                 "signal_quality": SIGNAL_WHILE_LOCKED}},
    {"step": "get", "method": "get", "params": {"id": "A"},
     "differs": {"state": NOT_ENABLED, "signal_quality": NOT_ENABLED, "operator_name": NOT_ENABLED,
                 "mcc": NOT_ENABLED, "mnc": NOT_ENABLED, "access_technology": NOT_ENABLED}},
    {"step": "connect without an APN", "method": "connect", "params": {"id": "A"},
     "differs": {"outcome": NO_APN}},
    {"step": "SIM data of a locked SIM", "method": "get", "params": {"id": "B", "siminfo": True}},
    {"step": "a wrong PIN", "method": "unlocksim", "params": {"id": "B", "pin_current": WRONG_PIN},
     "expect": 4300},
    {"step": "SIM data after a wrong PIN", "method": "get", "params": {"id": "B", "siminfo": True}},
    {"step": "unlock", "method": "unlocksim", "params": {"id": "B", "pin_current": PIN}},
    {"step": "SIM data once unlocked", "method": "get", "params": {"id": "B", "siminfo": True}},
    {"step": "get once unlocked", "method": "get", "params": {"id": "B"},
     "awaits": {"signal_quality": SIGNAL_POLLED}},
    {"step": "set a profile", "method": "set",
     "params": {"id": "B", "profile": '{"apn": "internet.telekom", "ip_type": "ipv4"}'}},
    {"step": "connect", "method": "connect", "params": {"id": "B"}},
    {"step": "get while connected", "method": "get", "params": {"id": "B"},
     "differs": {"ip_address": PPP_ADDRESS}},
    {"step": "disconnect", "method": "disconnect", "params": {"id": "B"}},
    {"step": "get once disconnected", "method": "get", "params": {"id": "B"}},
    {"step": "disconnect again", "method": "disconnect", "params": {"id": "B"}, "expect": 4300},
    {"step": "change the PIN", "method": "modifypin",
     "params": {"id": "B", "pin_current": PIN, "pin_protected": True, "pin_new": NEW_PIN,
                "pin_confirm": NEW_PIN}},
    {"step": "PIN protection off", "method": "modifypin",
     "params": {"id": "B", "pin_current": NEW_PIN, "pin_protected": False}},
    {"step": "SIM data without PIN protection", "method": "get",
     "params": {"id": "B", "siminfo": True}},
    {"step": "PIN protection on", "method": "modifypin",
     "params": {"id": "B", "pin_current": NEW_PIN, "pin_protected": True}},
    {"step": "a PUK while none is asked for", "method": "unlockpuk",
     "params": {"id": "B", "puk": PUK, "pin_new": NEW_PIN, "pin_confirm": NEW_PIN},
     "differs": {"outcome": PUK_WHILE_ASKED}},
    {"step": "a wrong current PIN", "method": "modifypin",
     "params": {"id": "B", "pin_current": WRONG_PIN, "pin_protected": False}, "expect": 4300,
     "times": 3},
    {"step": "SIM data once it asks for its PUK", "method": "get",
     "params": {"id": "B", "siminfo": True}},
    {"step": "get while the SIM asks for its PUK", "method": "get", "params": {"id": "B"},
     "differs": {"state": LOCK_SEEN_LATER, "operator_name": LOCK_SEEN_LATER,
                 "mcc": LOCK_SEEN_LATER, "mnc": LOCK_SEEN_LATER,
                 "access_technology": LOCK_SEEN_LATER}},
    {"step": "a PIN while the PUK is asked for", "method": "unlocksim",
     "params": {"id": "B", "pin_current": NEW_PIN}, "expect": 4300},
    {"step": "the PUK and a new PIN", "method": "unlockpuk",
     "params": {"id": "B", "puk": PUK, "pin_new": PIN, "pin_confirm": PIN}},
    {"step": "SIM data after the PUK", "method": "get", "params": {"id": "B", "siminfo": True}},
    {"step": "get after the PUK", "method": "get", "params": {"id": "B"}},
]


def differences():
    """(step, member, reason) of every difference the table names."""
    return [(row["step"], member, reason) for row in STEPS
            for member, reason in row.get("differs", {}).items()]


class Engine:
    """webapi-host on one engine, with its modems A and B found by their IMEIs."""

    def __init__(self, name, folder):
        if name == "simulator":
            state = os.path.join(folder, "modems.json")
            with open(os.open(state, os.O_WRONLY | os.O_CREAT, 0o600), "w") as file:
                json.dump(SIMULATED_DEMO, file)
            self.host = HostProcess(sim_state=state)
        else:
            os.environ["USBMODEM_MM_PROFILES"] = os.path.join(folder, "profiles.json")
            self.host = HostProcess("--modem-service", os.environ["MODEM_SERVICE"])
        modems = self.host.result("list")
        by_imei = {modem["imei"]: modem["id"] for modem in modems}
        self.ids = {name: by_imei[modem["imei"]]
                    for name, modem in zip("AB", SIMULATED_DEMO["modems"])}

    def call(self, method, params):
        if params is not None:
            params = {k: self.ids[v] if k == "id" else v for k, v in params.items()}
        return self.host.rpc(method, params)

    def step(self, row):
        """The row's answer; asked again while a member it awaits is still 0, for 20 s at most."""
        deadline = time.monotonic() + 20
        while True:
            answer = self.call(row["method"], row["params"])
            result = answer.get("result")
            awaited = [member for member in row.get("awaits", {})
                       if isinstance(result, dict) and result.get(member) == 0]
            if not awaited or time.monotonic() > deadline:
                return answer
            time.sleep(0.2)


def comparable(method, answer):
    """The answer as both engines must give it: errors by code and message, modems in the order
    of their IMEIs, without the ids, which each engine makes its own way."""
    if "error" in answer:
        return {"outcome": "error", "error": {k: answer["error"].get(k) for k in ("code", "message")}}
    result = answer["result"]
    if method == "list":
        result = sorted(result, key=lambda modem: modem["imei"])
    return {"outcome": "result", "result": without_ids(result)}


def without_ids(value):
    if isinstance(value, list):
        return [without_ids(item) for item in value]
    if isinstance(value, dict):
        return {k: without_ids(v) for k, v in value.items() if k != "id"}
    return value


def parted(one, other, differs, path=""):
    """[(member, one's value, other's value)] where the two differ: at a member that `differs`
    names only their types, elsewhere their values."""
    if isinstance(one, dict) and isinstance(other, dict):
        if one.keys() != other.keys():
            return [(path, sorted(one), sorted(other))]
        found = []
        for key in one:
            if key in differs and not isinstance(one[key], (dict, list)):
                if type(one[key]) is not type(other[key]):
                    found.append((key, one[key], other[key]))
            else:
                found += parted(one[key], other[key], differs, key)
        return found
    if isinstance(one, list) and isinstance(other, list) and len(one) == len(other):
        return [p for a, b in zip(one, other) for p in parted(a, b, differs, path)]
    return [] if one == other and type(one) is type(other) else [(path, one, other)]


def members_apart(one, other, path=None):
    """The names of the members (at any depth) whose values differ."""
    if isinstance(one, dict) and isinstance(other, dict):
        return {name for key in one.keys() & other.keys()
                for name in members_apart(one[key], other[key], key)}
    if isinstance(one, list) and isinstance(other, list) and len(one) == len(other):
        return {name for a, b in zip(one, other) for name in members_apart(a, b, path)}
    return set() if one == other else {path}


class ConformanceTest(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.answers = {}
        for name in ENGINES:
            folder = os.path.join(cls.folder.name, name)
            os.mkdir(folder)
            engine = Engine(name, folder)
            try:
                cls.answers[name] = [[engine.step(row) for _ in range(row.get("times", 1))]
                                     for row in STEPS]
            finally:
                engine.host.__exit__()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_every_answer_fits_the_document(self):
        for name, answers in self.answers.items():
            for row, calls in zip(STEPS, answers):
                for answer in calls:
                    with self.subTest(engine=name, step=row["step"]):
                        self.assertEqual(answer.get("jsonrpc"), "2.0")
                        if "error" in answer:
                            self.assertIn(answer["error"]["code"],
                                          DOCUMENT.error_codes(row["method"]), answer)
                        else:
                            self.assertEqual(DOCUMENT.problems(
                                answer["result"], DOCUMENT.result_schema(row["method"])), [])

    def test_each_engine_gives_the_outcome_the_table_expects(self):
        for name, answers in self.answers.items():
            for row, calls in zip(STEPS, answers):
                expect = row.get("expect", "result")
                if name == "modemmanager" and "outcome" in row.get("differs", {}):
                    expect = 4300
                for answer in calls:
                    with self.subTest(engine=name, step=row["step"]):
                        got = answer["error"]["code"] if "error" in answer else "result"
                        self.assertEqual(got, expect, answer)

    def test_each_engine_gives_only_its_own_states(self):
        states = DOCUMENT.document["components"]["x-engine-states"]
        for name, answers in self.answers.items():
            for row, calls in zip(STEPS, answers):
                for answer in calls:
                    result = answer.get("result")
                    modems = result if isinstance(result, list) else [result]
                    for modem in modems:
                        if isinstance(modem, dict) and "state" in modem:
                            self.assertIn(modem["state"], states[name], row["step"])

    @unittest.skipUnless(len(ENGINES) == 2, "the comparison needs both engines")
    def test_both_engines_answer_alike_but_where_the_table_says(self):
        simulator, modemmanager = self.answers["simulator"], self.answers["modemmanager"]
        for row, one, other in zip(STEPS, simulator, modemmanager):
            differs = row.get("differs", {})
            for a, b in zip(one, other):
                with self.subTest(step=row["step"]):
                    a, b = comparable(row["method"], a), comparable(row["method"], b)
                    if "outcome" in differs:
                        self.assertNotEqual(a["outcome"], b["outcome"],
                                            "the table's difference no longer shows")
                        continue
                    self.assertEqual(parted(a, b, differs), [])
                    # A difference that no longer shows leaves the table (and the document).
                    self.assertEqual(members_apart(a, b), set(differs))

    @unittest.skipUnless(DIFFERENCES_DOC, "no document of the differences named")
    def test_the_document_lists_the_tables_differences(self):
        with open(DIFFERENCES_DOC) as file:
            text = file.read()
        rows = text.split("## Where the engines answer differently", 1)[1].split("\n## ", 1)[0]
        listed = set()
        for line in rows.splitlines():
            cells = [cell.strip().strip("`") for cell in line.strip().strip("|").split("|")]
            if line.startswith("|") and len(cells) == 3 and not set(cells[0]) <= set("-"):
                listed |= {(cells[0], member.strip().strip("`")) for member in cells[1].split(",")}
        listed.discard(("step", "members"))
        self.assertEqual(listed, {(step, member) for step, member, _ in differences()})


class OpenRpcSchemaTest(unittest.TestCase):
    """The checker itself: each keyword refuses what it must."""

    def test_refuses_what_each_keyword_forbids(self):
        modem = DOCUMENT.resolve({"$ref": "#/components/schemas/ModemData"})
        good = {"id": "a", "manufacturer": "", "model": "", "firmware": "", "imei": "",
                "state": "registered", "signal_quality": 64, "access_technology": "lte, 5gnr",
                "operator_name": "", "mcc": "", "mnc": "",
                "profile": {"apn": "", "username": "", "auth": "none", "ip_type": "ipv4v6",
                            "roaming": False, "mtu": 1500}}
        self.assertEqual(DOCUMENT.problems(good, modem), [])
        cases = [
            ("state", "roaming"),
            ("state", "REGISTERED"),
            ("signal_quality", 101),
            ("signal_quality", -1),
            ("signal_quality", True),
            ("signal_quality", 6.5),
            ("access_technology", "LTE"),
            ("access_technology", "hspa+"),
            ("access_technology", "lte,5gnr"),
            ("access_technology", "lte, "),
            ("mcc", 262),
            ("colour", "red"),
        ]
        for member, value in cases:
            with self.subTest(member=member, value=value):
                self.assertNotEqual(DOCUMENT.problems({**good, member: value}, modem), [])
        for missing in ("state", "profile"):
            self.assertNotEqual(DOCUMENT.problems(
                {k: v for k, v in good.items() if k != missing}, modem), [], missing)
        self.assertNotEqual(DOCUMENT.problems(
            {**good, "profile": {**good["profile"], "auth": "kerberos"}}, modem), [])
        self.assertNotEqual(DOCUMENT.problems([good, 7], DOCUMENT.result_schema("list")), [])
        self.assertNotEqual(DOCUMENT.problems(0, DOCUMENT.result_schema("set")), [])
        with self.assertRaises(ValueError):
            DOCUMENT.problems("a", {"maxLength": 3})


if __name__ == "__main__":
    unittest.main()
