"""The shift start at a site, driven from bench/server/shift-start.sh (which makes the site and runs
this with the pooled environment sourced and the test server's variables set).

Sign-ons arrive at a steady rate, open loop: each starts at its arrival time whether or not the earlier
ones are done, so that a slow server shows as waits that grow, not as arrivals that come later. The
wait of an arrival runs from its scheduled time, not from when the process actually started, so a
driver that falls behind counts against the figures rather than hiding in them. Unless a rate is given,
the rate is a fraction of the capacity measured first, closed loop with a few workstations at once.
Afterwards the journal is read as the schema's owner: every grant must be there.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field

GOAL_FRACTION = 0.9
GOAL_P99_SECONDS = 0.5
# A sign-on ends by itself within its own timeouts (connect 5 s, statements 10 s, a second's grace);
# this only keeps a hung process from holding the run for ever.
KILL_AFTER_SECONDS = 120


@dataclass
class Outcome:
    kind: str  # granted, refused or failed
    context_id: int | None = None
    reason: str = ""


def sign_on(command):
    """Runs one sign-on; its outcome as login-host reports it."""
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=KILL_AFTER_SECONDS)
    except subprocess.TimeoutExpired:
        return Outcome("failed", reason=f"no outcome after {KILL_AFTER_SECONDS} s")
    except OSError as error:
        return Outcome("failed", reason=str(error))
    first_error_line = (done.stderr.strip().splitlines() or [""])[0]
    if done.returncode == 2:
        return Outcome("refused")
    if done.returncode != 0:
        return Outcome("failed", reason=f"exit {done.returncode}: {first_error_line}")
    try:
        session = json.loads(done.stdout).get("session")
        context_id = int(session["contextId"])
    except (ValueError, TypeError, KeyError, AttributeError):
        return Outcome("failed", reason=f"exit 0 without a session: {done.stdout.strip()[:200]}")
    return Outcome("granted", context_id=context_id)


@dataclass
class Tally:
    granted: int = 0
    refused: int = 0
    failed: int = 0
    reasons: dict = field(default_factory=dict)

    def add(self, outcome):
        setattr(self, outcome.kind, getattr(self, outcome.kind) + 1)
        if outcome.reason:
            self.reasons[outcome.reason] = self.reasons.get(outcome.reason, 0) + 1

    def report_reasons(self, indent="    "):
        for reason, count in sorted(self.reasons.items(), key=lambda item: -item[1])[:5]:
            print(f"{indent}{count} x {reason}")


def measure_capacity(command, workstations, window):
    """Closed loop: each workstation signs on again as soon as its last sign-on ended, until the window
    is over; grants per second from the start to the last outcome."""
    tally = Tally()
    lock = threading.Lock()
    start = time.monotonic()
    stop_starting = start + window
    last_outcome = [start]

    def workstation():
        while time.monotonic() < stop_starting:
            outcome = sign_on(command)
            with lock:
                tally.add(outcome)
                last_outcome[0] = time.monotonic()

    threads = [threading.Thread(target=workstation) for _ in range(workstations)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return tally.granted / (last_outcome[0] - start), tally, last_outcome[0] - start


@dataclass
class Arrival:
    scheduled: float
    started: float = 0.0
    ended: float = 0.0
    outcome: Outcome | None = None

    @property
    def wait(self):
        return self.ended - self.scheduled


def run_arrivals(command, rate, count):
    """Starts sign-on i at i/rate seconds, each in a thread of its own, whatever the others do."""
    arrivals = []
    threads = []
    lock = threading.Lock()
    in_flight = [0, 0]  # now, most

    def one(arrival):
        arrival.started = time.monotonic()
        arrival.outcome = sign_on(command)
        arrival.ended = time.monotonic()
        with lock:
            in_flight[0] -= 1

    start = time.monotonic() + 0.2  # the first arrival is due once the loop runs
    for i in range(count):
        arrival = Arrival(scheduled=start + i / rate)
        delay = arrival.scheduled - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        with lock:
            in_flight[0] += 1
            in_flight[1] = max(in_flight[1], in_flight[0])
        thread = threading.Thread(target=one, args=(arrival,))
        thread.start()
        arrivals.append(arrival)
        threads.append(thread)
    for thread in threads:
        thread.join()
    return arrivals, in_flight[1]


def percentile(sorted_values, p):
    """Nearest rank: the smallest value that at least p percent of the values do not exceed."""
    rank = max(1, math.ceil(p / 100 * len(sorted_values)))
    return sorted_values[rank - 1]


def journal_rows(operator, first_stamp, last_stamp):
    """The journal's context ids of the operator within the window, read straight from the server as the
    schema's owner (the workstations may not read the journal)."""
    query = (f"SELECT context_id FROM sign_ons WHERE operator_name = '{operator}' "
             f"AND session_time BETWEEN '{first_stamp}' AND '{last_stamp}'")
    psql = os.path.join(os.environ.get("VARNEL_PG_BIN", "/usr/bin"), "psql")
    done = subprocess.run(
        [psql, "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", os.environ["VARNEL_TEST_PG_HOST"],
         "-p", os.environ["VARNEL_TEST_PG_PORT"], "-U", os.environ["VARNEL_TEST_PG_USER"], "-d", "bench",
         "-c", query],
        env={**os.environ, "PGPASSWORD": os.environ["VARNEL_TEST_PG_PASSWORD"]},
        stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True)
    return [int(line) for line in done.stdout.split()]


def utc_stamp(seconds):
    # The journal's own form of its time (session_time, UTC, to the second): compared as text.
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(seconds))


def positive_float(text):
    value = float(text)
    if not value > 0 or math.isinf(value):
        raise argparse.ArgumentTypeError(f"must be a number above 0: {text}")
    return value


def positive_int(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be 1 or more: {text}")
    return value


def parser():
    p = argparse.ArgumentParser(
        prog="bash bench/server/shift-start.sh",
        description="Sign-ons at a steady rate through the pooler (TLS), open loop: the wait of each from "
        "its arrival to its outcome, and the journal checked for every grant.")
    rate = p.add_mutually_exclusive_group()
    rate.add_argument("--rate", type=positive_float, help="arrivals per second (no capacity measured)")
    rate.add_argument("--fraction", type=positive_float, default=GOAL_FRACTION,
                      help="arrivals at this fraction of the capacity measured first (default %(default)s)")
    p.add_argument("--count", type=positive_int, default=300, help="arrivals (default %(default)s)")
    p.add_argument("--workstations", type=positive_int, default=4,
                   help="workstations at once while the capacity is measured (default %(default)s)")
    p.add_argument("--window", type=positive_float, default=10.0,
                   help="seconds the capacity is measured over (default %(default)s)")
    # Set by shift-start.sh, not by hand.
    p.add_argument("--check-only", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--host", default="build/bin/login-host", help=argparse.SUPPRESS)
    p.add_argument("--operator", default="SHIFT", help=argparse.SUPPRESS)
    p.add_argument("--capacity-operator", default="BENCH", help=argparse.SUPPRESS)
    return p


def host_command(host, operator):
    # The operators of this site have the password NAME1 (bench/server/site.sh).
    return [host, "/NoLoginScreen=1", f"/UserName={operator}", f"/Password={operator}1", "--json"]


def main(argv):
    try:
        args = parser().parse_args(argv)
    except SystemExit as done:
        # The check before the site is made tells --help (3: nothing more to do) from bad arguments.
        if done.code == 0 and "--check-only" in argv:
            return 3
        raise
    if args.check_only:
        return 0
    command = host_command(args.host, args.operator)
    capacity_command = host_command(args.host, args.capacity_operator)

    print("shift start through the pooler (TLS), each arrival a headless sign-on (login-host):")
    warm = sign_on(capacity_command)  # also proves the site works before anything is timed
    if warm.kind != "granted":
        print(f"bench: the first sign-on was {warm.kind}: {warm.reason}", file=sys.stderr)
        return 1

    capacity = None
    if args.rate is not None:
        rate = args.rate
    else:
        capacity, tally, elapsed = measure_capacity(capacity_command, args.workstations, args.window)
        print(f"  capacity, closed loop, {args.workstations} workstations at once over {elapsed:.1f} s: "
              f"{capacity:.2f} sign-ons/s ({tally.granted} granted, {tally.refused} refused, "
              f"{tally.failed} failed)")
        tally.report_reasons()
        if tally.granted == 0 or tally.refused or tally.failed:
            print("bench: the capacity cannot be measured with sign-ons that do not succeed", file=sys.stderr)
            return 1
        rate = capacity * args.fraction
        time.sleep(1)  # the last capacity sign-ons' server work is over before the first arrival

    first_wall = time.time()
    arrivals, most_at_once = run_arrivals(command, rate, args.count)
    last_wall = time.time()
    span = arrivals[-1].scheduled - arrivals[0].scheduled

    tally = Tally()
    for arrival in arrivals:
        tally.add(arrival.outcome)
    granted_ids = [a.outcome.context_id for a in arrivals if a.outcome.kind == "granted"]
    journal = journal_rows(args.operator, utc_stamp(math.floor(first_wall) - 1),
                           utc_stamp(math.ceil(last_wall) + 1))
    lost = len(set(granted_ids) - set(journal))
    not_granted_here = len(set(journal) - set(granted_ids))

    waits = sorted(a.wait for a in arrivals)
    p50, p90, p99 = (percentile(waits, p) for p in (50, 90, 99))
    latest_start = max(a.started - a.scheduled for a in arrivals)

    of_capacity = f" ({args.fraction:.2f} of capacity)" if capacity is not None else " (given)"
    print(f"  rate: {rate:.2f} arrivals/s{of_capacity}, open loop; count: {args.count} over {span:.1f} s")
    print(f"  granted {tally.granted}, refused {tally.refused}, failed {tally.failed}")
    tally.report_reasons()
    print(f"  journaled {len(journal)} (grants missing from the journal: {lost}, "
          f"rows of no grant of this run: {not_granted_here})")
    print(f"  wait from the arrival to the outcome, every arrival: p50 {p50 * 1000:.0f} ms, "
          f"p90 {p90 * 1000:.0f} ms, p99 {p99 * 1000:.0f} ms, max {waits[-1] * 1000:.0f} ms")
    print(f"  sign-ons at once: at most {most_at_once}; latest start {latest_start * 1000:.1f} ms after its "
          f"arrival")
    every_arrival_kept = tally.granted == args.count and lost == 0 and not_granted_here == 0
    holds = p99 < GOAL_P99_SECONDS and every_arrival_kept
    verdict = "holds" if holds else "does not hold"
    terms = f"p99 under {GOAL_P99_SECONDS} s, every arrival granted and journaled"
    if capacity is not None and math.isclose(args.fraction, GOAL_FRACTION):
        print(f"  goal at {GOAL_FRACTION} of capacity ({terms}): {verdict}")
    else:
        print(f"  the goal's terms ({terms}), at this rate rather than {GOAL_FRACTION} of capacity: "
              f"{verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
