"""Finding and loading the driver library, and its typed functions.

Search order, first match wins:
  1. libTovar_64.so in the package directory;
  2. the path in the TOVAR_LIBRARY environment variable (when set it must load);
  3. the system's library search (ldconfig cache, LD_LIBRARY_PATH, ...).
The library is loaded on first use, so the constants work without it.

This module imports no other module of the package: the generated _api registers
the exports' prototypes here (register_prototypes) when the package is imported.
"""

import ctypes
import ctypes.util
import os
import threading

LIBRARY_NAME = "libTovar_64.so"
ENV_LIBRARY = "TOVAR_LIBRARY"


class LibraryNotFoundError(ImportError):
    """The driver library could not be found or loaded."""


_lock = threading.Lock()
_lib = None
_functions = {}
_prototypes = {}


def register_prototypes(prototypes):
    """Adds export -> (restype, argtypes) entries used by function()."""
    with _lock:
        _prototypes.update(prototypes)


def _load():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_NAME)
    if os.path.isfile(here):
        try:
            return ctypes.CDLL(here)
        except OSError as exc:
            raise LibraryNotFoundError("cannot load %s: %s" % (here, exc)) from exc
    env = os.environ.get(ENV_LIBRARY)
    if env:
        try:
            return ctypes.CDLL(env)
        except OSError as exc:
            raise LibraryNotFoundError("cannot load %s=%s: %s" % (ENV_LIBRARY, env, exc)) from exc
    found = ctypes.util.find_library("Tovar_64")
    tried = []
    for name in ([found] if found else []) + [LIBRARY_NAME]:
        try:
            return ctypes.CDLL(name)
        except OSError as exc:
            tried.append(str(exc))
    raise LibraryNotFoundError(
        "the Tovar driver library %s was not found: not in %s, %s is not set, and the "
        "system search failed (%s). Set %s to the path of %s."
        % (
            LIBRARY_NAME,
            os.path.dirname(here),
            ENV_LIBRARY,
            "; ".join(tried),
            ENV_LIBRARY,
            LIBRARY_NAME,
        )
    )


def library():
    """The loaded driver library (ctypes.CDLL); raises LibraryNotFoundError."""
    global _lib
    with _lock:
        if _lib is None:
            _lib = _load()
        return _lib


def function(name):
    """The export `name` with its argument and result types set."""
    fn = _functions.get(name)
    if fn is not None:
        return fn
    lib = library()
    try:
        fn = getattr(lib, name)
    except AttributeError as exc:
        raise LibraryNotFoundError("%s does not export %s" % (lib._name, name)) from exc
    prototype = _prototypes.get(name)
    if prototype is None:
        raise KeyError("%s has no registered prototype" % name)
    restype, argtypes = prototype
    fn.restype = restype
    fn.argtypes = argtypes
    _functions[name] = fn
    return fn
