"""Optional plots with matplotlib, imported only when one is drawn: a normal
Q-Q plot for the tests of normality, a scatter of a scaled configuration and
a product-limit survival curve with its confidence limits. Each function
draws on the given Axes (or a new figure's) and returns the Axes."""
from statistics import NormalDist

import numpy as np


def _axes(ax):
    if ax is not None:
        return ax
    try:
        import matplotlib.pyplot as plt
    except ImportError as e:
        raise ImportError("statlibs plots need matplotlib (Debian: python3-matplotlib): %s" % e) from None
    _, ax = plt.subplots()
    return ax


def qq(data, ax=None, title=None):
    """Ordered sample against Blom's normal scores Phi^-1((i - 3/8)/(n + 1/4)),
    with the line mean + sd * score."""
    x = np.sort(np.asarray(data, dtype=np.float64).ravel())
    n = x.size
    if n < 2:
        raise ValueError("a Q-Q plot needs at least 2 values, got %d" % n)
    unit = NormalDist()
    scores = np.array([unit.inv_cdf((i - 0.375) / (n + 0.25)) for i in range(1, n + 1)])
    ax = _axes(ax)
    ax.plot(scores, x, "o", markersize=4)
    mean, sd = float(x.mean()), float(x.std(ddof=1))
    ends = np.array([scores[0], scores[-1]])
    ax.plot(ends, mean + sd * ends, "-", linewidth=1)
    ax.set_xlabel("normal score")
    ax.set_ylabel("ordered value")
    ax.set_title(title or "Normal Q-Q plot")
    return ax


def configuration(points, labels=None, ax=None, title=None):
    """Scatter of the first two coordinates of each point (one coordinate
    against zero)."""
    p = np.asarray(points, dtype=np.float64)
    if p.ndim != 2 or p.shape[0] < 1 or p.shape[1] < 1:
        raise ValueError("a configuration is a 2-D array with one row per point")
    x = p[:, 0]
    y = p[:, 1] if p.shape[1] > 1 else np.zeros_like(x)
    ax = _axes(ax)
    ax.scatter(x, y)
    if labels is not None:
        for xi, yi, label in zip(x, y, labels):
            ax.annotate(str(label), (xi, yi), textcoords="offset points", xytext=(3, 3))
    ax.set_xlabel("dimension 1")
    ax.set_ylabel("dimension 2" if p.shape[1] > 1 else "")
    ax.set_aspect("equal", adjustable="datalim")
    ax.set_title(title or "Scaled configuration")
    return ax


def survival_curve(times, survival, lower=None, upper=None, ax=None, title=None):
    """Step function of a product-limit estimate S(t) at the event times,
    starting from S = 1 at time 0, with its lower and upper limits dashed."""
    t = np.asarray(times, dtype=np.float64).ravel()
    s = np.asarray(survival, dtype=np.float64).ravel()
    if t.size != s.size or t.size < 1:
        raise ValueError("times and survival need the same, positive length")
    ax = _axes(ax)
    t0 = np.concatenate([[0.0], t])
    ax.step(t0, np.concatenate([[1.0], s]), where="post", label="S(t)")
    for band, name in ((lower, "lower limit"), (upper, "upper limit")):
        if band is not None:
            b = np.asarray(band, dtype=np.float64).ravel()
            if b.size != t.size:
                raise ValueError("%s needs as many values as times" % name)
            ax.step(t0, np.concatenate([[1.0], b]), where="post", linestyle="--", linewidth=1,
                    label=name)
    ax.set_ylim(0.0, 1.05)
    ax.set_xlabel("time")
    ax.set_ylabel("survival")
    ax.legend()
    ax.set_title(title or "Product-limit survival")
    return ax
