"""The module over the real camera files beside the project (headers whose image data was cut away, and two
complete files): each description or failure, and each preview, is what the command reports for the file.
Skips when the folder is absent."""

import json
import os
import pathlib

import pytest

import tolvex

SAMPLES = pathlib.Path(os.environ.get("TOLVEX_SAMPLES_DIR", ""))
FILES = sorted(p for folder in ("exiftool", "real") if (SAMPLES / folder).is_dir()
               for p in (SAMPLES / folder).iterdir()
               if p.is_file() and not p.name.endswith((".json", ".preview.jpg")))


@pytest.mark.skipif(not FILES, reason="no sample folder at %s" % SAMPLES)
@pytest.mark.parametrize("path", FILES, ids=[p.name for p in FILES])
def test_a_real_file_is_what_the_command_reports(run_command, path):
    (reported,) = json.loads(run_command("info", "--decoded", "--json", path).stdout)
    rendered = run_command("preview", path, "--format", "ppm", "-o", "-")
    try:
        f = tolvex.open(path)
    except tolvex.Error as error:
        assert reported == {"SourceFile": str(path), "Error": error.message}
        assert rendered.returncode != 0
        return
    with f:
        try:
            rgb = f.preview()
        except tolvex.Error as error:
            # Described, with why its picture cannot be had beside it.
            assert dict(f.description, Error=error.message) == reported
            assert rendered.returncode != 0
            return
        assert f.description == reported
    height, width, _ = rgb.shape
    assert rendered.returncode == 0
    assert b"P6\n%d %d\n255\n" % (width, height) + rgb.tobytes() == rendered.stdout
