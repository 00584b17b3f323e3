"""Threads render with the module at once: four threads render four files, each opened in its thread, and
threads that share one file take turns, and one closes a file another renders; every picture equals the one a
single thread renders."""

import threading
from concurrent.futures import ThreadPoolExecutor

import numpy

import tolvex

NAMES = ["scene.dng", "turned.dng", "photo.cr2", "photo.nef"]


def render(path, size=None):
    with tolvex.open(path, threads=1) as f:
        return f.preview(size=size), f.raw()


def test_four_threads_render_four_files_as_one_thread_does(files):
    paths = [files / name for name in NAMES]
    sequential = [render(path) for path in paths]
    # All four start together, so their decodes and renders overlap.
    start = threading.Barrier(len(paths))

    def in_thread(path):
        start.wait()
        return render(path)

    with ThreadPoolExecutor(len(paths)) as pool:
        parallel = list(pool.map(in_thread, paths))
    for name, (preview, raw), (expected_preview, expected_raw) in zip(NAMES, parallel, sequential):
        assert numpy.array_equal(preview, expected_preview), name
        assert numpy.array_equal(raw, expected_raw), name


def test_threads_sharing_one_file_take_turns(files):
    with tolvex.open(files / "scene.dng") as f:
        expected = {size: f.preview(size=size) for size in (None, 30, 20, 10)}
        start = threading.Barrier(8)

        def in_thread(size):
            start.wait()
            return f.preview(size=size)

        sizes = [None, 30, 20, 10] * 2
        with ThreadPoolExecutor(len(sizes)) as pool:
            pictures = list(pool.map(in_thread, sizes))
    for size, picture in zip(sizes, pictures):
        assert numpy.array_equal(picture, expected[size]), size


def test_a_file_closed_while_another_thread_renders_it(files):
    with tolvex.open(files / "scene.dng") as f:
        expected = f.preview()
    for _ in range(10):
        f = tolvex.open(files / "scene.dng")
        start = threading.Barrier(2)

        def in_thread():
            start.wait()
            try:
                return f.preview()
            except ValueError:
                return None  # closed first

        with ThreadPoolExecutor(1) as pool:
            rendered = pool.submit(in_thread)
            start.wait()
            f.close()
            picture = rendered.result()
        assert picture is None or numpy.array_equal(picture, expected)
