"""The exception classes: `Error` and its subclasses by kind of failure, and warnings.

A failed call raises the subclass its status code belongs to (`error_class`), so
callers catch the kind they can handle (`except tovar.InvalidValueError`) or any
failure (`except tovar.Error`). Codes without a kind raise `Error` itself.
"""


class _Status:
    """What a status of a driver call carries: `code` is the ViStatus, `description` the
    driver's text, `function` the call's name."""

    _word = "status"

    def __init__(self, code, description, function=None):
        super().__init__(code, description, function)
        self.code = code
        self.description = description
        self.function = function

    def __str__(self):
        where = "%s: " % self.function if self.function else ""
        return "%s%s 0x%08X: %s" % (where, self._word, self.code & 0xFFFFFFFF, self.description)


class Error(_Status, Exception):
    """A driver call failed: `code` is the ViStatus, `description` the driver's text."""

    _word = "error"


class InvalidValueError(Error):
    """A parameter or attribute value the instrument does not accept (out of range, a
    handle it does not know, a bad option string)."""


class UnknownChannelError(InvalidValueError):
    """A channel name the instrument does not have, or a channel name where none is
    allowed, or none where one is required."""


class NotSupportedError(Error):
    """A function, attribute or enumerated value this instrument or model lacks."""


class AttributeAccessError(Error):
    """An attribute id that is unknown, read-only, write-only or of another type."""


class ResourceNotFoundError(Error):
    """The resource name identifies no instrument."""


class InvalidSessionError(Error):
    """The handle is no open session."""


class InstrumentStateError(Error):
    """The instrument's state forbids the call now (a waveform in use, not generating,
    an operation pending)."""


class OutOfResourcesError(Error):
    """Instrument or host memory, waveform or sequence slots are exhausted."""


class MaxTimeExceededError(Error):
    """The operation did not complete within the given time."""


def _codes(*values):
    return [v - (1 << 32) if v & 0x80000000 else v for v in values]


# Status codes of the IVI engine (zuivi.h) by kind; a test compares them with the header.
_IVI_KINDS = [
    (
        InvalidValueError,
        _codes(
            0xBFFA000F,  # IVI_ERROR_INVALID_PARAMETER
            0xBFFA0010,  # IVI_ERROR_INVALID_VALUE
            0xBFFA0049,  # IVI_ERROR_MISSING_OPTION_NAME
            0xBFFA004A,  # IVI_ERROR_MISSING_OPTION_VALUE
            0xBFFA004B,  # IVI_ERROR_BAD_OPTION_NAME
            0xBFFA004C,  # IVI_ERROR_BAD_OPTION_VALUE
            0xBFFA0058,  # IVI_ERROR_NULL_POINTER
            *range(0xBFFC0001, 0xBFFC000A),  # IVI_ERROR_PARAMETER1..9
        ),
    ),
    (
        UnknownChannelError,
        _codes(
            0xBFFA0020,  # IVI_ERROR_UNKNOWN_CHANNEL_NAME
            0xBFFA0044,  # IVI_ERROR_CHANNEL_NAME_REQUIRED
            0xBFFA0045,  # IVI_ERROR_CHANNEL_NAME_NOT_ALLOWED
            0xBFFA0046,  # IVI_ERROR_ATTR_NOT_VALID_FOR_CHANNEL
            0xBFFA1189,  # ZUIVI_ERROR_UNKNOWN_REPCAP
        ),
    ),
    (
        NotSupportedError,
        _codes(
            0xBFFA0011,  # IVI_ERROR_FUNCTION_NOT_SUPPORTED
            0xBFFA0012,  # IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED
            0xBFFA0013,  # IVI_ERROR_VALUE_NOT_SUPPORTED
            0xBFFA1180,  # ZUIVI_ERROR_NOT_AVAILABLE
        ),
    ),
    (
        AttributeAccessError,
        _codes(
            0xBFFA000C,  # IVI_ERROR_INVALID_ATTRIBUTE
            0xBFFA000D,  # IVI_ERROR_ATTR_NOT_WRITABLE
            0xBFFA000E,  # IVI_ERROR_ATTR_NOT_READABLE
            0xBFFA0014,  # IVI_ERROR_INVALID_TYPE
            0xBFFA0015,  # IVI_ERROR_TYPES_DO_NOT_MATCH
        ),
    ),
    (ResourceNotFoundError, _codes(0xBFFA0060)),  # IVI_ERROR_RESOURCE_UNKNOWN
    (
        InvalidSessionError,
        _codes(
            0xBFFA001D,  # IVI_ERROR_NOT_INITIALIZED
            0xBFFA1190,  # IVI_ERROR_INVALID_SESSION_HANDLE
        ),
    ),
    (
        InstrumentStateError,
        _codes(
            0xBFFA0057,  # IVI_ERROR_OPERATION_PENDING
            0xBFFA1187,  # ZUIVI_ERROR_NOT_LOCKED
        ),
    ),
    (OutOfResourcesError, _codes(0xBFFA0056)),  # IVI_ERROR_OUT_OF_MEMORY
    (MaxTimeExceededError, _codes(0xBFFA1003)),  # IVI_ERROR_MAX_TIME_EXCEEDED
]

# The driver's own codes (TOVAR_ERROR_* of Tovar.h, from the generated constants);
# the DAQ_* failures of the hardware layer have no kind.
_TOVAR_KINDS = [
    (
        InvalidValueError,
        (
            "INVALID_DURATION",
            "INVALID_FREQUENCY",
            "INVALID_MARKER",
            "INVALID_SAMPLE_COUNT",
            "INVALID_FREQ_LIST_LENGTH",
            "INVALID_FREQ_LIST",
            "INVALID_SEQUENCE",
            "INVALID_LOOP_COUNT",
            "INVALID_SEQ_LENGTH",
            "INVALID_WAVEFORM",
            "INVALID_WFM_ELEMENT",
            "INVALID_WFM_LENGTH",
        ),
    ),
    (
        InstrumentStateError,
        ("SEQ_IN_USE", "WFM_IN_USE", "INVALID_MODE", "NOT_GENERATING", "NOT_CONFIGURABLE"),
    ),
    (OutOfResourcesError, ("NO_FREQ_LISTS_AVAILABLE", "NO_SEQS_AVAILABLE", "NO_WFMS_AVAILABLE")),
]


def _kinds():
    from . import constants  # generated; imports nothing

    table = {}
    for cls, codes in _IVI_KINDS:
        for code in codes:
            table[code] = cls
    for cls, names in _TOVAR_KINDS:
        for name in names:
            table[getattr(constants, "TOVAR_ERROR_" + name)] = cls
    return table


_KINDS = _kinds()


def error_class(code):
    """The Error subclass raised for status `code` (Error itself for other codes)."""
    return _KINDS.get(code, Error)


def make_error(code, description, function=None):
    """The exception for a failed call: an instance of error_class(code)."""
    return error_class(code)(code, description, function)


class TovarWarning(_Status, UserWarning):
    """A driver call succeeded with a warning status."""

    _word = "warning"
