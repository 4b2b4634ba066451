#!/usr/bin/env python3
"""check_time_limits.py CTEST BUILD_FOLDER: passes when every test of the build has a
TIMEOUT (tests/CMakeLists.txt, project_time_limits), so that none can hang the test
command; lists those without. The tests are read from ctest's own listing."""
import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], stdout=subprocess.PIPE, check=True)
tests = json.loads(listing.stdout)["tests"]
unlimited = []
for test in tests:
    limits = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
    if not limits or float(limits[0]) <= 0:
        unlimited.append(test["name"])
if not tests:
    sys.exit("no test listed in %s" % build)
if unlimited:
    print("tests without a time limit: " + ", ".join(unlimited))
    sys.exit(1)
print("all %d tests have a time limit" % len(tests))
