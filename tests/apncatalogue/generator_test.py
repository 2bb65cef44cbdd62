"""The APN catalogue generator, on a small provider database of its own."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.environ["APN_CATALOGUE_GENERATOR"]
DATABASE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "serviceproviders.xml")


def apn(value, name=None, usage="internet", plans=(), username="", password="",
        authentication=None):
    return {"apn": value, "name": name or value, "usage": usage, "plans": list(plans),
            "username": username, "password": password, "authentication": authentication}


class Generator(unittest.TestCase):
    def generate(self, database=DATABASE):
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "wcdma_list.json")
            ran = subprocess.run([sys.executable, GENERATOR, database, output],
                                 capture_output=True, text=True)
            self.assertEqual(ran.returncode, 0, ran.stderr)
            self.assertEqual(os.listdir(folder), ["wcdma_list.json"])
            with open(output, encoding="utf-8") as file:
                return json.load(file)

    def test_lists_gsm_providers_with_their_networks_and_access_points(self):
        self.assertEqual(self.generate(), {
            "format": 1,
            "source": "mobile-broadband-provider-info",
            "providers": [
                {"name": "Netz Eins", "country": "de", "country_name": "Germany",
                 "networks": [{"mcc": "262", "mnc": "01"}, {"mcc": "262", "mnc": "06"}],
                 "apns": [apn("internet.eins", "Eins Internet", plans=["postpaid", "prepaid"],
                              username="eins", password="geheim", authentication="chap"),
                          apn("mms.eins", usage="mms"),
                          apn("plain.eins")]},
                {"name": "Two Networks", "country": "gb", "country_name": "United Kingdom",
                 "networks": [{"mcc": "234", "mnc": "15"}, {"mcc": "234", "mnc": "91"}],
                 "apns": [apn("wap.two", "WAP", usage="wap", authentication="pap"),
                          apn("web.two")]},
            ]})

    def test_fails_without_output_on_a_database_that_does_not_parse(self):
        with tempfile.TemporaryDirectory() as folder:
            broken = os.path.join(folder, "broken.xml")
            with open(broken, "w") as file:
                file.write("<serviceproviders><country")
            output = os.path.join(folder, "out.json")
            ran = subprocess.run([sys.executable, GENERATOR, broken, output],
                                 capture_output=True)
            self.assertNotEqual(ran.returncode, 0)
            self.assertFalse(os.path.exists(output))


if __name__ == "__main__":
    unittest.main()
