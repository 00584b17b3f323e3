"""examples/dask_previews.py on a local cluster of two worker processes: a folder walked and a list file,
each preview equal to the module's own, colliding names told apart, failures reported, no partial outputs."""

import os
import pathlib
import shutil
import subprocess
import sys

import numpy
from PIL import Image

import tolvex

EXAMPLE = pathlib.Path(os.environ["TOLVEX_SOURCE_DIR"]) / "examples" / "dask_previews.py"


def run_example(*arguments):
    return subprocess.run([sys.executable, str(EXAMPLE), *map(str, arguments), "--workers", "2"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)


def assert_previews(expected, size=None):
    for source, output in expected.items():
        with tolvex.open(source) as f:
            assert numpy.array_equal(numpy.asarray(Image.open(output)), f.preview(size=size)), output


def written(folder):
    return sorted(os.path.relpath(os.path.join(parent, name), folder)
                  for parent, _, names in os.walk(folder) for name in names)


def test_a_folder_walked_on_a_local_cluster(files, tmp_path):
    batch = tmp_path / "batch"
    (batch / "sub").mkdir(parents=True)
    for name in ["scene.dng", "turned.dng", "notes.txt"]:
        shutil.copy(files / name, batch / name)
    for name in ["photo.cr2", "photo.nef"]:
        shutil.copy(files / name, batch / "sub" / name)
    # Camera files by their names that are not: each is reported, the others go on.
    shutil.copy(files / "notes.txt", batch / "notes.dng")
    shutil.copy(files / "exif.jpg", batch / "sub" / "exif.cr2")
    # Hidden companions and folders are skipped, as the command's walks skip them.
    shutil.copy(files / "notes.txt", batch / "._scene.dng")
    (batch / ".cache").mkdir()
    shutil.copy(files / "notes.txt", batch / ".cache" / "notes.dng")

    done = run_example(batch, tmp_path / "out")
    assert done.returncode == 1, done.stderr
    assert "4 previews written, 2 files failed" in done.stdout
    reported = [line for line in done.stderr.splitlines() if line.startswith(str(batch))]
    assert sorted(reported) == sorted([
        "%s: Unsupported file format (UnsupportedFormat)" % (batch / "notes.dng"),
        "%s: Not a camera raw file: a JPEG picture (NotRawFile)" % (batch / "sub" / "exif.cr2"),
    ])
    # notes.txt is not a camera file's name, so the walk skips it too.
    assert written(tmp_path / "out") == ["scene.png", "sub/photo-2.png", "sub/photo.png", "turned.png"]
    out = tmp_path / "out"
    assert_previews({batch / "scene.dng": out / "scene.png", batch / "turned.dng": out / "turned.png",
                     batch / "sub" / "photo.cr2": out / "sub" / "photo.png",
                     batch / "sub" / "photo.nef": out / "sub" / "photo-2.png"})


def test_a_list_file_with_a_size(files, tmp_path):
    names = ["scene.dng", "photo.nef", "rgb.dng"]
    listing = tmp_path / "files.txt"
    listing.write_text("".join("%s\n\n" % (files / name) for name in names))
    done = run_example(listing, tmp_path / "out", "--size", "20")
    assert done.returncode == 0, done.stderr
    assert "3 previews written, 0 files failed" in done.stdout
    assert written(tmp_path / "out") == ["photo.png", "rgb.png", "scene.png"]
    assert_previews({files / name: tmp_path / "out" / (name.split(".")[0] + ".png") for name in names}, size=20)
