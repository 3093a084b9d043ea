"""Attributes as Python properties: the machinery the generated _attributes module uses.

A property reads or writes one attribute through the Tovar_Get/SetAttributeVi* exports
of its session, on the channel of the object it belongs to ("" for the session).
Values are checked for their Python type before the call: a wrong type raises
TypeError naming the property and the type it takes; a value the instrument refuses
raises the driver's tovar.Error subclass with its description.
"""

import enum
import numbers
from collections.abc import Mapping

from ._runtime import _np

_BOOLS = (bool,) if _np is None else (bool, _np.bool_)

_ACCESSORS = {
    "ViInt32": "vi_int32",
    "ViInt64": "vi_int64",
    "ViReal64": "vi_real64",
    "ViBoolean": "vi_boolean",
    "ViString": "vi_string",
    "ViSession": "vi_session",
}
_INT_LIMITS = {
    "ViInt32": (-(1 << 31), (1 << 31) - 1),
    "ViInt64": (-(1 << 63), (1 << 63) - 1),
    "ViSession": (0, (1 << 32) - 1),
}
_TYPE_WORDS = {
    "ViInt32": "an integer",
    "ViInt64": "an integer",
    "ViReal64": "a real number",
    "ViBoolean": "a bool",
    "ViString": "a str",
    "ViSession": "a session handle (int)",
}


class AttrInfo:
    """What a property knows of its attribute."""

    __slots__ = ("name", "id", "type", "access", "enum", "path")

    def __init__(self, name, id, type, access, enum=None, path=None):
        self.name = name
        self.id = id
        self.type = type
        self.access = access
        self.enum = enum
        self.path = path or name


def _session(obj):
    return obj._owner if isinstance(obj, Part) else obj


def convert(info, value, channel=""):
    """`value` as the C attribute type takes it; TypeError or OverflowError otherwise."""
    t = info.type
    where = info.path.format(ch=repr(channel))
    ok = True
    if t in _INT_LIMITS:
        ok = isinstance(value, numbers.Integral) and not isinstance(value, bool)
        if ok and info.enum is not None and isinstance(value, enum.Enum):
            ok = isinstance(value, info.enum)  # a member of another enumeration
        if ok:
            low, high = _INT_LIMITS[t]
            if not low <= int(value) <= high:
                raise OverflowError(
                    "%s: %d does not fit in %s (%d to %d)" % (where, value, t, low, high)
                )
            return int(value)
    elif t == "ViReal64":
        ok = isinstance(value, numbers.Real) and not isinstance(value, bool)
        if ok:
            return float(value)
    elif t == "ViBoolean":
        ok = isinstance(value, _BOOLS)
        if ok:
            return bool(value)
    elif t == "ViString":
        ok = isinstance(value, (str, bytes))
        if ok:
            return value
    expected = _TYPE_WORDS.get(t, t)
    if info.enum is not None:
        expected = "tovar.%s or an integer" % info.enum.__name__
    raise TypeError(
        "%s takes %s (%s), not %s %r" % (where, expected, t, type(value).__name__, value)
    )


def read(obj, info):
    s = _session(obj)
    value = getattr(s, "get_attribute_" + _ACCESSORS[info.type])(obj._channel, info.id)
    if info.enum is not None:
        try:
            return info.enum(value)
        except ValueError:
            return value  # a value the reference does not list stays a plain int
    return value


def write(obj, info, value):
    s = _session(obj)
    c = obj._channel
    getattr(s, "set_attribute_" + _ACCESSORS[info.type])(c, info.id, convert(info, value, c))


class AttributeProperty(property):
    """The property of one attribute; `info` is its AttrInfo."""


def attribute(name, id, type, access, doc, enum=None, path=None):
    """An AttributeProperty for attribute `name` (id `id`, C type `type`)."""
    info = AttrInfo(name, id, type, access, enum, path)

    def fget(self):
        if info.access == "write-only":
            raise AttributeError("%s is write-only" % info.path.format(ch=repr(self._channel)))
        return read(self, info)

    def fset(self, value):
        if info.access == "read-only":
            raise AttributeError("%s is read-only" % info.path.format(ch=repr(self._channel)))
        write(self, info, value)

    p = AttributeProperty(fget, fset)
    p.__doc__ = doc  # a property subclass does not keep the doc argument everywhere
    p.info = info
    return p


class Node:
    """An object whose class holds attribute properties: the session itself or a part."""

    __slots__ = ()
    _channel = ""


class Part(Node):
    """A group of attributes of a session, or of one of its channels."""

    __slots__ = ("_owner", "_channel")

    def __init__(self, owner, channel=""):
        self._owner = owner
        self._channel = channel

    def __repr__(self):
        where = " channel %r" % self._channel if self._channel else ""
        return "<%s of %r%s>" % (type(self).__name__, self._owner, where)


class PartProperty(property):
    """A read-only property giving a group of attributes; `part_class` is the group."""


def part(cls):
    """A PartProperty giving the group `cls` bound to the owner's channel."""

    def fget(self):
        return cls(_session(self), self._channel)

    p = PartProperty(fget)
    p.__doc__ = cls.__doc__
    p.part_class = cls
    return p


class Outputs(Mapping):
    """The session's output channels by name: `session.outputs["0"]`."""

    def __init__(self, session, output_class):
        self._session = session
        self._output_class = output_class

    def _names(self):
        s = self._session
        count = s.get_attribute_vi_int32("", 1050203)  # TOVAR_ATTR_CHANNEL_COUNT
        return [s.get_channel_name(i) for i in range(1, count + 1)]

    def __getitem__(self, name):
        names = self._names()
        if name not in names:
            raise KeyError("no output channel %r; the channels are %s" % (name, ", ".join(names)))
        return self._output_class(self._session, name)

    def __iter__(self):
        return iter(self._names())

    def __len__(self):
        return len(self._names())

    def __repr__(self):
        return "<outputs %s of %r>" % (", ".join(self._names()), self._session)
