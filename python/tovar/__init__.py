"""Python interface to the Tovar waveform-generator driver (libTovar_64.so).

    import tovar

    with tovar.Session("Dev1", options="Simulate=1, DriverSetup=Model:7302") as s:
        s.output_mode = tovar.OutputMode.FUNC
        out = s.outputs["0"]
        out.func.waveform = tovar.FuncWaveform.SINE
        out.func.frequency = 1e6
        out.enabled = True
        s.initiate_generation()

Attributes are properties (generated from the reference, with their description,
unit and range as docstring): session-wide ones on the session, per-channel ones
on `session.outputs[name]`, subsystems as groups (`session.arb.sample_rate`).
Every export of the driver's main family is a Session method with a snake_case
name (`Tovar_ConfigureSampleRate` -> `configure_sample_rate`); the handle is
implicit, array lengths and text buffer sizes are derived, and outputs are
returned (a tuple when there are several). Failures raise a `tovar.Error`
subclass by kind (`InvalidValueError`, `NotSupportedError`, ...); warning
statuses are reported as `tovar.TovarWarning` through `warnings`.
"""

import os

from . import _properties, constants
from ._api import METHODS, PROTOTYPES, SessionMethods
from ._capture import Capture, read_capture
from ._errors import (
    AttributeAccessError,
    Error,
    InstrumentStateError,
    InvalidSessionError,
    InvalidValueError,
    MaxTimeExceededError,
    NotSupportedError,
    OutOfResourcesError,
    ResourceNotFoundError,
    TovarWarning,
    UnknownChannelError,
    error_class,
)
from ._library import ENV_LIBRARY, LIBRARY_NAME, LibraryNotFoundError, function, library
from ._runtime import ComplexF64, ComplexI16, ComplexNumber, error_message, text

# The attribute properties are generated at build time from the reference; a package
# installed from the source folder has none.
if os.path.isfile(os.path.join(os.path.dirname(os.path.abspath(__file__)), "_attributes.py")):
    from . import _attributes
    from ._attributes import ATTRIBUTES, ENUMS, REFERENCE_FOUND, OutputAttributes, SessionAttributes

    for _enum_class in ENUMS:
        if _enum_class.__name__ in globals():
            raise ImportError(
                "the enumeration %s would hide tovar.%s" % ((_enum_class.__name__,) * 2)
            )
        globals()[_enum_class.__name__] = _enum_class
else:  # pragma: no cover - depends on the installation
    ATTRIBUTES, ENUMS, REFERENCE_FOUND = {}, [], False
    SessionAttributes, OutputAttributes = _properties.Node, _properties.Part

__all__ = [
    "Session",
    "Error",
    "InvalidValueError",
    "UnknownChannelError",
    "NotSupportedError",
    "AttributeAccessError",
    "ResourceNotFoundError",
    "InvalidSessionError",
    "InstrumentStateError",
    "OutOfResourcesError",
    "MaxTimeExceededError",
    "error_class",
    "TovarWarning",
    "Capture",
    "read_capture",
    "ATTRIBUTES",
    "SessionAttributes",
    "OutputAttributes",
    "ENUMS",
    "REFERENCE_FOUND",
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
] + [e.__name__ for e in ENUMS]
__version__ = "1.0.0"


class Session(SessionMethods, SessionAttributes):
    """A driver session, opened with Tovar_InitWithOptions; a context manager that
    closes it on exit. Attributes are properties: see help(tovar.SessionAttributes)
    and help(tovar.OutputAttributes)."""

    _output_class = OutputAttributes

    def __init__(self, resource, options="", id_query=False, reset=False):
        self._open_handle(
            "Tovar_InitWithOptions",
            (text(resource), bool(id_query), bool(reset), text(options)),
            options,
        )

    def __setattr__(self, name, value):
        # A misspelt property would otherwise become a plain Python attribute silently.
        if not name.startswith("_") and not hasattr(type(self), name):
            raise AttributeError(
                "%s has no attribute %r (the attributes are in tovar.ATTRIBUTES)"
                % (type(self).__name__, name)
            )
        super().__setattr__(name, value)

    @property
    def outputs(self):
        """The output channels by name (`session.outputs["0"]`), each with the
        per-channel attributes as properties."""
        return _properties.Outputs(self, self._output_class)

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
