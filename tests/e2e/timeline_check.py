#!/usr/bin/env python3
"""The timeline as a consumer reads it: JSON Lines parsed line by line with
Python's own json module, and the CSV beside it. Checks, on the bundled demo
export in two zones, on a generated export with stamps in no order and odd
values, and on logs sprinkled with bytes that need escaping:

  - every line is valid JSON, with the fields of its log;
  - the entries per log are the records of the log's export file;
  - the order: by time, equal times by log and then by record, the entries
    whose stamp cannot be shown at the end (by log, then record);
  - datetime, timestamp and the raw stamp agree; local is the same instant,
    and reads as the date the record's report writes; the message is the
    record's text in its report;
  - the CSV has one row per entry with the same values;
  - the filters choose exactly the entries a reader would choose, and bad
    values are refused with exit status 2;
  - one processor or several, the files are the same bytes; without
    --timeline or --html the filters change nothing.

Usage: timeline_check.py ANALYZER MKEXPORT FIXTURE-DIR WORK-DIR
"""
import codecs
import csv
import datetime as dt
import filecmp
import io
import json
import os
import random
import shutil
import subprocess
import sys

LOGS = ["event", "system", "alarm", "error", "tour", "gsm", "radio"]
FILES = {"event": ("eventlogrec", 16), "system": ("systemlogrec", 16),
         "alarm": ("alarmlogrec", 216), "error": ("errorlogrec", 80),
         "tour": ("tourlogrec", 20), "gsm": ("gsmstatlogrec", 28),
         "radio": ("radiologrec", 12)}
STAMP_OFFSET = 315525600
COMMON = ["datetime", "timestamp", "local", "log", "record", "sn", "kind",
          "timestamp_desc", "message", "stamp"]

analyzer, mkexport, fixture, work = [os.path.abspath(a) for a in sys.argv[1:5]]
failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL [timeline]: " + msg, file=sys.stderr)


def latin1_fallback(err):
    # The timeline's rule for bytes that are not UTF-8: each is a Latin-1
    # character.
    bad = err.object[err.start:err.end]
    return ("".join(chr(b) for b in bad), err.end)


codecs.register_error("latin1fallback", latin1_fallback)


def run(export, args, tz, cpus=None, out=None):
    cmd = [analyzer] + args
    if cpus is not None:
        cmd = ["taskset", "-c", cpus] + cmd
    env = dict(os.environ, TZ=tz)
    return subprocess.run(cmd, cwd=export, env=env, capture_output=True, text=False)


def fresh_export(name, source=None, gen_args=None):
    d = os.path.join(work, name)
    shutil.rmtree(d, ignore_errors=True)
    if source:
        os.makedirs(d)
        for f in os.listdir(source):
            if f.endswith(".bin"):
                shutil.copy(os.path.join(source, f), d)
    else:
        subprocess.run([mkexport] + gen_args + [d], check=True, capture_output=True)
    return d


def base_dir(export):
    names = [n for n in os.listdir(export) if n.startswith("Base_") and os.path.isdir(os.path.join(export, n))]
    return os.path.join(export, names[0]), names[0]


def read_jsonl(path):
    entries = []
    with open(path, "rb") as f:
        for n, raw in enumerate(f, 1):
            try:
                text = raw.decode("utf-8")  # strict: the file must be UTF-8
                entries.append(json.loads(text))
            except (UnicodeDecodeError, json.JSONDecodeError) as e:
                fail(f"{path}:{n}: not a JSON line: {e}")
    return entries


def key(e):
    if e["datetime"] is None:
        return (1, 0, LOGS.index(e["log"]), e["record"])
    return (0, e["timestamp"], LOGS.index(e["log"]), e["record"])


def check_timeline(export, tz, label):
    base, name = base_dir(export)
    entries = read_jsonl(os.path.join(base, name + "_timeline.jsonl"))
    # Counts per log: every whole record of its file.
    for log in LOGS:
        f, size = FILES[log]
        p = os.path.join(export, f + ".bin")
        want = os.path.getsize(p) // size if os.path.exists(p) else 0
        got = sum(1 for e in entries if e["log"] == log)
        if got != want:
            fail(f"{label}: {log}: {got} entries, the file holds {want} records")
    # Order.
    keys = [key(e) for e in entries]
    if keys != sorted(keys) or len(set(keys)) != len(keys):
        fail(f"{label}: entries out of order")
    reports = {}
    for log in LOGS:
        p = os.path.join(base, f"{name}_{FILES[log][0]}.csv")
        if os.path.exists(p):
            with open(p, "rb") as f:
                reports[log] = set(f.read().decode("utf-8", "latin1fallback").split("\n"))
    undated = 0
    for e in entries:
        where = f"{label}: {e['log']} record {e['record']}"
        for k in COMMON:
            if k not in e:
                fail(f"{where}: no field {k}")
                return entries
        if e["datetime"] is None:
            undated += 1
            if e["timestamp"] is not None or e["local"] is not None:
                fail(f"{where}: no datetime but a timestamp or local time")
            s = e["stamp"]
            if s != 0 and s + STAMP_OFFSET <= 0x7FFFFFFF:
                fail(f"{where}: stamp {s} has a date but no datetime")
        else:
            utc = dt.datetime.fromisoformat(e["datetime"])
            local = dt.datetime.fromisoformat(e["local"])
            if utc.utcoffset() != dt.timedelta(0):
                fail(f"{where}: datetime {e['datetime']} is not UTC")
            secs = e["stamp"] + STAMP_OFFSET
            if int(utc.timestamp()) != secs or e["timestamp"] != secs * 1000000:
                fail(f"{where}: datetime {e['datetime']} / timestamp {e['timestamp']} "
                     f"do not match stamp {e['stamp']}")
            if local != utc:
                fail(f"{where}: local {e['local']} is another instant than {e['datetime']}")
            # The report's date text of the same local time.
            text = local.strftime("%a %b %d %H:%M:%S %Y")
            if text not in e["message"]:
                fail(f"{where}: message does not show local {text}: {e['message']!r}")
        if e["log"] in reports and not all(ln in reports[e["log"]] for ln in e["message"].split("\n")):
            fail(f"{where}: message is not a line of its report: {e['message']!r}")
    # The CSV: the same entries, same values.
    with open(os.path.join(base, name + "_timeline.csv"), "rb") as f:
        rows = list(csv.reader(io.StringIO(f.read().decode("utf-8"), newline=""), delimiter=";"))
    header, rows = rows[0], rows[1:]
    if header[:len(COMMON)] != COMMON or len(rows) != len(entries):
        fail(f"{label}: CSV header {header[:len(COMMON)]} or {len(rows)} rows for {len(entries)} entries")
    else:
        for e, r in zip(entries, rows):
            row = dict(zip(header, r))
            for k in header:
                want = e.get(k)
                want = "" if want is None else str(want)
                if row[k] != want:
                    fail(f"{label}: CSV {k} of {e['log']} record {e['record']}: {row[k]!r} != {want!r}")
                    break
    return entries, undated


def check_case(export, tz, label):
    r = run(export, ["--timeline"], tz)
    if r.returncode != 0:
        fail(f"{label}: exit {r.returncode}: {r.stderr!r}")
        return None
    entries, undated = check_timeline(export, tz, label)
    line = [ln for ln in r.stdout.decode("latin-1").splitlines() if ln.startswith("+ Timeline ")]
    want = f"+ Timeline {len(entries)} entries, {undated} without a date:"
    if not line or not line[0].startswith(want):
        fail(f"{label}: console line {line} does not start {want!r}")
    return entries


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# The demo export in two zones (New York's clocks go forward inside its span).
demo = fresh_export("demo", source=fixture)
full = {}
for tz in ["Europe/Berlin", "America/New_York"]:
    full[tz] = check_case(demo, tz, f"demo {tz}")
if full["Europe/Berlin"] and sum(1 for e in full["Europe/Berlin"] if e["datetime"] is None) == 0:
    fail("demo: the fixture should hold stamps that cannot be shown")

# One processor or several: the same bytes.
base, name = base_dir(demo)
run(demo, ["--timeline"], "Europe/Berlin")
saved = os.path.join(work, "several.jsonl")
shutil.copy(os.path.join(base, name + "_timeline.jsonl"), saved)
if shutil.which("taskset"):
    run(demo, ["--timeline"], "Europe/Berlin", cpus="0")
    if not filecmp.cmp(saved, os.path.join(base, name + "_timeline.jsonl"), shallow=False):
        fail("demo: the timeline on one processor differs")

# Stamps over 30 years in no order, odd values and long logs that are read
# in blocks.
spread = fresh_export("spread", gen_args=["--preset", "demo", "--seed", "2929", "--time-order",
                                          "random", "--time-span", "11000", "--odd-values",
                                          "--records", "3000", "--radio-records", "90000"])
check_case(spread, "Europe/Berlin", "spread")

# Logs whose bytes were overwritten here and there with bytes that need care
# in JSON and CSV: quotes, backslashes, separators, control characters, line
# ends, DEL, and bytes of UTF-8 sequences whole, cut short or ill-formed (the
# texts of the records, their codes and their stamps alike). Every message
# must still read back as its report's text, and every CSV value as the JSON
# one.
damaged = fresh_export("damaged", gen_args=["--preset", "demo", "--seed", "3131", "--odd-values",
                                            "--records", "1500"])
rng = random.Random(3131)
care = [0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1F, 0x22, 0x3B, 0x5C, 0x7F, 0x80, 0xA9, 0xBF,
        0xC2, 0xC3, 0xE0, 0xE2, 0x82, 0xAC, 0xED, 0xA0, 0xF0, 0x9F, 0xF4, 0x90, 0xFF]
for log in LOGS:
    p = os.path.join(damaged, FILES[log][0] + ".bin")
    data = bytearray(open(p, "rb").read())
    for i in range(len(data)):
        if rng.random() < 0.12:
            data[i] = rng.choice(care)
    open(p, "wb").write(data)
check_case(damaged, "Asia/Kathmandu", "damaged texts")

# Filters: exactly what a reader picks out of the whole timeline.
entries = full["Europe/Berlin"] or []
dated = [e for e in entries if e["datetime"]]
if len(dated) > 20:
    t_from = dt.datetime.fromisoformat(dated[len(dated) // 3]["local"])
    t_to = dt.datetime.fromisoformat(dated[2 * len(dated) // 3]["local"])
    sn = next(e["sn"] for e in entries if e["log"] == "radio" and e["sn"] is not None)
    lo_min = t_from.replace(second=0)
    hi_min = t_to.replace(second=0)
    cases = [
        (["--from", lo_min.strftime("%Y-%m-%dT%H:%M")],
         lambda e: e["datetime"] and dt.datetime.fromisoformat(e["local"]) >= lo_min),
        (["--to", hi_min.strftime("%Y-%m-%dT%H:%M")],
         lambda e: e["datetime"] and dt.datetime.fromisoformat(e["local"]) < hi_min + dt.timedelta(minutes=1)),
        (["--from", t_from.astimezone(dt.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
          "--to", t_to.strftime("%Y-%m-%dT%H:%M:%S%z")],
         lambda e: e["datetime"] and t_from <= dt.datetime.fromisoformat(e["local"]) <= t_to),
        (["--to", t_to.strftime("%Y-%m-%d")],
         lambda e: e["datetime"] and dt.datetime.fromisoformat(e["local"]).date() <= t_to.date()),
        (["--log", "alarm", "--log", "tour"], lambda e: e["log"] in ("alarm", "tour")),
        (["--sn", str(sn)], lambda e: e["sn"] == sn),
        (["--sn", str(sn), "--log", "event", "--from", lo_min.strftime("%Y-%m-%d %H:%M")],
         lambda e: e["sn"] == sn and e["log"] == "event" and e["datetime"]
         and dt.datetime.fromisoformat(e["local"]) >= lo_min),
    ]
    for args, pick in cases:
        r = run(demo, ["--timeline"] + args, "Europe/Berlin")
        got = read_jsonl(os.path.join(base, name + "_timeline.jsonl"))
        want = [e for e in entries if pick(e)]
        if r.returncode != 0 or got != want:
            fail(f"filter {args}: {len(got)} entries, a reader picks {len(want)}")
        if not want and args[0] != "--sn":
            fail(f"filter {args}: the case chooses nothing, it tests nothing")
else:
    fail("demo: too few dated entries for the filter cases")

# The overview's timeline takes the same filters: its numbers per lane are
# those of the JSON Lines, and every lane still adds up.
if dated:
    import re
    args = ["--log", "radio", "--log", "event", "--sn", str(sn)]
    r = run(demo, ["--html", "--timeline"] + args, "Europe/Berlin")
    got = read_jsonl(os.path.join(base, name + "_timeline.jsonl"))
    with open(os.path.join(base, name + "_overview.html"), encoding="utf-8") as f:
        page = f.read()
    lanes = {m[0]: [int(x.replace(",", "")) for x in m[1:]] for m in re.findall(
        r'<tr class="lane"><td>([^<]*)</td><td class="num">([0-9,]*)</td><td class="num">([0-9,]*)</td>'
        r'<td class="num">([0-9,]*)</td><td class="num">([0-9,]*)</td></tr>', page)}
    if len(lanes) != 8:
        fail(f"overview with filters: {len(lanes)} lanes")
    for lane, (infile, drawn, filtered, undated) in lanes.items():
        want = sum(1 for e in got if e["log"] == lane and e["datetime"])
        if lane != "open alerts" and drawn != want:
            fail(f"overview with filters: {lane} draws {drawn}, the timeline has {want}")
        if drawn + filtered + undated != infile:
            fail(f"overview with filters: {lane} does not add up")
    if lanes.get("alarm", [0, 1])[1] != 0 or lanes.get("open alerts", [0, 1])[1] != 0:
        fail("overview with --log radio --log event draws alarms")

# Bad values: one line on standard error, exit 2, nothing written.
for args in (["--from", "2011-13-01"], ["--to", "2011-02-30"], ["--from", "yesterday"],
             ["--to", "2011-03-01T25:00"], ["--from", "2011-03-01T10:00+2"],
             ["--sn", "12x"], ["--sn", "4294967296"], ["--log", "events"], ["--log", ""]):
    empty = os.path.join(work, "refused")
    shutil.rmtree(empty, ignore_errors=True)
    shutil.copytree(fixture, empty)
    r = run(empty, ["--timeline"] + args, "UTC")
    lines = r.stderr.decode().splitlines()
    if r.returncode != 2 or len(lines) != 1 or r.stdout or any(n.startswith("Base_") for n in os.listdir(empty)):
        fail(f"{args}: exit {r.returncode}, stderr {lines}, not a refusal")

# Without --timeline or --html the filters change nothing.
plain = fresh_export("plain", source=fixture)
r0 = run(plain, [], "Europe/Berlin")
shutil.move(base_dir(plain)[0], os.path.join(work, "plain-ref"))
r1 = run(plain, ["--from", "2011-03-01", "--sn", "1", "--log", "radio"], "Europe/Berlin")
cmp = filecmp.dircmp(os.path.join(work, "plain-ref"), base_dir(plain)[0])
if r0.stdout != r1.stdout or cmp.diff_files or cmp.left_only or cmp.right_only:
    fail("filters without --timeline changed the output")

sys.exit(1 if failures else 0)
