#!/usr/bin/env python3
"""The processor time of every thread on the machine, to tell afterwards who took it.

  thread_times.py snapshot FILE            every thread's run time so far, written to FILE
  thread_times.py top FILE [N]             the N threads that ran most since FILE was written
"""
import json
import os
import sys

POLICIES = {0: "other", 1: "fifo", 2: "rr", 3: "batch", 5: "idle", 6: "deadline"}


def threads():
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    run_ns, wait_ns = (int(v) for v in f.read().split()[:2])
                with open(f"/proc/{pid}/task/{tid}/stat") as f:
                    stat = f.read()
            except (OSError, ValueError):
                continue
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2:].split()
            policy = POLICIES.get(int(fields[38]), fields[38])
            found[f"{pid}/{tid}"] = [comm, policy, int(fields[37]), int(fields[16]), run_ns, wait_ns]
    return found


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "snapshot":
        with open(sys.argv[2], "w") as f:
            json.dump(threads(), f)
        return 0
    if len(sys.argv) >= 3 and sys.argv[1] == "top":
        with open(sys.argv[2]) as f:
            before = json.load(f)
        count = int(sys.argv[3]) if len(sys.argv) > 3 else 6
        rows = []
        for key, (comm, policy, rt_priority, nice, run_ns, wait_ns) in threads().items():
            was = before.get(key)
            ran = run_ns - (was[4] if was else 0)
            waited = wait_ns - (was[5] if was else 0)
            rows.append((ran, waited, key, comm, policy, rt_priority, nice))
        for ran, waited, key, comm, policy, rt_priority, nice in sorted(rows, reverse=True)[:count]:
            level = f"{policy} {rt_priority}" if policy in ("fifo", "rr") else f"{policy} nice {nice}"
            print(f"{comm} ({key}, {level}): ran {ran / 1e6:.0f} ms, waited {waited / 1e6:.0f} ms")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
