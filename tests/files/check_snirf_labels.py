#!/usr/bin/python3
"""Named events in a SNIRF export, read back with MNE-Python.

mirava_sample_file writes a record with user events as CSV. This script names some of them in an
events file beside it ("NAME_events.tsv", written here by hand, as another program would), converts
the CSV with `mirava --export-snirf` and checks with MNE that each label is an annotation description
at the mark's onset, the unnamed marks stay "UserEvent", and that an events file that does not fit
the CSV is reported and left out of the export.

Usage: check_snirf_labels.py MIRAVA_SAMPLE_FILE MIRAVA WORKDIR
"""

import csv
import os
import subprocess
import sys
import warnings

HEADER = "onset\tduration\ttrial_type\tvalue\tsample\tsource\tarrival_time\n"


def expect(cond, msg):
    if not cond:
        raise AssertionError(msg)


def user_marks(path):
    """SEQ of every line whose channel 1 EVENT column holds S1, and the interval in seconds."""
    with open(path, newline="", encoding="ascii") as f:
        rows = list(csv.reader(f))
    interval = int(rows[0][3]) / 1000.0
    return [int(r[1]) for r in rows[5:] if r[3] == "S1"], interval


def annotations(path):
    import mne

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        raw = mne.io.read_raw_snirf(path, preload=False, verbose="error")
    return sorted((round(float(a["onset"]), 6), a["description"]) for a in raw.annotations
                  if not a["description"].startswith(("SensorEvent", "BAD_link_loss")))


def export(mirava, csv_path, out):
    if os.path.exists(out):
        os.remove(out)
    return subprocess.run([mirava, "--export-snirf", csv_path, out], check=True, stderr=subprocess.PIPE,
                          text=True).stderr


def main():
    sample_tool, mirava, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    csv_path = os.path.join(work, "labels.csv")
    sidecar = os.path.join(work, "labels_events.tsv")
    out = os.path.join(work, "labels.snirf")
    subprocess.run([sample_tool, csv_path, "1000", os.path.join(work, "direct.snirf")], check=True,
                   stdout=subprocess.DEVNULL)
    marks, interval = user_marks(csv_path)
    expect(len(marks) >= 2, "the sample record has at least two user marks: %s" % marks)
    # The first named (a label with a space and Japanese), the others left unnamed.
    labels = {marks[0]: "カフ加圧 cuff"}
    with open(sidecar, "w", encoding="utf-8", newline="") as f:
        f.write(HEADER)
        for seq in sorted(labels):
            f.write("%.3f\t0.000\t%s\tn/a\t%d\tkey\tn/a\n" % (seq * interval, labels[seq], seq))
    stderr = export(mirava, csv_path, out)
    expect(stderr == "", "no complaint about a fitting events file: %r" % stderr)
    got = annotations(out)
    want = sorted((round(seq * interval, 6), labels.get(seq, "UserEvent")) for seq in marks)
    expect(got == want, "MNE annotations %s, expected %s" % (got, want))
    print("ok: labelled annotations", got)

    # A row for a line without a mark in the CSV brings the mark back, a row that does not fit is
    # skipped; both are told, and the other rows are kept.
    with open(sidecar, "a", encoding="utf-8", newline="") as f:
        free = next(s for s in range(1, 1000) if s not in marks)
        f.write("%.3f\t0.000\tghost\tn/a\t%d\tkey\tn/a\n" % (free * interval, free))
        f.write("soon\t0.000\tbad\tn/a\t%d\tkey\tn/a\n" % marks[1])
    stderr = export(mirava, csv_path, out)
    expect("labels_events.tsv" in stderr and "4" in stderr, "the skipped row and the restored mark are told: %r" % stderr)
    got = annotations(out)
    want = sorted([(round(free * interval, 6), "ghost")] +
                  [(round(seq * interval, 6), labels.get(seq, "UserEvent")) for seq in marks])
    expect(got == want, "MNE annotations %s with the restored mark, expected %s" % (got, want))
    print("ok: restored mark and skipped row", got)

    # A file that is no events file (its header does not start with onset and duration) is refused
    # whole: the export keeps plain marks.
    with open(sidecar, "w", encoding="utf-8", newline="") as f:
        f.write("trial_type\tonset\tduration\n")
        f.write("x\t%.3f\t0\n" % (marks[0] * interval))
    stderr = export(mirava, csv_path, out)
    expect("labels_events.tsv" in stderr, "the refusal is reported: %r" % stderr)
    got = annotations(out)
    want = sorted((round(seq * interval, 6), "UserEvent") for seq in marks)
    expect(got == want, "MNE annotations %s without the refused labels, expected %s" % (got, want))
    print("ok: a file that is no events file left out")

if __name__ == "__main__":
    main()
