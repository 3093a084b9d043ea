"""Python interface to the Tovar waveform-generator driver (libTovar_64.so).

    import tovar
    from tovar import constants as c

    with tovar.Session("Dev1", options="Simulate=1, DriverSetup=Model:7302") as s:
        s.configure_output_mode(c.TOVAR_VAL_OUTPUT_FUNC)
        s.configure_standard_waveform("0", c.TOVAR_VAL_WFM_SINE, 2.0, 0.0, 1e6, 0.0)
        s.initiate_generation()

Every export of the driver's main family is a Session method with a snake_case
name (`Tovar_ConfigureSampleRate` -> `configure_sample_rate`); the handle is
implicit, array lengths and text buffer sizes are derived, and outputs are
returned (a tuple when there are several). Failures raise `tovar.Error`;
warning statuses are reported as `tovar.TovarWarning` through `warnings`.
"""

from . import constants
from ._api import METHODS, PROTOTYPES, SessionMethods
from ._library import ENV_LIBRARY, LIBRARY_NAME, LibraryNotFoundError, function, library
from ._runtime import (
    ComplexF64,
    ComplexI16,
    ComplexNumber,
    Error,
    TovarWarning,
    error_message,
    open_handle,
    text,
)

__all__ = [
    "Session",
    "Error",
    "TovarWarning",
    "LibraryNotFoundError",
    "constants",
    "describe_status",
    "library",
    "METHODS",
    "PROTOTYPES",
    "ComplexNumber",
    "ComplexF64",
    "ComplexI16",
    "ENV_LIBRARY",
    "LIBRARY_NAME",
]
__version__ = "1.0.0"


class Session(SessionMethods):
    """A driver session, opened with Tovar_InitWithOptions and closed on exit."""

    def __init__(self, resource, options="", id_query=False, reset=False):
        self._handle, self._codec = open_handle(
            "Tovar_InitWithOptions",
            (text(resource), bool(id_query), bool(reset), text(options)),
            options,
        )

    def close(self):
        """Tovar_close(vi); closing a closed session does nothing."""
        vi, self._handle = self._handle, 0
        if vi:
            self._check("Tovar_close", function("Tovar_close")(vi), vi)

    # Typed attribute helpers: attribute id first, channel optional.
    def get_int32(self, attribute_id, channel=""):
        return self.get_attribute_vi_int32(channel, attribute_id)

    def get_int64(self, attribute_id, channel=""):
        return self.get_attribute_vi_int64(channel, attribute_id)

    def get_real64(self, attribute_id, channel=""):
        return self.get_attribute_vi_real64(channel, attribute_id)

    def get_boolean(self, attribute_id, channel=""):
        return self.get_attribute_vi_boolean(channel, attribute_id)

    def get_string(self, attribute_id, channel=""):
        return self.get_attribute_vi_string(channel, attribute_id)

    def get_session(self, attribute_id, channel=""):
        return self.get_attribute_vi_session(channel, attribute_id)

    def set_int32(self, attribute_id, value, channel=""):
        self.set_attribute_vi_int32(channel, attribute_id, value)

    def set_int64(self, attribute_id, value, channel=""):
        self.set_attribute_vi_int64(channel, attribute_id, value)

    def set_real64(self, attribute_id, value, channel=""):
        self.set_attribute_vi_real64(channel, attribute_id, value)

    def set_boolean(self, attribute_id, value, channel=""):
        self.set_attribute_vi_boolean(channel, attribute_id, bool(value))

    def set_string(self, attribute_id, value, channel=""):
        self.set_attribute_vi_string(channel, attribute_id, value)

    def set_session(self, attribute_id, value, channel=""):
        self.set_attribute_vi_session(channel, attribute_id, value)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        return "<tovar.Session vi=%d%s>" % (self._handle, "" if self._handle else " closed")


def describe_status(code):
    """The driver's description of a status code, in the process's default language."""
    return error_message(0, code)
