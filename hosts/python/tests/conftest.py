"""Shared set-up of the package's tests: plots render off screen (Agg), and
the header reports which copy of the package and library is under test."""

import matplotlib

matplotlib.use("Agg")

import numpy as np  # noqa: E402
import pytest  # noqa: E402

import pointproto  # noqa: E402


def pytest_report_header(config):
    return f"pointproto from {pointproto.__file__}, library {pointproto.raw.load()._name}"


@pytest.fixture
def rng():
    return np.random.default_rng(20261224)
