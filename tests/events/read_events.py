#!/usr/bin/python3
"""Reads an events file (NAME_events.tsv) as other programs read it and prints its trial_type column:
one line per row and way of reading, "WAY<TAB>HEX" with the label's UTF-8 bytes in hex, or
"missing" for a value the reader took for none.

Ways: "csv" (Python's csv module), "pandas-bids" (pandas as a BIDS events file is read: only "n/a"
is no value) and "pandas" (pandas' defaults).

Usage: read_events.py FILE
"""

import csv
import sys

import pandas


def show(way, values):
    for v in values:
        if isinstance(v, str):
            print("%s\t%s" % (way, v.encode("utf-8").hex()))
        else:
            print("%s\tmissing" % way)


def main():
    path = sys.argv[1]
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    show("csv", [r["trial_type"] for r in rows])
    bids = pandas.read_csv(path, sep="\t", dtype=str, keep_default_na=False, na_values=["n/a"])
    show("pandas-bids", bids["trial_type"])
    plain = pandas.read_csv(path, sep="\t", dtype=str)
    show("pandas", plain["trial_type"])


main()
