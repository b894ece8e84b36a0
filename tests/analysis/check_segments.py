#!/usr/bin/python3
"""An independent check of `mirava --segments` and `mirava --report`: the segment means and StO2
slopes are computed again from the saved measurement file with a few lines of Python (csv and
statistics) and compared; the report is read back with poppler (pdfinfo: one A4 page; pdftotext:
the facts and the table); the exit codes of the batch conversion hold for both commands.

Usage: check_segments.py MIRAVA SAMPLE_WRITER FIXTURE_FOLDER WORKDIR
"""

import csv
import os
import stat
import statistics
import subprocess
import sys
import unicodedata


def expect(cond, msg):
    if not cond:
        raise AssertionError(msg)


def run(*args):
    p = subprocess.run(list(args), capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def read_file(path):
    """Per channel: a list of (seq, values or None) rows and the marks as line indexes."""
    with open(path, newline="") as f:
        lines = list(csv.reader(f))
    interval = int(lines[0][3]) / 1000.0
    channels = 2 if len(lines[0]) == 19 else 1
    data = lines[5:]
    rows = [[] for _ in range(channels)]
    user, sensor = set(), [set() for _ in range(channels)]
    for i, line in enumerate(data):
        seq = int(line[1])
        for c in range(channels):
            b = 2 + 13 * c
            block = line[b:b + 13]
            event = block[1]
            if event == "S1":
                user.add(i)
            elif event == "S2":
                sensor[c].add(i)
            if all(x.strip() == "" for x in block) or block[2] == "E":
                rows[c].append((seq, None))
                continue
            oxhb, dxhb, tohb, sto2 = (float(x) for x in block[3:7])
            rows[c].append((seq, (sto2, oxhb, dxhb, tohb)))
    return interval, rows, user, sensor


def slope_per_minute(points):
    xs = [t / 60.0 for t, _ in points]
    ys = [v for _, v in points]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def expected_segments(interval, rows, user, sensor):
    out = []
    for c, channel in enumerate(rows):
        n = len(channel)
        marks = sorted(m for m in user | sensor[c] if m < n)
        spans = [(0, n)]
        if marks:
            bounds = [0] + [m for m in marks if m > 0] + [n]
            spans += list(zip(bounds, bounds[1:]))
        for number, (a, b) in enumerate(spans):
            valid = [(seq * interval, v) for seq, v in channel[a:b] if v is not None]
            out.append({
                "ch": "CH%d" % (c + 1),
                "number": number,
                "start": channel[a][0] * interval,
                "valid": len(valid),
                "sto2_mean": statistics.fmean(v[0] for _, v in valid) if valid else None,
                "hbo_mean": statistics.fmean(v[1] for _, v in valid) if valid else None,
                "hbt_mean": statistics.fmean(v[3] for _, v in valid) if valid else None,
                "slope": slope_per_minute([(t, v[0]) for t, v in valid]) if len(valid) > 1 else None,
            })
    return out


def parse_tsv(text):
    lines = text.rstrip("\n").split("\n")
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:]]


def close(got, want, tol, what):
    if want is None:
        expect(got == "", "%s: expected no figure, got %r" % (what, got))
    else:
        expect(got != "" and abs(float(got) - want) <= tol, "%s: %r against %.6f" % (what, got, want))


def main():
    mirava, writer, fixtures, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    sample = os.path.join(work, "sample.csv")
    rc, _, err = run(writer, sample, "3000")
    expect(rc == 0, "sample file: %s" % err)

    # The segments against Python's own reading of the file.
    rc, out, err = run(mirava, "--segments", sample)
    expect(rc == 0, "--segments: rc %d %s" % (rc, err))
    got = parse_tsv(out)
    want = expected_segments(*read_file(sample))
    expect(len(got) == len(want), "%d segments, expected %d" % (len(got), len(want)))
    expect(len(want) > 6, "the sample has marks in both channels")
    for g, w in zip(got, want):
        what = "%s segment %d" % (w["ch"], w["number"])
        expect(g["CH"] == w["ch"] and int(g["SEGMENT"]) == w["number"], what + " order")
        expect(int(g["VALID"]) == w["valid"], "%s valid %s, expected %d" % (what, g["VALID"], w["valid"]))
        close(g["START[s]"], w["start"], 1e-3, what + " start")
        close(g["StO2_MEAN[%]"], w["sto2_mean"], 2e-3, what + " StO2 mean")
        close(g["HbO_MEAN[mM]"], w["hbo_mean"], 2e-5, what + " HbO mean")
        close(g["HbT_MEAN[mM]"], w["hbt_mean"], 2e-5, what + " HbT mean")
        close(g["StO2_SLOPE[%/min]"], w["slope"], 2e-3 * max(1.0, abs(w["slope"] or 0)), what + " slope")

    # The report: one A4 page with the facts and the table.
    pdf = os.path.join(work, "report.pdf")
    if os.path.exists(pdf):
        os.remove(pdf)
    rc, _, err = run(mirava, "--report", sample, pdf)
    expect(rc == 0, "--report: rc %d %s" % (rc, err))
    expect(stat.S_IMODE(os.stat(pdf).st_mode) == 0o600, "the report is private")
    rc, info, _ = run("pdfinfo", pdf)
    expect(rc == 0 and "Pages:           1\n" in info, "one page: %s" % info)
    expect("Page size:       595 x 842 pts (A4)" in info, "A4: %s" % info)
    rc, text, _ = run("pdftotext", "-layout", pdf, "-")
    # CJK fonts map some ideographs to their radicals' code points; NFKC folds them back.
    text = unicodedata.normalize("NFKC", text)
    for fact in ["sample.csv", "Lx270-0001", "Lx270-0002", "2024/03/18 14:02:09", "100 ms", "±4 G", "±500 deg/s",
                 "12.5 mm", "8.0 mm", "0:04:59"]:
        expect(fact in text, "fact %r missing from the report" % fact)
    rows = [line.split() for line in text.splitlines() if line.startswith("CH1 ") or line.startswith("CH2 ")]
    table = [r for r in rows if len(r) > 3 and r[1].isdigit()]
    expect(len(table) == len(want), "%d table rows, expected %d" % (len(table), len(want)))
    for r, w in zip(table, want):
        if w["sto2_mean"] is not None:
            expect(("%.2f" % w["sto2_mean"]) in r, "row %s lacks mean %.2f" % (r, w["sto2_mean"]))

    # The batch conversion's exit codes.
    rc, _, err = run(mirava, "--segments", os.path.join(work, "missing.csv"))
    expect(rc == 1 and "missing.csv" in err, "missing input: %d %r" % (rc, err))
    rc, _, err = run(mirava, "--report", os.path.join(fixtures, "format_error.csv"), pdf)
    expect(rc == 2 and "データフォーマットが違います！！" in err, "format error: %d %r" % (rc, err))
    rc, _, _ = run(mirava, "--segments")
    expect(rc == 64, "usage: %d" % rc)
    rc, _, _ = run(mirava, "--report", sample)
    expect(rc == 64, "usage: %d" % rc)
    rc, _, err = run(mirava, "--report", sample, os.path.join(work, "no-such-folder", "r.pdf"))
    expect(rc == 3 and "r.pdf" in err, "cannot write: %d %r" % (rc, err))
    # The short layout has no HbO: its figures stay empty, StO2 and HbT are there.
    rc, out, _ = run(mirava, "--segments", os.path.join(fixtures, "short_layout.csv"))
    expect(rc == 0, "short layout")
    first = parse_tsv(out)[0]
    expect(first["HbO_MEAN[mM]"] == "" and first["HbT_MEAN[mM]"] != "" and first["StO2_MEAN[%]"] != "",
           "short layout figures %r" % first)
    print("segments and report agree")


if __name__ == "__main__":
    main()
