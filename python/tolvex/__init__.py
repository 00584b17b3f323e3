"""Camera raw files from Python: open a file, read what identification found, render its upright preview,
read its decoded samples, its embedded thumbnail and its TIFF directories.

    import tolvex

    with tolvex.open("IMG_0001.CR2") as f:
        rgb = f.preview(size=1024)       # numpy uint8 array, (height, width, 3)
        camera = f.description["Model"]

Decoding and rendering release the interpreter's lock, so threads render files in parallel.
"""

from tolvex._errors import CannotOpen, DamagedFile, Error, NotRawFile, UnsupportedFormat
from tolvex._tolvex import File, camera_file_extensions, open

__all__ = ["open", "File", "camera_file_extensions", "Error", "CannotOpen", "NotRawFile", "UnsupportedFormat", "DamagedFile"]
