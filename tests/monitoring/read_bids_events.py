#!/usr/bin/python3
"""Reads an events file (NAME_events.tsv) and its data dictionary (NAME_events.json) as a BIDS
reader does and prints what it found: "ROW<TAB>onset<TAB>duration<TAB>trial_type<TAB>value" for
each row whose trial_type starts with the given prefix, then "TOTAL<TAB>key<TAB>value" for each key
of the dictionary that is not a column. Exits 1 with a reason when the file is not a BIDS events
file: onset and duration not the first columns, a number that is not one, a negative duration, a
column the dictionary does not describe or a trial_type it does not list.

Usage: read_bids_events.py EVENTS_TSV PREFIX
"""

import csv
import json
import math
import sys


def fail(why):
    print(why, file=sys.stderr)
    sys.exit(1)


def main():
    path, prefix = sys.argv[1], sys.argv[2]
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f, delimiter="\t")
        rows = list(reader)
        columns = reader.fieldnames
    if columns[:2] != ["onset", "duration"]:
        fail("onset and duration must come first: %r" % columns)
    with open(path[: -len(".tsv")] + ".json", encoding="utf-8") as f:
        dictionary = json.load(f)
    for c in columns:
        if c not in dictionary or "Description" not in dictionary[c]:
            fail("column %s not described" % c)
    levels = dictionary["trial_type"]["Levels"]
    for r in rows:
        onset, duration = float(r["onset"]), float(r["duration"])
        if not (math.isfinite(onset) and math.isfinite(duration)) or duration < 0:
            fail("not a span: %r" % r)
        if r["trial_type"] not in levels:
            fail("trial_type %s not listed" % r["trial_type"])
        if r["trial_type"].startswith(prefix):
            print("ROW\t%s\t%s\t%s\t%s" % (r["onset"], r["duration"], r["trial_type"], r["value"]))
    for key, entry in dictionary.items():
        if key in columns:
            continue
        if "Description" not in entry or "Value" not in entry:
            fail("total %s without description or value" % key)
        print("TOTAL\t%s\t%s" % (key, entry["Value"]))


main()
