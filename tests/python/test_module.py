"""The tolvex module against the tolvex command: descriptions, previews, decoded samples, thumbnails and
directories equal to what the command writes for the same files, from paths and from bytes, and every
refusal's exception."""

import json
import pickle

import numpy
import pytest

import tolvex

CAMERA_FILES = ["scene.dng", "turned.dng", "photo.cr2", "photo.nef", "rgb.dng"]


def ppm(rgb):
    height, width, _ = rgb.shape
    return b"P6\n%d %d\n255\n" % (width, height) + rgb.tobytes()


def netpbm_samples(data):
    """The samples of a 16-bit binary PGM or PAM as 'tolvex dump' writes them, shaped as the module gives them."""
    if data.startswith(b"P5"):
        magic, width, height, maxval, pixels = data.split(maxsplit=4)
        shape = (int(height), int(width))
    else:
        header, pixels = data.split(b"ENDHDR\n", 1)
        fields = dict(line.split(b" ", 1) for line in header.splitlines()[1:])
        shape = (int(fields[b"HEIGHT"]), int(fields[b"WIDTH"]), int(fields[b"DEPTH"]))
    return numpy.frombuffer(pixels, dtype=">u2").reshape(shape)


def opened(files, name, source):
    path = files / name
    return tolvex.open({"path": str(path), "pathlike": path, "bytes": path.read_bytes()}[source])


@pytest.mark.parametrize("source", ["path", "pathlike", "bytes"])
@pytest.mark.parametrize("name", CAMERA_FILES)
def test_preview_is_the_commands_ppm(files, command, name, source):
    with opened(files, name, source) as f:
        rgb = f.preview()
    assert rgb.dtype == numpy.uint8 and rgb.ndim == 3 and rgb.shape[2] == 3
    assert ppm(rgb) == command("preview", files / name, "--format", "ppm", "-o", "-")


@pytest.mark.parametrize("name", ["scene.dng", "turned.dng"])
def test_settings_and_size_are_the_commands(files, command, tmp_path, name):
    document = command("settings", files / name, "-o", "-").decode()
    # Brighter than the file's defaults.
    brighter = document.replace('<AdjustBrightness use="0"', '<AdjustBrightness use="1"')
    start = brighter.index(">", brighter.index("<AdjustBrightness")) + 1
    brighter = brighter[:start] + "2" + brighter[brighter.index("<", start):]
    (tmp_path / "brighter.xml").write_text(brighter)
    with tolvex.open(files / name) as f:
        plain = f.preview()
        assert numpy.array_equal(f.preview(settings=document), plain)
        cases = [
            (dict(settings=brighter), ["--settings", tmp_path / "brighter.xml"]),
            (dict(size=20), ["--size", "20"]),
            (dict(size=1000), ["--size", "1000"]),
            (dict(settings=brighter, size=17), ["--settings", tmp_path / "brighter.xml", "--size", "17"]),
        ]
        for arguments, options in cases:
            expected = command("preview", files / name, *options, "--format", "ppm", "-o", "-")
            assert ppm(f.preview(**arguments)) == expected, arguments
        assert not numpy.array_equal(f.preview(settings=brighter), plain)


@pytest.mark.parametrize("name", CAMERA_FILES + ["cut.dng"])
def test_description_is_the_object_of_info_json(files, run_command, name):
    path = str(files / name)
    # A file cut short is described with a warning, which its exit status tells.
    (expected,) = json.loads(run_command("info", "--decoded", "--json", path).stdout)
    with tolvex.open(path) as f:
        # How much of its image data a file holds is known once it is decoded, as info --decoded decodes it.
        foreseen = dict(expected)
        foreseen.pop("ImageDataPresent", None)
        assert list(f.description.items()) == list(foreseen.items())
        f.preview()
        assert list(f.description.items()) == list(expected.items())
    # Bytes have no file name; the rest is the same.
    del expected["SourceFile"]
    with opened(files, name, "bytes") as f:
        f.preview()
        assert list(f.description.items()) == list(expected.items())
    assert name != "cut.dng" or 0 < expected["ImageDataPresent"] < 1


@pytest.mark.parametrize("name,stage", [("scene.dng", "raw"), ("turned.dng", "raw"), ("photo.cr2", "raw"),
                                        ("photo.nef", "raw"), ("rgb.dng", "image")])
def test_raw_is_the_commands_dump(files, command, name, stage):
    expected = netpbm_samples(command("dump", files / name, "--stage", stage, "-o", "-"))
    with opened(files, name, "bytes") as f:
        first = f.raw()
        f.preview()
        again = f.raw()
    assert first.dtype == numpy.uint16
    assert numpy.array_equal(first, expected)
    assert numpy.array_equal(again, expected)


def test_thumbnails_are_the_commands(files, command):
    with tolvex.open(files / "scene.dng") as f:
        assert f.thumbnail() == command("thumbnail", "--raw", files / "scene.dng", "-o", "-")
        picture = f.thumbnail_image()
        assert ppm(picture) == command("thumbnail", files / "scene.dng", "--format", "ppm", "-o", "-")
        assert picture.shape == (32, 48, 3)
        assert f.thumbnail_image(max_side=20).shape == (13, 20, 3)
        assert f.thumbnail_image(max_side=500).shape == picture.shape
    with tolvex.open(files / "turned.dng") as f:
        # Stored 40 wide; turned upright by the file's quarter turn.
        assert f.thumbnail_image().shape[:2] == (40, 27)
    with tolvex.open(files / "photo.cr2") as f:
        assert f.thumbnail() is None
        assert f.thumbnail_image() is None


@pytest.mark.parametrize("name", ["scene.dng", "photo.nef"])
def test_directories_are_the_commands(files, command, name):
    listed = command("ifds", files / name).decode().splitlines()[1:]
    expected = [tuple(int(v) for v in line.split()[1:]) for line in listed]
    with tolvex.open(files / name) as f:
        assert f.ifds() == expected
    assert expected


# What each refusal raises when it is opened and rendered: the subclass, and the class of the status (its low
# byte), which the subclass does not always follow: the cause above it decides.
REFUSALS = [
    ("missing file", lambda files: files / "missing.dng", tolvex.CannotOpen, 2),
    ("a folder", lambda files: files, tolvex.CannotOpen, 2),
    ("text", lambda files: files / "notes.txt", tolvex.UnsupportedFormat, 4),
    ("no bytes", lambda files: b"", tolvex.UnsupportedFormat, 4),
    ("a photograph", lambda files: files / "photograph.jpg", tolvex.NotRawFile, 4),
    ("a photograph naming its camera", lambda files: files / "exif.jpg", tolvex.NotRawFile, 5),
    ("a format named but not read", lambda files: files / "clip.r3d", tolvex.UnsupportedFormat, 5),
    ("directories without image data", lambda files: files / "headers.dng", tolvex.DamagedFile, 5),
]


@pytest.mark.parametrize("what,source,kind,status_class", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals_raise_their_class(files, what, source, kind, status_class):
    with pytest.raises(kind) as caught:
        with tolvex.open(source(files)) as f:
            f.preview()
    error = caught.value
    assert isinstance(error, tolvex.Error)
    assert error.status & 0xFF == status_class
    assert str(error) == error.message and error.message
    # Exceptions travel between processes (a distributed batch's workers) as they are.
    returned = pickle.loads(pickle.dumps(error))
    assert type(returned) is kind and returned.status == error.status and returned.message == error.message


def test_wrong_arguments_and_closed_files(files):
    with pytest.raises(ValueError):
        tolvex.open(str(files / "scene.dng") + "\0.dng")
    with pytest.raises(TypeError):
        tolvex.open(42)
    with pytest.raises(ValueError):
        tolvex.open(files / "scene.dng", threads=-1)
    with tolvex.open(files / "scene.dng") as f:
        for call in (lambda: f.preview(size=0), lambda: f.thumbnail_image(max_side=-1),
                     lambda: f.preview(settings="<settings/>\0<more/>")):
            with pytest.raises(ValueError):
                call()
        with pytest.raises(tolvex.Error) as caught:
            f.preview(settings="<not a settings document")
        assert type(caught.value) is tolvex.Error
        picture = f.preview()
        assert not f.closed and "scene.dng" in repr(f)
    # What the file gave stays valid once it is closed; the file itself refuses.
    assert f.closed and "closed" in repr(f)
    assert picture.sum() > 0
    for call in (f.preview, f.raw, f.thumbnail, f.thumbnail_image, f.ifds, lambda: f.description):
        with pytest.raises(ValueError):
            call()
    f.close()


def test_bytes_of_any_buffer(files):
    data = (files / "photo.cr2").read_bytes()
    with tolvex.open(data) as f:
        expected = f.preview()
    changing = bytearray(data)
    with tolvex.open(memoryview(changing)) as f:
        changing[:] = bytes(len(changing))
        assert numpy.array_equal(f.preview(), expected)


def test_camera_file_extensions():
    extensions = tolvex.camera_file_extensions()
    assert "dng" in extensions and "cr2" in extensions
    assert "jpg" not in extensions
    assert all(e == e.lower() and not e.startswith(".") for e in extensions)
