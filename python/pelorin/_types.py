# SPDX-License-Identifier: MIT
"""The error, warning and result types of pelorin, in plain Python."""

import collections


class PictureError(OSError):
    """A file that is no readable picture (damaged, cut short, of another kind), or a picture that
    cannot be written as asked. .status tells why; .strerror holds pelorin-cli's words for it;
    .errno is None unless the system gave a reason (ENOMEM)."""

    def __str__(self):
        if self.errno is None and self.strerror is not None:
            if self.filename is not None:
                return f"{self.strerror}: {self.filename!r}"
            return str(self.strerror)
        return super().__str__()


class PictureWarning(UserWarning):
    """A picture was read although its file is cut short or damaged: what the decoder could not
    read is filled in."""


FileStats = collections.namedtuple("FileStats", "input output width height matched")
FileStats.__doc__ = """What pelorin-cli --stats prints for one file: input and output as given, the
picture's width and height, and the number of pixels found."""
FileStats.__module__ = "pelorin"
PictureError.__module__ = "pelorin"
PictureWarning.__module__ = "pelorin"
