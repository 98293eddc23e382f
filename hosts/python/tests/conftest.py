"""Shared set-up of the package's tests: plots render off screen (Agg), and
the header reports which copy of the package and library is under test."""

import os

import matplotlib

matplotlib.use("Agg")

import numpy as np  # noqa: E402
import pytest  # noqa: E402

import pointproto  # noqa: E402


# scripts/test-python.sh names the folder it installed the package into:
# the suite must then test that copy, not the source folder.
_installed = os.environ.get("POINTPROTO_TEST_INSTALLED")
if _installed and not pointproto.__file__.startswith(_installed):
    raise RuntimeError(f"testing {pointproto.__file__}, not the copy installed in {_installed}")


def pytest_report_header(config):
    return f"pointproto from {pointproto.__file__}, library {pointproto.raw.load()._name}"


@pytest.fixture
def rng():
    return np.random.default_rng(20261224)
