"""Types, errors and the call machinery shared by the generated Session methods."""

import ctypes
import re
import warnings
from ctypes import byref, create_string_buffer

from ._errors import TovarWarning, make_error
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


# Translated texts come in the code page of the session's language.
_CODE_PAGES = {
    "en": "cp1252",
    "fr": "cp1252",
    "de": "cp1252",
    "jp": "cp932",
    "ko": "cp949",
    "ch": "cp936",
}
# A Language entry of its own: at the start of the DriverSetup text or after a ';'.
_LANGUAGE = re.compile(r"(?:^|[;=])\s*language\s*:\s*([A-Za-z]+)", re.IGNORECASE)
_DRIVER_SETUP = 1050007  # TOVAR_ATTR_DRIVER_SETUP


def language_of(text):
    """The language code of a DriverSetup or option text ("Language:fr" -> "fr"); None
    when it names none the driver knows."""
    m = _LANGUAGE.search(text or "")
    code = m.group(1).lower() if m else None
    return code if code in _CODE_PAGES else None


def codec_of(options):
    """Code page of the language chosen in a DriverSetup text ("Language:fr")."""
    return _CODE_PAGES[language_of(options) or "en"]


def session_language(vi, options=None):
    """The language of an open session: the Language entry of the DriverSetup text the
    session reports (a logical name's configured options included), else of `options`,
    else English."""
    get = function("Tovar_GetAttributeViString")
    attr = (vi, b"", _DRIVER_SETUP)
    setup = None
    status = get(*attr, 0, None)
    if status > 0:
        buf = create_string_buffer(status)
        status = get(*attr, status, buf)
        setup = buf.value.decode("utf-8", "replace") if status >= 0 else None
    if status < 0:
        function("Tovar_ClearError")(vi)  # a failed read must not linger as the session's error
    return language_of(setup) or language_of(options) or "en"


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


# What each C argument type takes, in words, and its name in Tovar.h.
_TYPE_WORDS = {
    ViReal64: ("a real number", "ViReal64"),
    ViInt16: ("an integer", "ViInt16"),
    ViInt32: ("an integer", "ViInt32"),
    ViInt64: ("an integer", "ViInt64"),
    ViBoolean: ("a truth value", "ViBoolean"),
    ViSession: ("an unsigned integer", "ViSession or ViAttr"),
    ctypes.c_char_p: ("str or bytes", "ViConstString"),
}


def invoke(name, *args):
    """Calls export `name`; a Python value ctypes cannot convert raises TypeError naming
    the export, the argument and the C type it takes."""
    fn = function(name)
    try:
        return fn(*args)
    except ctypes.ArgumentError as exc:
        m = re.match(r"argument (\d+)", str(exc))
        if not m:
            raise TypeError("%s: %s" % (name, exc)) from None
        i = int(m.group(1)) - 1
        words, c_name = _TYPE_WORDS.get(fn.argtypes[i], ("a pointer", fn.argtypes[i].__name__))
        raise TypeError(
            "%s: argument %d must be %s (%s), not %s %r"
            % (name, i + 1, words, c_name, type(args[i]).__name__, args[i])
        ) from None


def array_out(arr):
    """A filled C output array as a NumPy array when NumPy is present, else a list."""
    if _np is not None and not issubclass(arr._type_, ctypes.Structure):
        return _np.ctypeslib.as_array(arr).copy()
    return list(arr)


def same_length(first, n, other, array):
    if len(array) != n:
        raise ValueError(
            "%s and %s must have the same length (%d and %d)" % (first, other, n, len(array))
        )


def error_message(vi, status, codec="cp1252"):
    """Tovar_error_message for any handle; "" when the driver has no text."""
    buf = create_string_buffer(1024)
    if invoke("Tovar_error_message", vi, status, buf) < 0:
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
    _language = "en"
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

    @property
    def language(self):
        """The session's message language: "en", "fr", "de", "jp", "ko" or "ch"."""
        return self._language

    def _check(self, name, status, vi):
        if status < 0:
            raise make_error(status, describe(vi, status, self._codec), name)
        if status > 0:
            warnings.warn(
                TovarWarning(status, error_message(vi, status, self._codec), name), stacklevel=4
            )
        return status

    def _call(self, name, *args):
        return self._check(name, invoke(name, *args), self._handle)

    def _sized_text(self, name, args):
        """Output text with the IVI size rule: ask with size 0, then fetch."""
        status = invoke(name, *args(0, None))
        if status <= 0:
            self._check(name, status, self._handle)
            return ""
        for _ in range(4):
            size = status
            buf = create_string_buffer(size)
            status = invoke(name, *args(size, buf))
            # A text that grew between the two calls: ask again with the new size.
            if status <= size:
                break
        self._check(name, status, self._handle)
        return self._decode(buf.value)

    @classmethod
    def _open(cls, name, args, options=None):
        obj = cls.__new__(cls)
        obj._open_handle(name, args, options)
        return obj

    def _open_handle(self, name, args, options=None):
        """Calls an open export with `args` and the new-handle output and takes the new
        session's handle and language."""
        vi = ViSession()
        status = invoke(name, *args, byref(vi))
        if isinstance(options, bytes):
            options = options.decode("utf-8", "replace")
        # Until a session exists only the caller's options can name the language.
        codec = codec_of(options)
        if status < 0:
            raise make_error(status, describe(vi.value, status, codec), name)
        self._handle = vi.value
        self._language = session_language(vi.value, options)
        self._codec = _CODE_PAGES[self._language]
        if status > 0:
            warnings.warn(
                TovarWarning(status, error_message(vi.value, status, self._codec), name),
                stacklevel=4,
            )
