#!/usr/bin/python3
"""Renders the camera raw files of a folder, or of a list file, to PNG previews on a Dask cluster: a local
one of worker processes by default, or the cluster whose scheduler --scheduler names.

    examples/dask_previews.py INPUT OUTPUT_FOLDER [--scheduler ADDRESS] [--workers N] [--size N]
                              [--settings XML_FILE]

INPUT is a folder, walked for camera files by their extensions as 'tolvex preview -r' walks it (the
previews keep its subfolders), or a text file naming one file a line. Each preview is written under a
temporary name and renamed when complete, so OUTPUT_FOLDER never holds a partial picture. Every file that
fails is reported on standard error with the reason; the others go on. Exit status: 0 when every file was
rendered, 1 when some failed, 2 for wrong arguments.

Workers of a real cluster need the tolvex module, and the inputs and OUTPUT_FOLDER at the same paths.
"""

import argparse
import contextlib
import os
import struct
import sys
import uuid
import zlib

import numpy

import tolvex


def png_bytes(rgb):
    """A PNG of 8-bit RGB rows, each filtered against the row above it (filter 2), which suits photographs."""
    height, width, _ = rgb.shape
    rows = rgb.reshape(height, width * 3)
    filtered = numpy.empty((height, width * 3 + 1), dtype=numpy.uint8)
    filtered[:, 0] = 2
    filtered[0, 1:] = rows[0]
    numpy.subtract(rows[1:], rows[:-1], out=filtered[1:, 1:])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(filtered.tobytes(), 3))
            + chunk(b"IEND", b""))


def render_preview(source, target, size, settings):
    """Runs on a worker: renders source and writes its PNG to target, complete or not at all. Returns None,
    or why the file failed."""
    try:
        with tolvex.open(source, threads=1) as f:
            picture = png_bytes(f.preview(settings=settings, size=size))
    except tolvex.Error as error:
        return "%s (%s)" % (error.message, type(error).__name__)
    folder, name = os.path.split(target)
    partial = os.path.join(folder, ".%s.%s.partial" % (name, uuid.uuid4().hex))
    try:
        os.makedirs(folder, exist_ok=True)
        with open(partial, "wb") as out:
            out.write(picture)
        os.replace(partial, target)
    except OSError as error:
        return "cannot write %s: %s" % (target, error.strerror)
    finally:
        if os.path.exists(partial):
            os.remove(partial)
    return None


def camera_files(folder):
    """The camera files below folder, by extension, in name order, with their paths relative to it. Hidden
    files and folders are skipped: the companions other systems leave beside photographs are no camera files."""
    extensions = set(tolvex.camera_file_extensions())
    for parent, folders, names in os.walk(folder):
        folders[:] = sorted(f for f in folders if not f.startswith("."))
        for name in sorted(names):
            path = os.path.join(parent, name)
            if (not name.startswith(".") and os.path.splitext(name)[1][1:].lower() in extensions
                    and os.path.isfile(path)):
                yield path, os.path.relpath(path, folder)


def listed_files(list_file):
    """The files a list names, one a line (empty lines skipped), named by their last component."""
    with open(list_file, encoding="utf-8", errors="surrogateescape") as lines:
        for line in lines:
            path = line.rstrip("\r\n")
            if path:
                yield path, os.path.basename(path)


def planned_outputs(inputs, output_folder):
    """(input, output) pairs: each output NAME.png, names that would collide told apart as the command does,
    the second NAME-2.png, the third NAME-3.png, each the first name still free."""
    taken = set()
    for source, name in inputs:
        stem = os.path.splitext(name)[0]
        target, n = stem + ".png", 1
        while os.path.normcase(target) in taken:
            n += 1
            target = "%s-%d.png" % (stem, n)
        taken.add(os.path.normcase(target))
        yield os.path.abspath(source), os.path.abspath(os.path.join(output_folder, target))


@contextlib.contextmanager
def connect(arguments):
    """A client of the named scheduler, or of a local cluster that ends with it."""
    from distributed import Client, LocalCluster

    if arguments.scheduler:
        with Client(arguments.scheduler) as client:
            yield client
        return
    with LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster) as client:
        yield client


def failure_text(future):
    """Why a task failed that did not report a reason itself: its workers died, or it raised."""
    from distributed import KilledWorker

    error = future.exception()
    if isinstance(error, KilledWorker):
        return "the workers rendering it stopped (the file may make the decoder crash)"
    return "%s: %s" % (type(error).__name__, error)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input", metavar="INPUT", help="a folder of camera files, or a file naming one a line")
    parser.add_argument("output", metavar="OUTPUT_FOLDER", help="where the PNG previews go (created if needed)")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a running cluster's scheduler, tcp://HOST:PORT")
    parser.add_argument("--workers", type=int, default=os.cpu_count(), metavar="N",
                        help="worker processes of the local cluster (default: the processors)")
    parser.add_argument("--size", type=int, metavar="N", help="scale each preview so its longest side is N")
    parser.add_argument("--settings", metavar="XML_FILE", help="a settings document to render every file with")
    arguments = parser.parse_args()
    if arguments.size is not None and arguments.size <= 0:
        parser.error("--size must be a positive number of pixels")
    if arguments.workers <= 0:
        parser.error("--workers must be a positive number")
    settings = None
    try:
        if arguments.settings:
            with open(arguments.settings, encoding="utf-8") as document:
                settings = document.read()
        found = camera_files(arguments.input) if os.path.isdir(arguments.input) else listed_files(arguments.input)
        jobs = list(planned_outputs(found, arguments.output))
    except OSError as error:
        parser.error(str(error))

    from distributed import as_completed

    failed = 0
    with connect(arguments) as client:
        futures = client.map(render_preview, [s for s, _ in jobs], [t for _, t in jobs], size=arguments.size,
                             settings=settings, pure=False)
        source_of = {future.key: source for future, (source, _) in zip(futures, jobs)}
        for future in as_completed(futures):
            failure = future.result() if future.status == "finished" else failure_text(future)
            if failure:
                failed += 1
                print("%s: %s" % (source_of[future.key], failure), file=sys.stderr)
            future.release()
    print("%d previews written, %d files failed" % (len(jobs) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
