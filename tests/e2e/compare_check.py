#!/usr/bin/env python3
"""analyzekelvora --compare from the outside, read back with Python's json.

- An export compared with itself: no change, and every other output byte
  and the console as without --compare; nothing is written beside the old
  export.
- Two bases: exit 2 with one line on standard error and nothing written;
  with --force the comparison is made and names the other serial number.
- A damaged old export: the warnings a run on it gives, each marked as the
  old export's, and the comparison of what can be read.
- The generator's later exports (--later-by) over many seeds: the multiset
  of (area, what, key, field) in changes.json equals the list of what was
  planted, exactly.

Usage: compare_check.py ANALYZER MKEXPORT WORK-DIR [SEEDS]
"""
import collections
import filecmp
import json
import os
import re
import shutil
import subprocess
import sys

analyzer, mkexport, work = sys.argv[1:4]
seeds = int(sys.argv[4]) if len(sys.argv) > 4 else 40
failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL [compare]: " + msg, file=sys.stderr)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", **kw)


def gen(dest, *args):
    r = run([mkexport, *args, dest])
    if r.returncode != 0:
        raise SystemExit("kelvora-mkexport %s failed: %s" % (" ".join(args), r.stderr))


def changes_of(out):
    base = [d for d in os.listdir(out) if d.startswith("Base_")]
    if len(base) != 1:
        fail("%s holds %s" % (out, base))
        return None
    path = os.path.join(out, base[0], base[0] + "_changes.json")
    if not os.path.exists(path):
        fail("no changes file in " + out)
        return None
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    # The counts add up to the list.
    counts = collections.Counter(c["area"] for c in doc["changes"])
    for area in ("nodes", "health", "base", "config", "logs", "images"):
        if doc["counts"][area] != counts.get(area, 0):
            fail("%s: counts[%s] %d, listed %d" % (path, area, doc["counts"][area], counts.get(area, 0)))
    if doc["counts"]["total"] != len(doc["changes"]):
        fail("%s: total %d of %d changes" % (path, doc["counts"]["total"], len(doc["changes"])))
    return doc


def tree_files(root):
    out = []
    for d, _, files in os.walk(root):
        out += [os.path.relpath(os.path.join(d, f), root) for f in files]
    return sorted(out)


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# --- An export compared with itself --------------------------------------
old = os.path.join(work, "self_old")
gen(old, "--preset", "demo", "--seed", "31")
new = os.path.join(work, "self_new")
shutil.copytree(old, new)
before = tree_files(old)
plain = run([analyzer, "-o", os.path.join(work, "self_plain"), new])
comp = run([analyzer, "-o", os.path.join(work, "self_cmp"), "--compare", old, new])
if plain.returncode != 0 or comp.returncode != 0:
    fail("self comparison: exit %d and %d" % (plain.returncode, comp.returncode))
if plain.stdout != comp.stdout or plain.stderr != comp.stderr:
    fail("self comparison: --compare changed the console or standard error")
if tree_files(old) != before:
    fail("self comparison: something was written beside the old export")
doc = changes_of(os.path.join(work, "self_cmp"))
if doc is not None and doc["changes"]:
    fail("an export compared with itself reports %d changes: %s" % (len(doc["changes"]), doc["changes"][:3]))
cmp_files = [f for f in tree_files(os.path.join(work, "self_cmp")) if not f.endswith("_changes.json")]
if cmp_files != tree_files(os.path.join(work, "self_plain")):
    fail("self comparison: other files written than without --compare")
else:
    _, mismatch, errors = filecmp.cmpfiles(os.path.join(work, "self_plain"), os.path.join(work, "self_cmp"),
                                           cmp_files, shallow=False)
    if mismatch or errors:
        fail("self comparison: --compare changed %s" % (mismatch + errors)[:5])

# --- Two bases -------------------------------------------------------------
other = os.path.join(work, "other_base")
gen(other, "--preset", "demo", "--seed", "31", "--base-sn", "7654321")
out = os.path.join(work, "two_bases")
r = run([analyzer, "-o", out, "--compare", other, new])
if r.returncode != 2:
    fail("two bases: exit %d, not 2" % r.returncode)
if not re.fullmatch(r"analyzekelvora: the exports are of two bases \(7654321 in '.*', 1204711 here\); "
                    r"--force compares them anyway \(see --help\)\n", r.stderr):
    fail("two bases: standard error %r" % r.stderr)
if os.path.exists(out) and os.listdir(out):
    fail("two bases: something was written")
r = run([analyzer, "-o", out, "--force", "--compare", other, new])
if r.returncode != 0:
    fail("two bases with --force: exit %d" % r.returncode)
doc = changes_of(out)
if doc is not None and {"area": "base", "what": "changed", "key": "Serial Number", "old": "7654321",
                        "new": "1204711"} not in doc["changes"]:
    fail("two bases with --force: the serial number is not named as changed")

# --- A damaged old export --------------------------------------------------
damaged = os.path.join(work, "damaged_old")
gen(damaged, "--preset", "demo", "--seed", "31", "--truncate", "nodestatus.bin:490", "--omit", "zones.bin")
alone = run([analyzer, "-o", os.path.join(work, "damaged_alone"), damaged])
expected = "".join("Warning: old export: " + line[len("Warning: "):] + "\n"
                   for line in alone.stderr.splitlines() if line.startswith("Warning: "))
if not expected:
    fail("the damaged export gives no warning of its own")
r = run([analyzer, "-o", os.path.join(work, "damaged_cmp"), "--compare", damaged, new])
if r.returncode != 0:
    fail("damaged old export: exit %d" % r.returncode)
if r.stderr != expected:
    fail("damaged old export: standard error %r, expected %r" % (r.stderr, expected))
r = run([analyzer, "--strict", "-o", os.path.join(work, "damaged_cmp"), "--compare", damaged, new])
if r.returncode != 3:
    fail("damaged old export under --strict: exit %d, not 3" % r.returncode)
doc = changes_of(os.path.join(work, "damaged_cmp"))
if doc is not None:
    got = collections.Counter((c["area"], c["what"]) for c in doc["changes"])
    # The cut node table lost its last nodes, which now come back as added
    # (and the nodes the tree placed below them have their place again);
    # the missing zones come as added rows. Nothing else changed.
    if set(got) - {("nodes", "moved")} != {("nodes", "added"), ("config", "added")}:
        fail("damaged old export: changes %s" % dict(got))
    zones = [c for c in doc["changes"] if c["key"].startswith("zones/")]
    if not zones:
        fail("damaged old export: the zones it lacked are not named as added")

# --- The generator's planted changes, over many seeds ----------------------
def planted_keys(path):
    """The generator's planted list (JSON Lines, one change a line, in the
    names of changes.json, docs/CHANGES.md) as a multiset of (area, what,
    key, field)."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip():
                continue
            c = json.loads(line)
            out.append((c["area"], c["what"], str(c["key"]), c.get("field") or None))
    return collections.Counter(out)


presets = [("demo", []), ("minimal", []), ("demo", ["--base-version", "1", "--routing", "config"]),
           ("demo", ["--routing", "mixed"])]
checked = 0
for seed in range(1, seeds + 1):
    preset, extra = presets[seed % len(presets)]
    args = ["--preset", preset, "--seed", str(seed), *extra]
    first = os.path.join(work, "planted_first")
    later = os.path.join(work, "planted_later")
    planted = os.path.join(work, "planted.jsonl")
    out = os.path.join(work, "planted_out")
    for d in (first, later, out):
        shutil.rmtree(d, ignore_errors=True)
    gen(first, *args)
    gen(later, *args, "--later-by", str(30 + seed % 150), "--planted", planted)
    r = run([analyzer, "-o", out, "--compare", first, later])
    if r.returncode != 0:
        fail("seed %d: exit %d: %s" % (seed, r.returncode, r.stderr))
        continue
    doc = changes_of(out)
    if doc is None:
        continue
    got = collections.Counter((c["area"], c["what"], c["key"], c.get("field")) for c in doc["changes"])
    want = planted_keys(planted)
    if got != want:
        fail("seed %d (%s): found but not planted %s; planted but not found %s"
             % (seed, " ".join(args), sorted((got - want).elements())[:8], sorted((want - got).elements())[:8]))
    checked += 1

# With --timeline the new records are in the timeline, not listed again;
# without it the file lists them, with counts that add up.
for timeline in (False, True):
    out = os.path.join(work, "records_%d" % timeline)
    r = run([analyzer, "-o", out, "--compare", first, later] + (["--timeline"] if timeline else []))
    doc = changes_of(out) if r.returncode == 0 else None
    logs = [c for c in (doc or {"changes": []})["changes"] if c["what"] == "new_records"]
    if not logs:
        fail("no new records in the last later export (--timeline %s)" % timeline)
    for c in logs:
        if timeline and (c.get("inTimeline") is not True or "records" in c):
            fail("--timeline: the records of %s are listed in the file" % c["key"])
        if not timeline and (len(c["records"]) != c["listed"] or c["listed"] + c["notListed"] != c["count"]
                             or c["count"] > c["new"] or not all(rec["message"] for rec in c["records"])):
            fail("the new records of %s do not add up" % c["key"])

if failures:
    sys.exit(1)
print("ok [compare]: self, two bases, damaged old export; planted changes found exactly over %d seeds" % checked)
