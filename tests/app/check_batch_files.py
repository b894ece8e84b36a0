#!/usr/bin/python3
"""The batch commands' files: `--report IN OUT`, `--export-snirf IN OUT` and `--segments IN`.

- No output takes the place of its input or of the input's events file (NAME_events.tsv), by its
  name, a symbolic link or a hard link: refused with one message and exit 64, every input byte for
  byte as before.
- Names that are not UTF-8 are kept as bytes: inputs are opened and outputs written under exactly
  the bytes given, the events file beside such an input is read.
- Anything but a plain file as the input (a FIFO, a folder, a link to /dev/zero) is refused at once
  with the window's message; the same things, or an oversize file, named NAME_events.tsv are told
  for what they are. Each run is bounded by `timeout`: a run that waits fails the test.
- A temporary left by a killed export goes at the next output into its folder.

Usage: check_batch_files.py MIRAVA SAMPLE_WRITER WORKDIR
"""

import csv
import os
import shutil
import subprocess
import sys

HEADER = b"onset\tduration\ttrial_type\tvalue\tsample\tsource\tarrival_time\n"
REFUSED = "測定データのファイルには出力できません。別の名前を指定して下さい。"
NOT_PLAIN = "通常のファイルではないため開けません。"
SIDECAR_NOT_PLAIN = "イベント名のファイルが通常のファイルではないため、使いません。"
SIDECAR_TOO_LARGE = "イベント名のファイルが大きすぎるため（1048576 バイトまで）、使いません。"
LABEL = "カフ加圧"


def expect(cond, msg):
    if not cond:
        raise AssertionError(msg)


def run(mirava, *args):
    """Exit code, stdout bytes and stderr text of mirava with byte arguments, at most 20 s."""
    p = subprocess.run([b"timeout", b"-k", b"5", b"20", os.fsencode(mirava), *args], capture_output=True,
                       timeout=60)
    expect(p.returncode != 124, "timed out: %r" % (args,))
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def said(err):
    """The program's own messages (a GUI library may add warnings of its own)."""
    return [line for line in err.splitlines() if line.startswith("mirava: ")]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def clear(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def main():
    mirava, sample_tool, work = sys.argv[1:4]
    work = os.fsencode(work)
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)
    w = lambda name: os.path.join(work, name)

    # A record with a label on its first user mark, in an events file beside it.
    record = w(b"rec.csv")
    sidecar = w(b"rec_events.tsv")
    subprocess.run([sample_tool, record, "600"], check=True, stdout=subprocess.DEVNULL)
    with open(record, newline="", encoding="ascii") as f:
        rows = list(csv.reader(f))
    interval = int(rows[0][3]) / 1000.0
    first_mark = next(int(r[1]) for r in rows[5:] if r[3] == "S1")
    labels = HEADER + ("%.3f\t0.000\t%s\tn/a\t%d\tkey\tn/a\n" % (first_mark * interval, LABEL, first_mark)).encode()
    with open(sidecar, "wb") as f:
        f.write(labels)
    rc, out, err = run(mirava, b"--segments", record)
    expect(rc == 0 and err == "" and LABEL.encode() in out, "the label names its segment: %d %r %r" % (rc, err, out[:300]))
    csv_bytes = read(record)

    # Every writer of the command line against the input, links to it and its events file.
    os.symlink(b"rec.csv", w(b"soft.pdf"))
    os.link(record, w(b"hard.pdf"))
    os.symlink(b"rec_events.tsv", w(b"soft-events.pdf"))
    os.link(sidecar, w(b"hard-events.pdf"))
    writers = [b"--report", b"--export-snirf"]
    outputs = [record, w(b"./rec.csv"), w(b"soft.pdf"), w(b"hard.pdf"), sidecar, w(b"soft-events.pdf"),
               w(b"hard-events.pdf")]
    for command in writers:
        for output in outputs:
            rc, _, err = run(mirava, command, record, output)
            case = "%s %s" % (command.decode(), os.path.basename(output).decode())
            expect(rc == 64, "%s: exit %d %r" % (case, rc, err))
            expect(len(said(err)) == 1 and REFUSED in err, "%s: one message: %r" % (case, err))
            expect(read(record) == csv_bytes and read(sidecar) == labels, "%s: the inputs are kept" % case)
    # The events file of a record that has none yet is spared too: a later save writes it.
    bare = w(b"bare.csv")
    shutil.copy(record, bare)
    for command in writers:
        rc, _, err = run(mirava, command, bare, w(b"bare_events.tsv"))
        expect(rc == 64 and REFUSED in err and not os.path.exists(w(b"bare_events.tsv")),
               "%s over the events file to be: %d %r" % (command.decode(), rc, err))

    # Names that are not UTF-8: the input is read and its events file with it, the output written
    # under exactly its bytes (another name that decodes the same stays as it was).
    latin = w(b"r\xe9c.csv")
    shutil.copy(record, latin)
    shutil.copy(sidecar, w(b"r\xe9c_events.tsv"))
    rc, out, err = run(mirava, b"--segments", latin)
    expect(rc == 0 and err == "" and LABEL.encode() in out, "--segments of a Latin-1 name: %d %r" % (rc, err))
    decoys = {b"--report": (b"\xff-out.pdf", b"\xef\xbf\xbd-out.pdf", b"%PDF"),
              b"--export-snirf": (b"\xfe-out.snirf", b"\xef\xbf\xbd-out.snirf", b"\x89HDF")}
    for command, (name, decoy, magic) in decoys.items():
        with open(w(decoy), "wb") as f:
            f.write(b"decoy")
        rc, _, err = run(mirava, command, latin, w(name))
        expect(rc == 0 and said(err) == [], "%s to a non-UTF-8 name: %d %r" % (command.decode(), rc, err))
        expect(read(w(name)).startswith(magic), "%s wrote under the bytes given" % command.decode())
        expect(read(w(decoy)) == b"decoy", "%s left the name that decodes the same alone" % command.decode())
        # A name that is not UTF-8 for the input's own events file is refused as well.
        rc, _, err = run(mirava, command, latin, w(b"r\xe9c_events.tsv"))
        expect(rc == 64 and REFUSED in err, "%s over a Latin-1 events file: %d %r" % (command.decode(), rc, err))
    expect(read(latin) == csv_bytes and read(w(b"r\xe9c_events.tsv")) == labels, "the Latin-1 inputs are kept")

    # Anything but a plain file as the input: refused at once, with the window's message.
    os.mkfifo(w(b"fifo.csv"))
    os.mkdir(w(b"folder.csv"))
    os.symlink(b"/dev/zero", w(b"zero.csv"))
    for name in (b"fifo.csv", b"folder.csv", b"zero.csv"):
        for args in ([b"--segments", w(name)], [b"--report", w(name), w(b"x.pdf")],
                     [b"--export-snirf", w(name), w(b"x.snirf")]):
            rc, out, err = run(mirava, *args)
            case = "%s %s" % (args[0].decode(), name.decode())
            expect(rc == 1 and NOT_PLAIN in err and name.decode() in err and out == b"", "%s: %d %r" % (case, rc, err))
            expect(not os.path.exists(w(b"x.pdf")) and not os.path.exists(w(b"x.snirf")), "%s: nothing written" % case)

    # The same things named NAME_events.tsv beside the input: told for what they are; the record
    # is converted without labels.
    cases = [
        ("FIFO", lambda p: os.mkfifo(p), SIDECAR_NOT_PLAIN),
        ("folder", lambda p: os.mkdir(p), SIDECAR_NOT_PLAIN),
        ("link to /dev/zero", lambda p: os.symlink(b"/dev/zero", p), SIDECAR_NOT_PLAIN),
        ("oversize file", lambda p: open(p, "wb").write(labels + b"\n" * (1 << 20)), SIDECAR_TOO_LARGE),
    ]
    for what, make, told in cases:
        clear(sidecar)
        make(sidecar)
        for args in ([b"--segments", record], [b"--report", record, w(b"y.pdf")],
                     [b"--export-snirf", record, w(b"y.snirf")]):
            rc, out, err = run(mirava, *args)
            case = "%s, events file a %s" % (args[0].decode(), what)
            expect(rc == 0, "%s: exit %d %r" % (case, rc, err))
            expect(len(said(err)) == 1 and told in err and "rec_events.tsv" in err and "行目" not in err,
                   "%s: %r" % (case, err))
            if args[0] == b"--segments":
                expect(LABEL.encode() not in out, "%s: no label taken" % case)
    clear(sidecar)

    # A temporary of a killed export (its program gone) goes at the next output into the folder;
    # one of a live program stays.
    gone = subprocess.Popen(["true"])
    gone.wait()
    stale = w(b".y.snirf.mirava-%d-0.tmp" % gone.pid)
    live = w(b".y.snirf.mirava-%d-0.tmp" % os.getpid())
    for command, output in ((b"--export-snirf", w(b"y.snirf")), (b"--report", w(b"y.pdf"))):
        for t in (stale, live):
            open(t, "wb").close()
        rc, _, err = run(mirava, command, record, output)
        expect(rc == 0, "%s: %d %r" % (command.decode(), rc, err))
        expect(not os.path.exists(stale) and os.path.exists(live), "%s clears only stale temporaries" % command.decode())
        os.remove(live)
    print("ok")


if __name__ == "__main__":
    main()
