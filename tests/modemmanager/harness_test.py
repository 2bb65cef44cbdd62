"""modemmanager/demo/with-modemmanager itself: what it prints of ModemManager's log."""

import os
import subprocess
import unittest

HARNESS = os.environ["MODEMMANAGER_HARNESS"]


class HarnessTest(unittest.TestCase):
    def test_prints_modemmanagers_log_only_when_asked(self):
        cases = [(None, 0, False), ("0", 3, False), ("1", 0, False), ("1", 3, True)]
        for asked, status, printed in cases:
            with self.subTest(asked=asked, status=status):
                environment = dict(os.environ)
                environment.pop("MM_TEST_PRINT_LOG", None)
                if asked is not None:
                    environment["MM_TEST_PRINT_LOG"] = asked
                done = subprocess.run([HARNESS, "sh", "-c", f"exit {status}"], env=environment,
                                      capture_output=True, text=True, timeout=60)
                if done.returncode == 77:
                    self.skipTest(done.stderr)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual("ModemManager's log" in done.stderr, printed, done.stderr)


if __name__ == "__main__":
    unittest.main()
