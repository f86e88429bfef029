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
    assert len(ax.lines) == 1 and len(ax.collections) == 1  # the curve and its shaded band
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


# Remission times of Freireich et al. (1963): 6-MP and placebo groups.
DRUG_T = [6, 6, 6, 6, 7, 9, 10, 10, 11, 13, 16, 17, 19, 20, 22, 23, 25, 32, 32, 34, 35]
DRUG_S = [1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0]
PLACEBO_T = [1, 1, 2, 2, 3, 4, 4, 5, 5, 8, 8, 8, 8, 11, 11, 12, 12, 15, 17, 22, 23]


def test_two_groups_on_one_axes_with_bands_marks_and_the_number_at_risk(tmp_path):
    from matplotlib.collections import PolyCollection
    ax = lifefit.plot_survival(DRUG_T, DRUG_S, label="6-MP", at_risk=[0, 10, 20])
    ax = lifefit.plot_survival(PLACEBO_T, [1] * 21, ax=ax, label="placebo", color="tab:red",
                               at_risk=[0, 10, 20])
    curves = {line.get_label(): line for line in ax.lines}
    assert set(curves) == {"6-MP", "6-MP censored", "placebo"}  # no censoring among the placebos
    assert curves["placebo"].get_color() == "tab:red"
    assert curves["6-MP"].get_color() != curves["placebo"].get_color()
    # The censored times 6, 9, 10, 11, 17, 19, 20, 25, 32, 34, 35, marked at the
    # curve's height (S = 0.857 from 6 on, 0.807 from 7 on).
    marks = curves["6-MP censored"]
    assert marks.get_marker() == "+" and list(marks.get_xdata()) == [6, 9, 10, 11, 17, 19, 20, 25, 32, 34, 35]
    assert marks.get_ydata()[:2] == pytest.approx([18 / 21, 18 / 21 * 16 / 17], rel=1e-12)
    bands = [c for c in ax.collections if isinstance(c, PolyCollection)]
    assert len(bands) == 2 and len({tuple(b.get_facecolor()[0][:3]) for b in bands}) == 2
    legend = [t.get_text() for t in ax.get_legend().get_texts()]
    assert "6-MP" in legend and "placebo" in legend
    # Number at risk at 0, 10, 20 (times >= t): 6-MP 21, 15, 8; placebo 21, 8, 2.
    texts = [t.get_text() for t in ax.texts]
    assert texts.count("21") == 2 and "15" in texts and texts.count("8") == 2 and texts.count("2") == 1
    render(ax, tmp_path / "two_groups.png")


def test_dashed_limits_on_request():
    ax = plots.survival_curve([1.0, 2.0, 4.0], [0.8, 0.5, 0.2], [0.6, 0.3, 0.0], [1.0, 0.7, 0.5],
                              band=False, label="a")
    assert [line.get_linestyle() for line in ax.lines] == ["-", "--", "--"]
    assert len({line.get_color() for line in ax.lines}) == 1
    plt.close(ax.figure)
