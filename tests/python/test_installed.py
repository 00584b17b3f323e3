"""The module as cmake --install puts it into a prefix's site-packages: imported from there alone, it finds the
C interface installed beside it and renders what the built module renders."""

import os
import pathlib
import subprocess
import sys

import numpy

import tolvex

BUILD = pathlib.Path(os.environ["TOLVEX_BUILD_DIR"])
SITE_PACKAGES = os.environ["TOLVEX_PYTHON_INSTALL_DIR"]


def test_the_installed_module_renders_as_the_built_one(files, tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)], check=True, stdout=subprocess.PIPE)
    installed = prefix / SITE_PACKAGES
    script = ("import sys, tolvex; rgb = tolvex.open(sys.argv[1]).preview(); "
              "sys.stdout.buffer.write(tolvex.__file__.encode() + b'\\n' + rgb.tobytes())")
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment["PYTHONPATH"] = str(installed)
    done = subprocess.run([sys.executable, "-c", script, str(files / "turned.dng")], env=environment,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    where, pixels = done.stdout.split(b"\n", 1)
    assert pathlib.Path(where.decode()).is_relative_to(installed)
    with tolvex.open(files / "turned.dng") as f:
        assert pixels == f.preview().tobytes()
