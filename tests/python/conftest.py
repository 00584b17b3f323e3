"""What the Python module's tests share: the builders' files in a folder of the session, and the built
tolvex command run on them, whose outputs the module must reproduce."""

import os
import pathlib
import subprocess

import pytest

BUILD = pathlib.Path(os.environ["TOLVEX_BUILD_DIR"])


@pytest.fixture(scope="session")
def files(tmp_path_factory):
    """The folder of fixture files: camera files and refusals (tests/python/fixtures.cpp names them)."""
    folder = tmp_path_factory.mktemp("files")
    subprocess.run([str(BUILD / "tests" / "python" / "python_fixtures"), str(folder)], check=True)
    return folder


@pytest.fixture(scope="session")
def run_command(tmp_path_factory):
    """Runs the tolvex command with its own registry file; returns the finished process, output as bytes."""
    environment = dict(os.environ, TOLVEX_REGISTRY=str(tmp_path_factory.mktemp("registry") / "registry"))

    def run(*arguments):
        return subprocess.run([str(BUILD / "cli" / "tolvex"), *map(str, arguments)], env=environment,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    return run


@pytest.fixture(scope="session")
def command(run_command):
    """Runs the tolvex command, which must succeed; returns its standard output as bytes."""

    def run(*arguments):
        done = run_command(*arguments)
        assert done.returncode == 0, done.stderr.decode()
        return done.stdout

    return run
