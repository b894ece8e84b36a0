#!/usr/bin/python3
"""The batch conversion `mirava --export-snirf IN.csv OUT.snirf` on the reader's fixtures: a good
two-channel file, the short one-channel layout, a file with a format error, and the ways a run can
fail (missing or empty input, an output that cannot be written, wrong arguments).

Usage: check_snirf_batch.py MIRAVA FIXTURE_FOLDER WORKDIR
"""

import os
import shutil
import subprocess
import sys

import h5py
import numpy as np


def expect(cond, msg):
    if not cond:
        raise AssertionError(msg)


def run(mirava, *args):
    p = subprocess.run([mirava, "--export-snirf", *args], capture_output=True, text=True, timeout=60)
    return p.returncode, p.stderr


def main():
    mirava, fixtures, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    out = os.path.join(work, "out.snirf")

    def fresh():
        if os.path.exists(out):
            os.remove(out)

    # A good two-channel file: two lines, channel 0 has no sample at SEQ 1 (an empty block).
    fresh()
    rc, err = run(mirava, os.path.join(fixtures, "two_channel_head.csv"), out)
    expect(rc == 0 and err == "", "good file: rc %d, %r" % (rc, err))
    with h5py.File(out, "r") as f:
        d1 = f["nirs/data1/dataTimeSeries"][()]
        d2 = f["nirs/data2/dataTimeSeries"][()]
        expect(d1.shape == (2, 4), "good file rows %s" % (d1.shape,))
        # Channel 1 carries "E" on line 0: its values are invalid.
        expect(np.isnan(d1[0][2:]).all() and np.isnan(d2[0][2:]).all(), "error mark gives NaN")
        expect(abs(d1[0][0] - 0.0412e-3) < 1e-10 and abs(d1[0][1] - 0.0203e-3) < 1e-10, "row 0 values")
        expect(abs(d2[0][0] - 0.0615e-3) < 1e-10 and abs(d2[0][1] - 67.01) < 1e-4, "row 0 HbT, StO2")
        expect(np.isnan(d1[1][:2]).all() and np.isnan(d2[1][:2]).all(), "empty block gives NaN")
        expect(abs(d1[1][2] - 0.0390e-3) < 1e-10 and abs(d2[1][3] - 65.99) < 1e-4, "row 1 channel 1")
        expect(f["nirs/metaDataTags/SerialNumberCH2"][()] == b"Lx270-0002", "serial of CH2")
        expect(f["nirs/metaDataTags/SamplingIntervalMs"][()] == 100, "interval")

    # The short layout has only TOHb and StO2: HbO and HbR are unknown (NaN), not 0.
    fresh()
    rc, err = run(mirava, os.path.join(fixtures, "short_layout.csv"), out)
    expect(rc == 0, "short layout: rc %d, %r" % (rc, err))
    with h5py.File(out, "r") as f:
        d1 = f["nirs/data1/dataTimeSeries"][()]
        d2 = f["nirs/data2/dataTimeSeries"][()]
        expect(d1.shape == (4, 2) and np.isnan(d1).all(), "short layout HbO/HbR NaN")
        expect(abs(d2[0][0] - 0.0600e-3) < 1e-10 and abs(d2[0][1] - 70.25) < 1e-4, "short layout row 0")
        expect(np.isnan(d2[1]).all(), "short layout error mark")
        expect(np.allclose(f["nirs/data1/time"][()], [0, 1, 2, 3]), "short layout time at 1 s")
        names = sorted(f["nirs/%s/name" % k][()] for k in f["nirs"] if k.startswith("stim"))
        expect(names == [b"SensorEvent CH1", b"UserEvent"], "short layout stims %s" % names)

    # A format error: the reader's message, exit code 2, and an existing output left as it was.
    with open(out, "wb") as f:
        f.write(b"old")
    rc, err = run(mirava, os.path.join(fixtures, "format_error.csv"), out)
    expect(rc == 2, "format error: rc %d" % rc)
    expect("データフォーマットが違います！！" in err and "format_error.csv" in err, "format error message %r" % err)
    with open(out, "rb") as f:
        expect(f.read() == b"old", "format error leaves the output alone")

    # Missing and empty inputs.
    fresh()
    rc, err = run(mirava, os.path.join(work, "missing.csv"), out)
    expect(rc == 1 and "missing.csv" in err and not os.path.exists(out), "missing input: rc %d %r" % (rc, err))
    empty = os.path.join(work, "empty.csv")
    open(empty, "w").close()
    rc, err = run(mirava, empty, out)
    expect(rc == 1 and "empty.csv" in err and not os.path.exists(out), "empty input: rc %d %r" % (rc, err))

    # An output that cannot be written: a folder that does not exist, and a folder as the name.
    rc, err = run(mirava, os.path.join(fixtures, "two_channel_head.csv"), os.path.join(work, "no", "x.snirf"))
    expect(rc == 3 and "x.snirf" in err, "unwritable output: rc %d %r" % (rc, err))
    rc, err = run(mirava, os.path.join(fixtures, "two_channel_head.csv"), work)
    expect(rc == 3, "folder as output: rc %d %r" % (rc, err))
    expect(not [n for n in os.listdir(work) if ".tmp" in n], "no temporary file left behind")

    # A full disk (writes beyond 4 KiB fail, as with ENOSPC): exit 3 with the reason, not a crash
    # in HDF5's exit handler; nothing left behind, an existing output kept.
    full = os.path.join(work, "full.snirf")
    with open(full, "w") as f:
        f.write("old")

    def small_disk():
        import resource, signal
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

    p = subprocess.run([mirava, "--export-snirf", os.path.join(fixtures, "two_channel_head.csv"), full],
                       capture_output=True, text=True, timeout=60, preexec_fn=small_disk)
    expect(p.returncode == 3 and "full.snirf" in p.stderr, "full disk: rc %d %r" % (p.returncode, p.stderr))
    expect(open(full).read() == "old", "full disk: the old output kept")
    expect(not [n for n in os.listdir(work) if ".tmp" in n], "full disk: no temporary file left behind")

    # The input itself as the output, also through a symbolic or a hard link: refused, input kept.
    own = os.path.join(work, "own.csv")
    shutil.copy(os.path.join(fixtures, "two_channel_head.csv"), own)
    before = open(own, "rb").read()
    for name in ("own-link.snirf", "own-hard.snirf"):
        if os.path.lexists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    os.symlink("own.csv", os.path.join(work, "own-link.snirf"))
    os.link(own, os.path.join(work, "own-hard.snirf"))
    for name in ("own.csv", "own-link.snirf", "own-hard.snirf"):
        rc, err = run(mirava, own, os.path.join(work, name))
        expect(rc == 64 and "測定データのファイルには出力できません" in err, "%s as output: rc %d %r" % (name, rc, err))
        expect(open(own, "rb").read() == before, "%s as output: the input kept" % name)

    # Wrong arguments.
    rc, err = run(mirava, "only-one.csv")
    expect(rc == 64 and "usage" in err, "usage: rc %d %r" % (rc, err))
    print("ok")


if __name__ == "__main__":
    main()
