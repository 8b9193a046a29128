#!/usr/bin/env python3
"""The plugin beside libvips, GraphicsMagick and ImageMagick, job by job.

Each job runs as whole processes: the plugin through the command-line host
(qrx_host convert, which loads the companion and the plugin and calls the
members by declaration), each peer through its own command, at matched
settings (PNG: zlib level 6, adaptive filtering; JPEG: quality 80 on white;
Lanczos where the peer offers it). Every tool runs on one CPU (taskset) with
its thread count set to one. hyperfine gives the median time, GNU time the
peak RSS, ImageMagick's compare the PSNR of lossy outputs against the source
(flattened on white where it has alpha) or against an exact Lanczos-3
reduction for the scaling jobs. Run by scripts/bench.sh.

Beside the peers, a "codecs alone" row per job (bench/peers/codecs_alone:
the same decoder and encoder libraries at the same settings, no filtering,
no colour work) gives the floor the codecs leave; the last column is the
plugin's time over it. A job the codecs alone cannot do says why.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass, field

IM = "/usr/bin/convert-im6.q16"  # the Debian ImageMagick 6 binary itself, whatever else is on PATH
IM_COMPARE = "/usr/bin/compare-im6.q16"
PNG6 = "[compression=6,filter=all]"  # vips: zlib 6, adaptive filters


@dataclass
class Job:
    key: str
    title: str
    source: str
    ext: str
    plugin: list  # qrx_host convert options after IN OUT
    peers: dict  # peer name -> argv with IN and OUT, or a string saying why it is skipped
    reference: str = ""  # "source", "white", "lanczos": what the PSNR is taken against
    cpus: int = 1  # CPUs the plugin may use
    peers_of: str = ""  # take the peers' figures from this job instead of running them again
    codecs: object = None  # codecs_alone arguments (MODE, then IN OUT and any more), or why there are none


def im(*args):
    return [IM, "-limit", "thread", "1", *args]


def gm(*args):
    return ["gm", "convert", "-limit", "threads", "1", *args]


JOBS = [
    Job("a", "PNG RGBA 2048x1536 -> JPEG q80", "photo-2048x1536-rgba.png", "jpg", ["--quality", "0.8"],
        {"vips": ["vips", "jpegsave", "IN", "OUT", "--Q", "80", "--background", "255"],
         "gm": gm("IN", "-background", "white", "-flatten", "-quality", "80", "OUT"),
         "magick": im("IN", "-background", "white", "-flatten", "-quality", "80", "OUT")},
        reference="white", codecs=["png-jpeg"]),
    Job("b", "JPEG 6000x4000 -> PNG", "photo-6000x4000.jpg", "png", [],
        {"vips": ["vips", "copy", "IN", "OUT" + PNG6],
         "gm": gm("IN", "-quality", "65", "OUT"),
         "magick": im("IN", "-quality", "65", "OUT")},
        codecs=["jpeg-png"]),
    Job("b4", "JPEG 6000x4000 -> PNG, plugin on 4 CPUs", "photo-6000x4000.jpg", "png", [], {},
        cpus=4, peers_of="b"),
    Job("c", "TIFF LZW 2048x1536 -> GIF", "photo-2048x1536-lzw.tif", "gif", [],
        {"vips": ["vips", "gifsave", "IN", "OUT"],
         "gm": gm("IN", "OUT"),
         "magick": im("IN", "OUT")},
        reference="source", codecs="no GIF writer without a quantiser of its own"),
    Job("d", "PNG 6000x4000 -> scale 600x400 -> PNG", "photo-6000x4000.png", "png", ["--size", "600x400"],
        {"vips": ["vips", "thumbnail", "IN", "OUT" + PNG6, "600", "--height", "400"],
         "gm": gm("IN", "-filter", "Lanczos", "-resize", "600x400", "-quality", "65", "OUT"),
         "magick": im("IN", "-filter", "Lanczos", "-resize", "600x400", "-quality", "65", "OUT")},
        reference="lanczos", codecs=["png-png-scaled", "600", "400"]),
    Job("d'", "JPEG 6000x4000 -> scale 600x400 -> PNG", "photo-6000x4000.jpg", "png", ["--size", "600x400"],
        {"vips": ["vips", "thumbnail", "IN", "OUT" + PNG6, "600", "--height", "400"],
         "gm": ["gm", "convert", "-limit", "threads", "1", "-size", "600x400", "IN", "-filter", "Lanczos",
                "-resize", "600x400", "-quality", "65", "OUT"],
         "magick": im("-define", "jpeg:size=600x400", "IN", "-filter", "Lanczos", "-resize", "600x400",
                      "-quality", "65", "OUT")},
        reference="lanczos", codecs=["jpeg-png-scaled", "600", "400"]),
    Job("e", "JPEG 6000x4000 -> BMP", "photo-6000x4000.jpg", "bmp", [],
        {"vips": "no BMP writer of its own",
         "gm": gm("IN", "BMP3:OUT"),
         "magick": im("IN", "BMP3:OUT")},
        codecs=["jpeg-bmp"]),
    Job("m", "PNG RGBA 6000x4000 -> JPEG q80 (memory)", "photo-6000x4000-rgba.png", "jpg", ["--quality", "0.8"],
        {"vips": ["vips", "jpegsave", "IN", "OUT", "--Q", "80", "--background", "255"],
         "gm": gm("IN", "-background", "white", "-flatten", "-quality", "80", "OUT"),
         "magick": im("IN", "-background", "white", "-flatten", "-quality", "80", "OUT")},
        reference="white", codecs=["png-jpeg"]),
]

PEER_TOOLS = {"vips": "vips", "gm": "gm", "magick": IM}
CODECS = "codecs alone"
ONE_THREAD = {"VIPS_CONCURRENCY": "1", "OMP_NUM_THREADS": "1", "MAGICK_THREAD_LIMIT": "1"}


@dataclass
class Row:
    tool: str
    median: float = 0.0
    rss_mb: float = 0.0
    psnr: str = ""
    note: str = ""
    skipped: bool = False


def cpu_set(count, first):
    allowed = sorted(os.sched_getaffinity(0))
    if first is not None:
        allowed = [c for c in allowed if c >= first] or allowed
    else:
        allowed = list(reversed(allowed))  # the last CPUs: builds tend to start at the first
    return ",".join(str(c) for c in sorted(allowed[:count]))


def substitute(argv, src, out):
    return [src if a == "IN" else a.replace("OUT", out) for a in argv]


def time_command(argv, cpus, runs, work, name):
    pinned = ["taskset", "-c", cpus, *argv]
    result = os.path.join(work, name + ".json")
    cmd = ["hyperfine", "-N", "--style", "none", "--warmup", "1", "--runs", str(runs), "--export-json", result,
           " ".join(pinned)]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(result) as f:
        return json.load(f)["results"][0]["median"]


def peak_rss_mb(argv, cpus, work):
    report = os.path.join(work, "rss.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, "taskset", "-c", cpus, *argv], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read().split()[-1]) / 1024.0


def psnr(output, reference):
    r = subprocess.run([IM_COMPARE, "-metric", "PSNR", output, reference, "null:"], capture_output=True, text=True)
    text = r.stderr.strip().split()[0] if r.stderr.strip() else "?"
    return text


def reference_for(job, corpus, work):
    src = os.path.join(corpus, job.source)
    if job.reference == "source":
        return src
    ref = os.path.join(work, "ref-" + job.key.replace("'", "p") + ".png")
    if not os.path.exists(ref):
        if job.reference == "white":
            args = [src, "-background", "white", "-flatten", ref]
        else:  # an exact Lanczos-3 reduction: 16-bit, the full kernel, from the full-size decode
            args = [src, "-filter", "Lanczos", "-resize", "600x400!", ref]
        subprocess.run([IM, *args], check=True)
    return ref


def measure(row, cmd, cpus, out, name, job, args):
    """Time, peak RSS and PSNR of one tool on one job, into `row`."""
    try:
        row.median = time_command(cmd, cpus, args.runs, args.work, name)
        row.rss_mb = peak_rss_mb(cmd, cpus, args.work)
        if job.reference:
            row.psnr = psnr(out, reference_for(job, args.corpus, args.work))
    except subprocess.CalledProcessError as e:
        row.skipped, row.note = True, f"failed with status {e.returncode}"
    return row


def run_job(job, args, done):
    src = os.path.join(args.corpus, job.source)
    work = args.work
    rows = []
    tag = job.key.replace("'", "p")

    out = os.path.join(work, f"{tag}-plugin.{job.ext}")
    host = [args.host, "convert", src, out, *job.plugin]
    cpus = cpu_set(job.cpus, args.first_cpu)
    rows.append(measure(Row("plugin" if job.cpus == 1 else f"plugin ({job.cpus} CPUs)"), host, cpus, out,
                        f"{tag}-plugin", job, args))

    if job.peers_of:
        rows += [r for r in done[job.peers_of] if r.tool in PEER_TOOLS or r.tool == CODECS]
        return rows
    if isinstance(job.codecs, str):
        rows.append(Row(CODECS, skipped=True, note=job.codecs))
    elif job.codecs:
        if args.codecs and os.access(args.codecs, os.X_OK):
            out = os.path.join(work, f"{tag}-codecs.{job.ext}")
            cmd = [args.codecs, job.codecs[0], src, out, *job.codecs[1:]]
            rows.append(measure(Row(CODECS), cmd, cpu_set(1, args.first_cpu), out, f"{tag}-codecs", job, args))
        else:
            rows.append(Row(CODECS, skipped=True, note="codecs_alone not built"))
    one = cpu_set(1, args.first_cpu)
    for name, argv in job.peers.items():
        if isinstance(argv, str):
            rows.append(Row(name, skipped=True, note=argv))
            continue
        if not shutil.which(PEER_TOOLS[name]):
            rows.append(Row(name, skipped=True, note="not installed"))
            continue
        out = os.path.join(work, f"{tag}-{name}.{job.ext}")
        rows.append(measure(Row(name), substitute(argv, src, out), one, out, f"{tag}-{name}", job, args))
    return rows


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--host", required=True)
    p.add_argument("--corpus", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--jobs", default=",".join(j.key for j in JOBS))
    p.add_argument("--first-cpu", type=int, default=None, help="use CPUs from this one on")
    p.add_argument("--codecs", default="", help="the codecs_alone program (its row is skipped without it)")
    args = p.parse_args()
    os.makedirs(args.work, exist_ok=True)
    os.environ.update(ONE_THREAD)
    wanted = args.jobs.split(",")
    for job in JOBS:  # a job that borrows its peers' figures needs that job run
        if job.key in wanted and job.peers_of and job.peers_of not in wanted:
            wanted.insert(wanted.index(job.key), job.peers_of)

    for name, tool in PEER_TOOLS.items():
        if not shutil.which(tool):
            print(f"bench: {name} is not installed; its columns are skipped", file=sys.stderr)

    done = {}
    print("| job | tool | median s | plugin ÷ fastest peer | peak RSS MB | PSNR dB | plugin ÷ codecs alone |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for job in JOBS:
        if job.key not in wanted:
            continue
        rows = run_job(job, args, done)
        done[job.key] = rows
        peers = [r.median for r in rows if r.tool in PEER_TOOLS and not r.skipped]
        fastest = min(peers) if peers else 0
        floor = next((r.median for r in rows if r.tool == CODECS and not r.skipped), 0)
        for r in rows:
            ratio = codecs_ratio = ""
            if r.tool.startswith("plugin") and not r.skipped:
                ratio = f"{r.median / fastest:.2f}" if fastest else ""
                codecs_ratio = f"{r.median / floor:.2f}" if floor else ""
            if r.skipped:
                print(f"| {job.key} {job.title} | {r.tool} | skipped: {r.note} | | | | |")
            else:
                print(f"| {job.key} {job.title} | {r.tool} | {r.median:.3f} | {ratio} | {r.rss_mb:.0f} | {r.psnr} "
                      f"| {codecs_ratio} |")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
