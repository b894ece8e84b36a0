#!/usr/bin/python3
"""Opens a measurement file written by the program's own encoder in common tools.

1. Python's csv module: every line parses, the five header lines and the data columns are as the
   record put in, numeric columns parse as floats.
2. LibreOffice Calc (headless), when asked: the file converts to xlsx, the numeric columns arrive as
   number cells, and a csv written back from the xlsx holds the same values.

Usage: check_csv_tools.py SAMPLE_TOOL WORKDIR [--libreoffice SOFFICE]
SAMPLE_TOOL is the mirava_sample_file program (tests/files/WriteSampleFile.cpp).
"""

import argparse
import csv
import json
import math
import os
import re
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ET

BLOCK = ["BATT[V]", "EVENT", "ERROR", "OXHb[mM]", "DXHb[mM]", "TOHb[mM]", "Sto2[%]",
         "AccX[G]", "AccY[G]", "AccZ[G]", "GyrX[deg/s]", "GyrY[deg/s]", "GyrZ[deg/s]"]
COLUMNS = ["TIME", "SEQ"] + BLOCK + BLOCK
NUMERIC_IN_BLOCK = [0] + list(range(3, 13))  # every block column but EVENT and ERROR
# Decimals the file gives each block column: the haemoglobin values carry 4, so their sum may be
# off by one unit of the last place from the rounded parts.
HB_TOLERANCE = 1.5e-4

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
    return cond


def block_start(ch):
    return 2 + 13 * ch


def parse_time(text):
    m = re.fullmatch(r"(\d{2,}):(\d{2}):(\d{2})", text)
    return None if m is None else int(m[1]) * 3600 + int(m[2]) * 60 + int(m[3])


def check_with_csv_module(path, manifest):
    """Returns the data rows as read by the csv module."""
    with open(path, "rb") as f:
        raw = f.read()
    check(raw.endswith(b"\r\n") and raw.count(b"\r\n") == raw.count(b"\n"),
          "every line ends with CR LF")
    with open(path, newline="", encoding="ascii") as f:
        rows = list(csv.reader(f, strict=True))

    lines = manifest["lines"]
    check(len(rows) == 5 + lines, f"{len(rows)} rows, expected 5 header lines + {lines} data lines")
    head = rows[:5]
    s0, s1 = manifest["serials"]
    check(head[0][:4] == ["S/N", s0, "RATE", str(manifest["intervalMs"])], f"line 1: {head[0][:4]}")
    check(head[0][15:17] == ["S/N", s1], f"line 1, channel 2: {head[0][15:]}")
    for n, key in ((1, "START"), (2, "END")):
        check(re.fullmatch(key + r" +\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}", head[n][0]) is not None
              and head[n][0][:len(key)] == head[n][15][:len(key)], f"line {n + 1}: {head[n]}")
    check(head[3][2] == "CH1" and head[3][15] == "CH2", f"line 4: {head[3]}")
    check(head[4] == COLUMNS, f"column names: {head[4]}")

    data = rows[5:]
    present = [set(s) for s in manifest["seqs"]]
    events = [{s: "S1" for s in manifest["userEvents"]}, {}]
    for ch in (0, 1):
        for s in manifest["sensorEvents"][ch]:
            events[ch].setdefault(s, "S2")
    errors = [set(e) for e in manifest["errors"]]
    bad = 0
    for k, row in enumerate(data):
        ok = check(len(row) == len(COLUMNS), f"data line {k}: {len(row)} fields")
        ok = ok and check(row[1] == str(k), f"data line {k}: SEQ {row[1]}")
        ok = ok and check(parse_time(row[0]) == k * manifest["intervalMs"] // 1000,
                          f"data line {k}: TIME {row[0]}")
        for ch in (0, 1):
            if not ok:
                break
            b = row[block_start(ch):block_start(ch) + 13]
            if k not in present[ch]:
                ok = check(all(v == "" for v in b), f"data line {k}: channel {ch + 1} not empty")
                continue
            ok = check(b[1] == events[ch].get(k, ""), f"data line {k}: EVENT {b[1]!r}, channel {ch + 1}")
            ok = ok and check(b[2] == ("E" if k in errors[ch] else ""),
                              f"data line {k}: ERROR {b[2]!r}, channel {ch + 1}")
            try:
                v = [float(b[i]) for i in NUMERIC_IN_BLOCK]
            except ValueError as e:
                ok = check(False, f"data line {k}, channel {ch + 1}: {e}")
                continue
            batt, oxhb, dxhb, tohb, sto2 = v[0], v[1], v[2], v[3], v[4]
            ok = ok and check(all(math.isfinite(x) for x in v), f"data line {k}: non-finite value")
            ok = ok and check(abs(oxhb + dxhb - tohb) <= HB_TOLERANCE,
                              f"data line {k}: TOHb {tohb} is not OXHb + DXHb")
            ok = ok and check(0 <= sto2 <= 100 and 3.0 < batt < 4.5,
                              f"data line {k}: StO2 {sto2} or BATT {batt} out of range")
        if not ok:
            bad += 1
            if bad > 5:
                failures.append("stopped after five bad data lines")
                break
    return data


def soffice(exe, profile, *args):
    cmd = [exe, f"-env:UserInstallation=file://{profile}", "--headless", "--norestore", *args]
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({r.returncode}):\n{r.stdout}{r.stderr}")


def cell_position(ref):
    """(row, column) from 0 of an A1 reference."""
    letters = re.match(r"[A-Z]+", ref)[0]
    n = 0
    for c in letters:
        n = n * 26 + ord(c) - 64
    return int(ref[len(letters):]) - 1, n - 1


def read_xlsx(path):
    """The first sheet as {(row, col): (type, text)}: type "n" for a number cell, "s" for text."""
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(path) as z:
        shared = []
        if "xl/sharedStrings.xml" in z.namelist():
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", ns):
                shared.append("".join(t.text or "" for t in si.iter(f"{{{ns['m']}}}t")))
        sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    cells = {}
    for c in sheet.iter(f"{{{ns['m']}}}c"):
        v = c.find("m:v", ns)
        if v is None:
            continue
        t = c.get("t", "n")
        text = shared[int(v.text)] if t == "s" else v.text
        cells[cell_position(c.get("r"))] = ("n" if t == "n" else "s", text)
    return cells


def same_number(a, b):
    return math.isclose(float(a), float(b), rel_tol=1e-12, abs_tol=1e-12)


def check_with_libreoffice(exe, path, data, workdir):
    profile = os.path.join(os.path.abspath(workdir), "lo-profile")
    xlsx_dir = os.path.join(workdir, "xlsx")
    back_dir = os.path.join(workdir, "back")
    # The import a user gets from the dialog's defaults, spelled out so that the locale does not
    # change it: comma separated, UTF-8, from line 1, no special number detection (TIME stays text),
    # spaces kept (Calc still reads the right-aligned numbers as numbers).
    soffice(exe, profile, "--infilter=CSV:44,34,76,1,,1033,false,false,false,false,false",
            "--convert-to", "xlsx", "--outdir", xlsx_dir, path)
    xlsx = os.path.join(xlsx_dir, os.path.splitext(os.path.basename(path))[0] + ".xlsx")
    if not check(os.path.isfile(xlsx), "LibreOffice wrote no xlsx file"):
        return
    cells = read_xlsx(xlsx)
    bad = 0
    for k, row in enumerate(data):
        r = 5 + k
        for col, text in enumerate(row):
            got = cells.get((r, col))
            if text == "":
                ok = check(got is None, f"xlsx cell ({r + 1},{col + 1}) should be empty: {got}")
            elif col == 1 or (col >= 2 and (col - 2) % 13 in NUMERIC_IN_BLOCK):
                ok = check(got is not None and got[0] == "n" and same_number(got[1], text),
                           f"xlsx cell ({r + 1},{col + 1}): {got}, file has {text!r}")
            else:
                ok = check(got is not None and got[1] == text,
                           f"xlsx cell ({r + 1},{col + 1}): {got}, file has {text!r}")
            if not ok:
                bad += 1
                break
        if bad > 5:
            failures.append("stopped after five bad xlsx rows")
            break

    # And back to csv from the workbook: every value the same, numbers compared as numbers.
    soffice(exe, profile, "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false",
            "--outdir", back_dir, xlsx)
    back = os.path.join(back_dir, os.path.basename(xlsx)[:-5] + ".csv")
    if not check(os.path.isfile(back), "LibreOffice wrote no csv file from the xlsx"):
        return
    with open(back, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))[5:]
    check(len(rows) == len(data), f"round trip: {len(rows)} data lines, expected {len(data)}")
    bad = 0
    for k, (a, b) in enumerate(zip(data, rows)):
        b = b + [""] * (len(a) - len(b))
        for col, (x, y) in enumerate(zip(a, b)):
            x = x.strip()
            try:
                ok = same_number(x, y) if x and col > 0 and y else x == y
            except ValueError:
                ok = x == y
            if not check(ok, f"round trip, data line {k}, column {col + 1}: {x!r} became {y!r}"):
                bad += 1
                break
        if bad > 5:
            failures.append("stopped after five bad round-trip lines")
            break


def main():
    p = argparse.ArgumentParser()
    p.add_argument("sample_tool")
    p.add_argument("workdir")
    p.add_argument("--libreoffice", metavar="SOFFICE")
    p.add_argument("--samples", type=int, default=3000)
    a = p.parse_args()
    os.makedirs(a.workdir, exist_ok=True)
    path = os.path.join(a.workdir, "two_channels.csv")
    r = subprocess.run([a.sample_tool, path, str(a.samples)], capture_output=True, text=True, check=True)
    manifest = json.loads(r.stdout)

    data = check_with_csv_module(path, manifest)
    print(f"csv module: {len(data)} data lines read")
    if a.libreoffice and not failures:
        check_with_libreoffice(a.libreoffice, path, data, a.workdir)
        print("LibreOffice: converted to xlsx and back to csv")
    for f in failures:
        print("FAIL:", f)
    print("OK" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
