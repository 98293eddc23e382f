"""The checked layer as the package sees it: the library's table of
settings and registry of metrics, the conversion of keyword arguments to
its settings, and its structured refusals turned into Python exceptions
that name the argument as the caller wrote it.

Every rule about a value (ranges, lengths, finiteness, sums that would
overflow) and every default is the library's; this module only converts
Python objects to numbers (a TypeError for an object that is not one) and
words the refusal the Python way (insert_cost, a[3], collection[2][0, 1]).
"""

import ctypes
import numbers
import re
from dataclasses import dataclass

import numpy as np

from . import _batch
from ._inputs import Units

# The keyword names of the package where they are not the snake_case of the
# library's name (names released before the table existed).
_PYTHON_NAMES = {"patternWeights": "weights", "maxProto": "max_size",
                 "maxPatternSize": "max_size"}


def snake_case(name):
    """insertCost -> insert_cost."""
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


@dataclass(frozen=True)
class Setting:
    """One row of the library's table of settings."""
    id: int
    name: str          # the library's camelCase name
    python: str        # the keyword of this package
    type: int
    shape: int
    default: float     # NaN when the default is computed from the input
    low: float
    high: float


@dataclass(frozen=True)
class Metric:
    """One metric of the library's registry."""
    id: int
    name: str
    aliases: tuple
    trains: bool       # its items are spike trains (else point patterns)
    settings: tuple    # setting ids, in the order the library lists them
    has_matching: bool
    has_matrices: bool = True


@dataclass(frozen=True)
class Builder:
    """One prototype builder of the library's registry."""
    id: int
    name: str
    routine: str
    trains: bool
    settings: tuple
    has_match: bool


class _Table:
    def __init__(self, lib):
        self.settings = {}
        info = _batch.SettingInfo()
        for k in range(lib.pointproto_settingCount()):
            lib.pointproto_settingInfo(k, ctypes.byref(info))
            name = info.name.decode()
            self.settings[info.id] = Setting(info.id, name, _PYTHON_NAMES.get(name, snake_case(name)),
                                             info.type, info.shape, info.defaultValue, info.low,
                                             info.high)
        self.metrics = {}
        metric = _batch.MetricInfo()
        for k in range(lib.pointproto_metricCount()):
            lib.pointproto_metricInfo(k, ctypes.byref(metric))
            row = Metric(metric.id, metric.name.decode(), tuple(metric.aliases.decode().split()),
                         metric.items == _batch.ITEMS_TRAINS,
                         tuple(metric.settings[j] for j in range(metric.nSettings)),
                         bool(metric.hasMatching), bool(metric.hasMatrices))
            for name in (row.name,) + row.aliases:
                self.metrics[name] = row
        self.builders = {}
        builder = _batch.BuilderInfo()
        for k in range(lib.pointproto_builderCount()):
            lib.pointproto_builderInfo(k, ctypes.byref(builder))
            row = Builder(builder.id, builder.name.decode(), builder.routine.decode(),
                          builder.items == _batch.ITEMS_TRAINS,
                          tuple(builder.settings[j] for j in range(builder.nSettings)),
                          bool(builder.hasMatch))
            self.builders[row.name] = row
        # camelCase names in the library's texts, replaced by the keywords.
        self._names = re.compile(r"\b(" + "|".join(
            sorted((s.name for s in self.settings.values()), key=len, reverse=True)) + r")\b")

    def python_words(self, text):
        return self._names.sub(lambda m: self.by_name(m.group(1)).python, text)

    def by_name(self, name):
        return next(s for s in self.settings.values() if s.name == name)


_table = None


def table():
    """The library's table of settings and registry of metrics (read once)."""
    global _table
    if _table is None:
        _table = _Table(_batch.library())
    return _table


def metric(name):
    """The registry's metric of that name or alias (ValueError otherwise)."""
    metrics = table().metrics
    if not isinstance(name, str) or name not in metrics:
        rows = {m.name: m for m in metrics.values()}
        aliases = sorted(a for m in rows.values() for a in m.aliases)
        also = f" (or the alias {', '.join(repr(a) for a in aliases)})" if aliases else ""
        raise ValueError(f"metric must be one of {sorted(rows)}{also}, not {name!r}")
    return metrics[name]


def keywords(row):
    """The keyword names of a metric's settings."""
    return [table().settings[i].python for i in row.settings]


# --- keyword values to the library's numbers -----------------------------------------

def _number(setting, value, name):
    """One value of a setting as a double, refusing what is not a number of
    the setting's type (the range is the library's to check)."""
    if isinstance(value, np.ndarray) and value.ndim == 0:
        value = value[()]
    if setting.type == _batch.TYPE_BOOL:
        if isinstance(value, (bool, np.bool_)) or (isinstance(value, numbers.Integral)
                                                   and int(value) in (0, 1)):
            return float(bool(value))
        raise TypeError(f"{name} must be True or False, not {value!r}")
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    if setting.type == _batch.TYPE_INT and not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    try:
        return float(value)
    except OverflowError:  # a Python int beyond a double
        raise ValueError(f"{name} = {value} is too large for a double") from None


def values_of(setting, value, name=None):
    """The values of one setting: one number, or a sequence for a setting
    with one value per coordinate or per pattern."""
    name = name or setting.python
    if setting.shape == _batch.SHAPE_SCALAR or isinstance(value, (numbers.Number, np.generic)):
        return (_number(setting, value, name),)
    if isinstance(value, (str, bytes)) or not hasattr(value, "__iter__"):
        raise TypeError(f"{name} must be a number or a sequence of numbers, not "
                        f"{type(value).__name__}")
    return tuple(_number(setting, v, f"{name}[{k}]") for k, v in enumerate(value))


class Values:
    """Settings given to a call, as the library takes them: setting id ->
    tuple of doubles (plain Python data, so it pickles)."""

    def __init__(self, given=None):
        self.given = dict(given or {})

    def struct(self):
        """The pointproto_settings of these values (kept alive by the
        returned object)."""
        entries = (_batch.SettingValue * max(len(self.given), 1))()
        arrays = []
        for k, (sid, values) in enumerate(sorted(self.given.items())):
            array = (ctypes.c_double * max(len(values), 1))(*values)
            arrays.append(array)
            entries[k] = _batch.SettingValue(sid, len(values), array)
        settings = _batch.Settings(entries, len(self.given))
        settings._keep = (entries, arrays)
        return settings

    def key(self):
        return sorted(self.given.items())


def convert(row, given, units=None, what="metric"):
    """The Values of a metric's keyword settings. None for a setting with one
    value per coordinate is its default. A keyword the metric does not read
    is a TypeError."""
    allowed = {table().settings[i].python: table().settings[i] for i in row.settings}
    unknown = sorted(set(given) - set(allowed))
    if unknown:
        raise TypeError(f"{what} {row.name!r} takes the settings {list(allowed)}, not {unknown}")
    values = {}
    for name, value in given.items():
        setting = allowed[name]
        if value is None and setting.shape != _batch.SHAPE_SCALAR:
            continue
        # Settings in units of time, or per unit of time, by their names in
        # the table.
        if setting.name == "shiftCosts" and units is not None and \
                isinstance(value, (list, tuple)):
            value = [units.per_time(v, f"{name}[{k}]") for k, v in enumerate(value)]
        elif setting.name in ("shiftCost", "shiftCosts") and units is not None:
            value = units.per_time(value, name)
        elif setting.name == "timeConstant" and units is not None:
            value = units.duration(value, name)
        else:
            value = Units.plain(value, name)
        values[setting.id] = values_of(setting, value, name)
    return Values(values)


# --- refusals --------------------------------------------------------------------------

def _library_place(refusal):
    """Where the library's text says the problem is (its own words)."""
    if refusal.setting >= 0:
        setting = table().settings.get(refusal.setting)
        place = setting.name if setting else f"setting {refusal.setting}"
        return place + (f"[{refusal.entry}]" if refusal.entry >= 0 else "")
    name = _batch.library().pointproto_argumentName(refusal.argument)
    place = name.decode() if name else "the input"
    for word, index in (("item", refusal.item), ("point", refusal.point),
                        ("coordinate", refusal.coordinate)):
        if index >= 0:
            place += f", {word} {index}"
    return place


def place(refusal, names, collections=(), patterns=False):
    """Where the problem is, in the caller's words: `names` maps the
    library's argument ids to the caller's argument names; arguments in
    `collections` are lists of items; patterns: points have coordinates."""
    if refusal.setting >= 0:
        setting = table().settings.get(refusal.setting)
        name = setting.python if setting else f"setting {refusal.setting}"
        return name + (f"[{refusal.entry}]" if refusal.entry >= 0 else "")
    name = names.get(refusal.argument)
    if name is None:
        return None
    if refusal.argument in collections and refusal.item >= 0:
        name += f"[{refusal.item}]"
    if refusal.point >= 0:
        if patterns and refusal.coordinate >= 0:
            name += f"[{refusal.point}, {refusal.coordinate}]"
        else:
            name += f"[{refusal.point}]"
    return name


def check(status, refusal, what, names, collections=(), patterns=False, places=None):
    """Raises the exception of a refused or failed call: ValueError for a
    refused input, MemoryError for out of memory or sizes that cannot be
    held, KeyboardInterrupt for a cancelled run. places, when given, names
    the place of a refusal (or returns None to leave it to `names`)."""
    if status == _batch.OK:
        return
    text = refusal.text.decode(errors="replace")
    ours = places(refusal) if places is not None else None
    if ours is None:
        ours = place(refusal, names, collections, patterns)
    theirs = _library_place(refusal)
    if ours is not None and text.startswith(theirs):
        text = ours + text[len(theirs):]
    text = table().python_words(text)
    if refusal.reason == _batch.REASON_BAD_DIMS and refusal.value == 0 and ours is not None:
        text = f"{ours} has no coordinates; a point pattern needs at least one"
    if status in (_batch.OUT_OF_MEMORY, _batch.TOO_LARGE):
        raise MemoryError(f"{what}: {text}")
    if status == _batch.CANCELLED:
        raise KeyboardInterrupt(f"{what}: {text}")
    if refusal.reason == _batch.REASON_NOT_A_SETTING_OF:
        raise TypeError(f"{what}: {text}")
    raise ValueError(f"{what}: {text}")


def new_refusal():
    return _batch.Refusal()
