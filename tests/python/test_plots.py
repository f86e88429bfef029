"""Optional plots render headless to PNG with the Agg backend."""
import os

import matplotlib
import numpy as np
import pytest

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from statlibs import bellshape, lifefit, plots, proxmap  # noqa: E402

PNG = b"\x89PNG\r\n\x1a\n"


def render(ax, path):
    ax.figure.savefig(path)
    plt.close(ax.figure)
    with open(path, "rb") as f:
        assert f.read(8) == PNG
    assert os.path.getsize(path) > 1000


def test_qq_plot(tmp_path):
    ax = bellshape.plot_qq([148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236])
    assert len(ax.lines) == 2 and len(ax.lines[0].get_xdata()) == 11
    render(ax, tmp_path / "qq.png")


def test_configuration_scatter(tmp_path):
    pts = proxmap.torgerson(proxmap.scalar_matrix(proxmap.difference_matrix(
        [[0.0, 0.0], [3.0, 0.0], [0.0, 4.0], [1.0, 1.0]]))).coordinates
    render(proxmap.plot_configuration(pts, labels="abcd"), tmp_path / "configuration.png")


def test_survival_curve_with_limits(tmp_path):
    ax = plots.survival_curve([1.0, 2.0, 4.0], [0.8, 0.5, 0.2], [0.6, 0.3, 0.0], [1.0, 0.7, 0.5])
    assert len(ax.lines) == 3
    render(ax, tmp_path / "survival.png")


def test_plot_arguments_are_checked():
    with pytest.raises(ValueError):
        plots.qq([1.0])
    with pytest.raises(ValueError):
        plots.survival_curve([1.0, 2.0], [0.5])
    with pytest.raises(ValueError):
        plots.configuration(np.ones(3))


def test_product_limit_plot(tmp_path):
    if "Survive" not in {e.c for e in lifefit.EXPORTS.values()}:
        pytest.skip("lifefit has no product-limit export")
    ax = lifefit.plot_survival([1, 2, 2, 3, 5, 8], [1, 1, 0, 1, 0, 1])
    render(ax, tmp_path / "km.png")
