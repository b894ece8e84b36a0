#!/usr/bin/python3
"""Reads SNIRF files written by the program back with independent readers and compares them with the
measurement file (CSV) of the same record.

mirava_sample_file writes a two-channel record with a lost packet, a channel that ends early (empty
blocks), user and sensor events and error marks, both as CSV and, straight from memory, as SNIRF;
`mirava --export-snirf` converts the CSV once more. Both SNIRF files are checked with h5py against
every required field of SNIRF 1.1 and against the values of the CSV (parsed here with the csv
module), and are loaded with MNE-Python's read_raw_snirf.

Usage: check_snirf.py MIRAVA_SAMPLE_FILE MIRAVA WORKDIR
"""

import csv
import datetime
import math
import os
import re
import subprocess
import sys
import time
import warnings

import h5py
import numpy as np

INTERVAL_S = 0.1  # the sample file's interval is 100 ms


def fail(msg):
    raise AssertionError(msg)


def expect(cond, msg):
    if not cond:
        fail(msg)


# ---------------------------------------------------------------- the CSV, read independently


def read_csv(path):
    with open(path, newline="", encoding="ascii") as f:
        rows = list(csv.reader(f))
    sn = rows[0]
    start_text = rows[1][0]
    m = re.fullmatch(r"START (\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)", start_text)
    expect(m, "CSV START line: %r" % start_text)
    start = datetime.datetime(*map(int, m.groups()))
    data = rows[5:]
    channels = 2 if len(sn) == 19 else 1
    out = {
        "start": start,
        "serials": [sn[1]] + ([sn[16]] if channels == 2 else []),
        "thickness": [float(sn[5])] + ([float(sn[18])] if channels == 2 else []),
        "interval_ms": int(sn[3]),
        "acc": int(sn[7]),
        "gyr": int(sn[8]),
        "channels": channels,
        "seq": [int(r[1]) for r in data],
        "values": [],  # per channel: rows of (HbO, HbR, HbT, StO2%) in the CSV's units, NaN for none
        "events": {},  # name -> list of seq
        "bad": [],  # onsets (s) of the one-second stims that cover the lost stretches
    }
    for ch in range(channels):
        b = 2 + 13 * ch
        vals = []
        for r in data:
            if r[b] == "" or r[b + 2] != "":  # empty block, or the sensor marked the values invalid
                vals.append((math.nan,) * 4)
            else:
                vals.append(tuple(float(r[b + j]) for j in (3, 4, 5, 6)))
            ev = r[b + 1]
            if ev == "S1":
                out["events"].setdefault("UserEvent", []).append(int(r[1]))
            elif ev == "S2":
                out["events"].setdefault("SensorEvent CH%d" % (ch + 1), []).append(int(r[1]))
        out["values"].append(vals)
        # Runs of empty blocks of a second or more: the lost stretches, covered by one-second stims.
        interval = out["interval_ms"]
        per_second = (1000 + interval - 1) // interval
        k = 0
        while k < len(data):
            if data[k][b] != "":
                k += 1
                continue
            first = k
            while k < len(data) and data[k][b] == "":
                k += 1
            if k - first >= per_second:
                start, length = first * interval, (k - first) * interval
                tiles = (length + 999) // 1000
                out["bad"] += [(start + 1000 * t if t + 1 < tiles else start + length - 1000) / 1000.0
                               for t in range(tiles)]
    return out


def utc_of_local(naive):
    """The local time of this process's time zone as UTC (what the program writes)."""
    stamp = time.mktime(naive.timetuple())
    return datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc)


# ---------------------------------------------------------------- SNIRF with h5py


def scalar_string(f, path):
    ds = f[path]
    expect(isinstance(ds, h5py.Dataset), "%s is not a dataset" % path)
    expect(ds.shape == (), "%s is not scalar: %s" % (path, ds.shape))
    info = h5py.check_string_dtype(ds.dtype)
    expect(info is not None, "%s is not a string" % path)
    expect(info.length is None, "%s is not variable-length" % path)
    expect(info.encoding == "utf-8", "%s is not UTF-8" % path)
    return ds[()].decode("utf-8")


def scalar_int(f, path):
    ds = f[path]
    expect(ds.shape == (), "%s is not scalar" % path)
    expect(ds.dtype == np.dtype("<i4"), "%s is not a 32-bit integer: %s" % (path, ds.dtype))
    return int(ds[()])


def numeric(f, path, rank):
    ds = f[path]
    expect(ds.dtype.kind == "f", "%s is not numeric: %s" % (path, ds.dtype))
    expect(len(ds.shape) == rank, "%s has rank %d, not %d" % (path, len(ds.shape), rank))
    return ds[()]


def close(a, b, tol):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return abs(a - b) <= tol


def check_h5py(path, ref):
    with h5py.File(path, "r") as f:
        expect(scalar_string(f, "formatVersion") == "1.1", "formatVersion")
        expect(isinstance(f["nirs"], h5py.Group), "/nirs")

        tags = "nirs/metaDataTags/"
        expect(scalar_string(f, tags + "SubjectID") != "", "SubjectID")
        date = scalar_string(f, tags + "MeasurementDate")
        tim = scalar_string(f, tags + "MeasurementTime")
        expect(re.fullmatch(r"\d{4}-\d\d-\d\d", date), "MeasurementDate %r" % date)
        expect(re.fullmatch(r"\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)", tim), "MeasurementTime %r" % tim)
        start_utc = utc_of_local(ref["start"])
        expect(date == start_utc.strftime("%Y-%m-%d"), "MeasurementDate %s, CSV start %s" % (date, ref["start"]))
        expect(tim == start_utc.strftime("%H:%M:%SZ"), "MeasurementTime %s, CSV start %s" % (tim, ref["start"]))
        expect(scalar_string(f, tags + "LengthUnit") == "mm", "LengthUnit")
        expect(scalar_string(f, tags + "TimeUnit") == "s", "TimeUnit")
        expect(scalar_string(f, tags + "FrequencyUnit") == "Hz", "FrequencyUnit")
        for key in f[tags]:
            expect(isinstance(f[tags + key], h5py.Dataset), "metaDataTags/%s is not a dataset" % key)
        # The device numbers and the settings.
        expect(scalar_string(f, tags + "MeasurementStartLocal") == ref["start"].strftime("%Y-%m-%dT%H:%M:%S"),
               "MeasurementStartLocal")
        expect(scalar_int(f, tags + "SamplingIntervalMs") == ref["interval_ms"], "SamplingIntervalMs")
        expect(scalar_int(f, tags + "AccelerationRangeG") == ref["acc"], "AccelerationRangeG")
        expect(scalar_int(f, tags + "AngularRateRangeDegPerS") == ref["gyr"], "AngularRateRangeDegPerS")
        for ch in range(ref["channels"]):
            expect(scalar_string(f, tags + "SerialNumberCH%d" % (ch + 1)) == ref["serials"][ch], "serial")
            thick = f[tags + "ThicknessCH%d" % (ch + 1)][()]
            expect(abs(thick - ref["thickness"][ch]) < 1e-9, "thickness %s" % thick)

        n = len(ref["seq"])
        expect(ref["seq"] == list(range(n)), "the CSV has one line per sequence number")
        channels = ref["channels"]
        blocks = {
            "data1": (("HbO", "mol/L", 0, 1e-3, 0.00005e-3), ("HbR", "mol/L", 1, 1e-3, 0.00005e-3)),
            "data2": (("HbT", "mol/L", 2, 1e-3, 0.00005e-3), ("StO2", "%", 3, 1.0, 0.005)),
        }
        expect(sorted(k for k in f["nirs"] if k.startswith("data")) == ["data1", "data2"], "data blocks")
        for name, kinds in blocks.items():
            base = "nirs/%s/" % name
            series = numeric(f, base + "dataTimeSeries", 2)
            t = numeric(f, base + "time", 1)
            expect(series.shape == (n, 2 * channels), "%s shape %s" % (base, series.shape))
            expect(t.shape == (n,), "%s time shape" % base)
            expect(np.allclose(t, np.arange(n) * INTERVAL_S, rtol=0, atol=1e-9), "%s time values" % base)
            lists = sorted(k for k in f[base] if k.startswith("measurementList"))
            expect(lists == sorted("measurementList%d" % (k + 1) for k in range(2 * channels)), "lists")
            for col in range(2 * channels):
                ch, (label, unit, csv_index, scale, tol) = col // 2, kinds[col % 2]
                ml = base + "measurementList%d/" % (col + 1)
                expect(scalar_int(f, ml + "sourceIndex") == ch + 1, ml + "sourceIndex")
                expect(scalar_int(f, ml + "detectorIndex") == ch + 1, ml + "detectorIndex")
                expect(scalar_int(f, ml + "wavelengthIndex") >= 1, ml + "wavelengthIndex")
                expect(scalar_int(f, ml + "dataType") == 99999, ml + "dataType")
                scalar_int(f, ml + "dataTypeIndex")
                expect(scalar_string(f, ml + "dataTypeLabel") == label, ml + "dataTypeLabel")
                expect(scalar_string(f, ml + "dataUnit") == unit, ml + "dataUnit")
                for k in range(n):
                    want = ref["values"][ch][k][csv_index] * scale
                    got = series[k, col]
                    expect(close(got, want, tol + 1e-12), "%s row %d column %d: %r, CSV %r" % (base, k, col, got, want))

        stims = sorted((k for k in f["nirs"] if k.startswith("stim")), key=lambda s: int(s[4:]))
        expect(stims == ["stim%d" % (i + 1) for i in range(len(stims))], "stim groups numbered 1..n")
        found = {}
        for s in stims:
            name = scalar_string(f, "nirs/%s/name" % s)
            data = numeric(f, "nirs/%s/data" % s, 2)
            expect(data.shape[1] == 3, "stim data has 3 columns")
            if name == "BAD_link_loss":
                expect(np.all(data[:, 1] == 1) and np.all(data[:, 2] == 1), "loss stims of one second, value 1")
                expect(np.allclose(sorted(data[:, 0]), sorted(ref["bad"]), atol=1e-9),
                       "loss stims %s, CSV's lost stretches %s" % (list(data[:, 0]), ref["bad"]))
                continue
            expect(np.all(data[:, 1] == 0) and np.all(data[:, 2] == 1), "stim duration 0, value 1")
            found[name] = list(data[:, 0])
        expect(("BAD_link_loss" in [scalar_string(f, "nirs/%s/name" % s) for s in stims]) == bool(ref["bad"]),
               "a loss group exactly when the CSV has lost stretches")
        expect(sorted(found) == sorted(ref["events"]), "stim names %s vs %s" % (sorted(found), sorted(ref["events"])))
        for name, seqs in ref["events"].items():
            expect(np.allclose(found[name], np.array(seqs) * INTERVAL_S, atol=1e-9), "stim %s times" % name)

        wl = numeric(f, "nirs/probe/wavelengths", 1)
        expect(wl.shape == (2,), "two wavelengths")
        src = numeric(f, "nirs/probe/sourcePos3D", 2)
        det = numeric(f, "nirs/probe/detectorPos3D", 2)
        expect(src.shape == (channels, 3) and det.shape == (channels, 3), "one source and one detector per sensor")


# ---------------------------------------------------------------- SNIRF with MNE


def check_mne(path, ref):
    import mne

    with warnings.catch_warnings():
        # MNE says that it reads only the first data block (HbT and StO2 are in the second).
        warnings.simplefilter("ignore")
        raw = mne.io.read_raw_snirf(path, preload=True, verbose="error")
    channels = ref["channels"]
    names = []
    for ch in range(channels):
        names += ["S%d_D%d hbo" % (ch + 1, ch + 1), "S%d_D%d hbr" % (ch + 1, ch + 1)]
    expect(raw.ch_names == names, "MNE channel names %s" % raw.ch_names)
    expect(raw.get_channel_types() == ["hbo", "hbr"] * channels, "MNE channel types %s" % raw.get_channel_types())
    expect(abs(raw.info["sfreq"] - 1.0 / INTERVAL_S) < 1e-9, "MNE sfreq %s" % raw.info["sfreq"])
    expect(raw.info["meas_date"] == utc_of_local(ref["start"]),
           "MNE meas_date %s, CSV start %s (local)" % (raw.info["meas_date"], ref["start"]))
    data = raw.get_data()
    n = len(ref["seq"])
    expect(data.shape == (2 * channels, n), "MNE data shape %s" % (data.shape,))
    for ch in range(channels):
        for j in range(2):
            for k in range(n):
                want = ref["values"][ch][k][j] * 1e-3
                expect(close(data[2 * ch + j, k], want, 0.00005e-3 + 1e-12),
                       "MNE value channel %d kind %d row %d: %r, CSV %r" % (ch, j, k, data[2 * ch + j, k], want))
    got = sorted((round(a["onset"], 6), a["description"]) for a in raw.annotations)
    want = sorted([(round(s * INTERVAL_S, 6), name) for name, seqs in ref["events"].items() for s in seqs] +
                  [(round(t, 6), "BAD_link_loss") for t in ref["bad"]])
    expect(got == want, "MNE annotations %s, CSV %s" % (got, want))


def main():
    sample_tool, mirava, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    csv_path = os.path.join(work, "sample.csv")
    direct = os.path.join(work, "direct.snirf")
    converted = os.path.join(work, "converted.snirf")
    for p in (direct, converted):
        if os.path.exists(p):
            os.remove(p)
    subprocess.run([sample_tool, csv_path, "400", direct], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([mirava, "--export-snirf", csv_path, converted], check=True)
    ref = read_csv(csv_path)
    expect(ref["channels"] == 2, "two channels")
    expect(any(math.isnan(v[0]) for v in ref["values"][0]), "the record has a gap in channel 0")
    expect(math.isnan(ref["values"][1][-1][0]), "channel 1 ends early")
    expect(ref["events"], "the record has events")
    for p in (direct, converted):
        check_h5py(p, ref)
        check_mne(p, ref)
        print("ok:", p)


if __name__ == "__main__":
    main()
