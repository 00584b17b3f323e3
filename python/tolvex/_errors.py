"""The exceptions of the tolvex module: one base class with the C interface's status and its fixed message,
and a subclass for each kind of failure that callers of a batch handle differently."""


class Error(Exception):
    """A call of the library failed.

    ``status`` is the library's status: its low byte the class of failure, the bits above it the cause
    when one is known. ``message`` is the library's fixed text for it.
    """

    def __init__(self, status, message):
        # Both go to Exception's arguments, so that the exception pickles back from a worker process.
        super().__init__(status, message)
        self.status = status
        self.message = message

    def __str__(self):
        return self.message


class CannotOpen(Error):
    """The file cannot be opened or read: missing, a folder, no permission."""


class NotRawFile(Error):
    """The file is a picture or document of another kind, with no camera raw data in it."""


class UnsupportedFormat(Error):
    """The file is of a format that the library does not read."""


class DamagedFile(Error):
    """The file is of a format the library reads, but it is damaged or cut short."""


for _kind in (Error, CannotOpen, NotRawFile, UnsupportedFormat, DamagedFile):
    # Shown and pickled under the package's own name, where callers catch them.
    _kind.__module__ = "tolvex"
