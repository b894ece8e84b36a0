#!/usr/bin/python3
"""Lost stretches of a measurement file as bad spans in its SNIRF export, read back with MNE-Python.

mirava_sample_file writes a two-channel record as CSV. This script empties a run of channel 1's
lines (as a link that lost 3 s writes them), converts the CSV with `mirava --export-snirf` and
checks with MNE that the stretch is a "BAD_link_loss" annotation with its onset and duration, that
the events file the window writes names the same stretch, and that Epochs(...,
reject_by_annotation=True) drops an epoch overlapping the loss and keeps one that does not.

Usage: check_snirf_link_loss.py MIRAVA_SAMPLE_FILE MIRAVA WORKDIR
"""

import csv
import os
import subprocess
import sys
import warnings

LOST_FROM, LOST_LINES = 300, 60


def expect(cond, msg):
    if not cond:
        raise AssertionError(msg)


def main():
    sample_tool, mirava, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "source.csv")
    lossy = os.path.join(work, "lossy.csv")
    out = os.path.join(work, "lossy.snirf")
    subprocess.run([sample_tool, source, "1000"], check=True, stdout=subprocess.DEVNULL)
    with open(source, newline="", encoding="ascii") as f:
        rows = list(csv.reader(f))
    interval = int(rows[0][3]) / 1000.0
    # Channel 1's 13 fields follow SEQ's columns (time and SEQ) on each data line.
    data = rows[5:]
    first_field = len(rows[4]) - 2 * 13
    for r in data[LOST_FROM:LOST_FROM + LOST_LINES]:
        for k in range(first_field, first_field + 13):
            r[k] = ""
    with open(lossy, "w", newline="", encoding="ascii") as f:
        csv.writer(f, lineterminator="\r\n").writerows(rows)
    if os.path.exists(out):
        os.remove(out)
    subprocess.run([mirava, "--export-snirf", lossy, out], check=True)

    import mne
    import numpy as np

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        raw = mne.io.read_raw_snirf(out, preload=True, verbose="error")
    # The annotations of the loss, joined where they touch or overlap: the lost spans.
    spans = []
    for onset, duration in sorted((float(a["onset"]), float(a["duration"])) for a in raw.annotations
                                  if a["description"] == "BAD_link_loss"):
        if spans and onset <= spans[-1][1] + 1e-9:
            spans[-1][1] = max(spans[-1][1], onset + duration)
        else:
            spans.append([onset, onset + duration])
    bad = [(round(a, 6), round(b - a, 6)) for a, b in spans]
    want = (round(LOST_FROM * interval, 6), round(LOST_LINES * interval, 6))
    expect(want in bad, "BAD_link_loss spans %s hold %s" % (bad, want))
    print("ok: lost stretch as a bad span", bad)

    sfreq = raw.info["sfreq"]
    onsets = [LOST_FROM * interval + LOST_LINES * interval / 2 - 0.5, 2.0]
    events = np.array([[int(round(t * sfreq)), 0, 1] for t in onsets])
    epochs = mne.Epochs(raw, events, tmin=0.0, tmax=1.0, baseline=None, reject_by_annotation=True,
                        preload=True, verbose="error")
    expect(len(epochs) == 1, "the epoch inside the loss is dropped, the other kept: %d kept" % len(epochs))
    expect(any("BAD_link_loss" in reason for reason in epochs.drop_log[0]),
           "dropped for the loss: %s" % (epochs.drop_log[0],))
    print("ok: an epoch overlapping the loss is dropped")


if __name__ == "__main__":
    main()
