"""Types, errors and the call machinery shared by the generated Session methods."""

import ctypes
import re
import warnings
from ctypes import byref, create_string_buffer

from ._library import function

try:  # optional: arrays are passed without a copy when NumPy is present
    import numpy as _np
except ImportError:  # pragma: no cover - depends on the installation
    _np = None

ViSession = ctypes.c_uint32
ViAttr = ctypes.c_uint32
ViStatus = ctypes.c_int32
ViInt16 = ctypes.c_int16
ViInt32 = ctypes.c_int32
ViInt64 = ctypes.c_int64
ViReal64 = ctypes.c_double
ViBoolean = ctypes.c_uint16
_TextBuf = ctypes.POINTER(ctypes.c_char)


class ComplexNumber(ctypes.Structure):
    _fields_ = [("real", ViReal64), ("imaginary", ViReal64)]


class ComplexF64(ctypes.Structure):
    _fields_ = [("real", ViReal64), ("imaginary", ViReal64)]


class ComplexI16(ctypes.Structure):
    _fields_ = [("real", ViInt16), ("imaginary", ViInt16)]


class Error(Exception):
    """A driver call failed: `code` is the ViStatus, `description` the driver's text."""

    def __init__(self, code, description, function=None):
        super().__init__(code, description, function)
        self.code = code
        self.description = description
        self.function = function

    def __str__(self):
        where = "%s: " % self.function if self.function else ""
        return "%serror 0x%08X: %s" % (where, self.code & 0xFFFFFFFF, self.description)


class TovarWarning(UserWarning):
    """A driver call succeeded with a warning status."""

    def __init__(self, code, description, function=None):
        super().__init__(code, description, function)
        self.code = code
        self.description = description
        self.function = function

    def __str__(self):
        where = "%s: " % self.function if self.function else ""
        return "%swarning 0x%08X: %s" % (where, self.code & 0xFFFFFFFF, self.description)


# Translated texts come in the code page of the session's language.
_CODE_PAGES = {
    "en": "cp1252",
    "fr": "cp1252",
    "de": "cp1252",
    "jp": "cp932",
    "ko": "cp949",
    "ch": "cp936",
}
_LANGUAGE = re.compile(r"language\s*:\s*([A-Za-z]+)", re.IGNORECASE)


def codec_of(options):
    """Code page of the language chosen in a DriverSetup text ("Language:fr")."""
    m = _LANGUAGE.search(options or "")
    return _CODE_PAGES.get(m.group(1).lower(), "cp1252") if m else "cp1252"


def decode(raw, codec="cp1252"):
    """Driver text to str: UTF-8 when it is valid UTF-8, else the language's code page."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode(codec, errors="replace")


def text(value):
    """Python text argument to a C string (None stays a null pointer)."""
    if value is None or isinstance(value, bytes):
        return value
    if isinstance(value, str):
        return value.encode("utf-8")
    raise TypeError("expected str, got %s" % type(value).__name__)


def text_buffer(size):
    return create_string_buffer(size)


_NP_TYPES = {ViReal64: "float64", ViInt16: "int16", ViInt32: "int32"}


class _Array:
    """An input array in C layout; keeps its storage alive for the call."""

    def __init__(self, keep, pointer, length):
        self.keep = keep
        self.pointer = pointer
        self.length = length

    def __len__(self):
        return self.length


def _numpy_array(obj, ctype):
    if ctype in (ComplexNumber, ComplexF64):
        a = _np.ascontiguousarray(obj, dtype=_np.complex128)
    elif ctype is ComplexI16:
        a = _np.asarray(obj)
        if a.ndim != 2 or a.shape[1] != 2 or not _np.issubdtype(a.dtype, _np.integer):
            raise TypeError("complex I16 data as a NumPy array must be integers of shape (n, 2)")
        a = _np.ascontiguousarray(a, dtype=_np.int16)
        return _Array(a, a.ctypes.data_as(ctypes.POINTER(ctype)), a.shape[0])
    else:
        dt = _np.dtype(_NP_TYPES[ctype])
        a = _np.asarray(obj)
        if not _np.can_cast(a.dtype, dt, "same_kind"):
            raise TypeError("cannot pass %s data as %s" % (a.dtype, dt))
        a = _np.ascontiguousarray(a, dtype=dt)
    if a.ndim != 1:
        raise ValueError("expected a one-dimensional array, got shape %s" % (a.shape,))
    return _Array(a, a.ctypes.data_as(ctypes.POINTER(ctype)), a.shape[0])


def _complex(value, ctype):
    if isinstance(value, (tuple, list)) and len(value) == 2:
        return ctype(value[0], value[1])
    c = complex(value)
    if ctype is ComplexI16:
        return ctype(int(c.real), int(c.imag))
    return ctype(c.real, c.imag)


def array_in(obj, ctype):
    """A sequence (or NumPy array) as a C array of `ctype`."""
    if _np is not None and isinstance(obj, _np.ndarray):
        return _numpy_array(obj, ctype)
    if isinstance(obj, (str, bytes)):
        raise TypeError("expected a sequence of numbers, got %s" % type(obj).__name__)
    items = list(obj)
    arr = (ctype * len(items))()
    if issubclass(ctype, ctypes.Structure):
        for i, v in enumerate(items):
            arr[i] = _complex(v, ctype)
    else:
        arr[:] = items
    return _Array(arr, arr, len(items))


def same_length(first, n, other, array):
    if len(array) != n:
        raise ValueError(
            "%s and %s must have the same length (%d and %d)" % (first, other, n, len(array))
        )


def error_message(vi, status, codec="cp1252"):
    """Tovar_error_message for any handle; "" when the driver has no text."""
    buf = create_string_buffer(1024)
    if function("Tovar_error_message")(vi, status, buf) < 0:
        return ""
    return decode(buf.value, codec)


def describe(vi, status, codec="cp1252"):
    """The error information stored for `vi` (0: the calling thread), read and cleared
    with Tovar_GetError; the code's description when none is stored."""
    get_error = function("Tovar_GetError")
    code = ViStatus()
    need = get_error(vi, byref(code), 0, None)
    textual = ""
    if need > 0:
        buf = create_string_buffer(need)
        if get_error(vi, byref(code), need, buf) >= 0:
            textual = decode(buf.value, codec)
    return textual or error_message(vi, status, codec)


class SessionBase:
    """Handle bookkeeping and status checking for the generated methods."""

    _handle = 0
    _codec = "cp1252"

    @property
    def _vi(self):
        if not self._handle:
            raise ValueError("operation on a closed Tovar session")
        return self._handle

    @property
    def handle(self):
        """The ViSession value; 0 once the session is closed."""
        return self._handle

    def _decode(self, raw):
        return decode(raw, self._codec)

    def _check(self, name, status, vi):
        if status < 0:
            raise Error(status, describe(vi, status, self._codec), name)
        if status > 0:
            warnings.warn(
                TovarWarning(status, error_message(vi, status, self._codec), name), stacklevel=4
            )
        return status

    def _call(self, name, *args):
        return self._check(name, function(name)(*args), self._handle)

    def _sized_text(self, name, args):
        """Output text with the IVI size rule: ask with size 0, then fetch."""
        fn = function(name)
        status = fn(*args(0, None))
        if status <= 0:
            self._check(name, status, self._handle)
            return ""
        for _ in range(4):
            size = status
            buf = create_string_buffer(size)
            status = fn(*args(size, buf))
            # A text that grew between the two calls: ask again with the new size.
            if status <= size:
                break
        self._check(name, status, self._handle)
        return self._decode(buf.value)

    @classmethod
    def _open(cls, name, args, options=None):
        obj = cls.__new__(cls)
        obj._handle, obj._codec = open_handle(name, args, options)
        return obj


def open_handle(name, args, options=None):
    """Calls an open export with `args` and the new-handle output; (vi, codec)."""
    vi = ViSession()
    status = function(name)(*args, byref(vi))
    if isinstance(options, bytes):
        options = options.decode("utf-8", "replace")
    codec = codec_of(options)
    if status < 0:
        raise Error(status, describe(vi.value, status, codec), name)
    if status > 0:
        warnings.warn(
            TovarWarning(status, error_message(vi.value, status, codec), name), stacklevel=4
        )
    return vi.value, codec
