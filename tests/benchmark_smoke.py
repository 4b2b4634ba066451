#!/usr/bin/env python3
"""benchmark_smoke.py PROGRAM [ARGUMENT...]: a Google Benchmark program run for one
iteration of every row (--benchmark_min_time=0, and the arguments given). Passes
when it ends with status 0, reports at least one row, and no row failed but for
the processor lacking its variant; the rows are printed."""
import json
import subprocess
import sys

ALLOWED = "the processor cannot run this variant"
run = subprocess.run([sys.argv[1], "--benchmark_min_time=0", "--benchmark_format=json"] + sys.argv[2:],
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
if run.returncode != 0:
    sys.exit("exit status %d:\n%s" % (run.returncode, run.stderr.decode("latin-1")))
rows = json.loads(run.stdout)["benchmarks"]
failed = []
for row in rows:
    error = row.get("error_message") if row.get("error_occurred") else None
    print("%-60s %s" % (row["name"], error or "%d iterations" % row["iterations"]))
    if error and error != ALLOWED:
        failed.append(row["name"])
if not rows:
    sys.exit("no benchmark row ran")
if failed:
    sys.exit("rows failed: " + ", ".join(failed))
print("%d rows ran" % len(rows))
