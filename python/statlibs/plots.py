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


def survival_curve(times, survival, lower=None, upper=None, ax=None, title=None, *, label=None,
                   color=None, band=True, censored_times=None, censored_survival=None):
    """Step function of a product-limit estimate S(t) at the given times,
    starting from S = 1 at time 0, in one colour (the axes' next one unless
    `color` is given): its lower and upper limits as a shaded band (or dashed
    steps with band=False), censored times marked '+' at the height of the
    curve (censored_times with their censored_survival), `label` in the
    legend. Several curves on one axes keep apart by colour and label."""
    t = np.asarray(times, dtype=np.float64).ravel()
    s = np.asarray(survival, dtype=np.float64).ravel()
    if t.size != s.size or t.size < 1:
        raise ValueError("times and survival need the same, positive length")
    limits = []
    for values, name in ((lower, "lower limit"), (upper, "upper limit")):
        if values is not None:
            b = np.asarray(values, dtype=np.float64).ravel()
            if b.size != t.size:
                raise ValueError("%s needs as many values as times" % name)
            limits.append(np.concatenate([[1.0], b]))
        else:
            limits.append(None)
    ax = _axes(ax)
    t0 = np.concatenate([[0.0], t])
    (line,) = ax.step(t0, np.concatenate([[1.0], s]), where="post", color=color,
                      label=label if label is not None else "S(t)")
    color = line.get_color()
    low, high = limits
    if low is not None and high is not None and band:
        ax.fill_between(t0, np.nan_to_num(low, nan=0.0), np.nan_to_num(high, nan=1.0), step="post",
                        color=color, alpha=0.2, linewidth=0,
                        label="%s limits" % label if label is not None else "limits")
    else:
        for b, name in ((low, "lower limit"), (high, "upper limit")):
            if b is not None:
                ax.step(t0, b, where="post", linestyle="--", linewidth=1, color=color,
                        label="%s %s" % (label, name) if label is not None else name)
    if censored_times is not None:
        ct = np.asarray(censored_times, dtype=np.float64).ravel()
        cs = np.asarray(censored_survival, dtype=np.float64).ravel()
        if ct.size != cs.size:
            raise ValueError("censored_times and censored_survival need the same length")
        if ct.size:
            ax.plot(ct, cs, linestyle="none", marker="+", markersize=9, markeredgewidth=1.5,
                    color=color, label="%s censored" % label if label is not None else "censored")
    ax.set_ylim(0.0, 1.05)
    ax.set_xlabel("time")
    ax.set_ylabel("survival")
    ax.legend()
    ax.set_title(title or "Product-limit survival")
    return ax


def at_risk_table(ax, rows, at=None):
    """A number-at-risk table under the axes: one line per sample of `rows`
    [(label, color, times of the sample)], giving the number of times >= t
    for each t of `at` (default: the axes' x ticks within its limits). Drawn
    again (replacing the previous table) at each call."""
    for artist in getattr(ax, "_statlibs_at_risk_artists", []):
        artist.remove()
    lo, hi = ax.get_xlim()
    points = np.asarray(at if at is not None else
                        [x for x in ax.get_xticks() if lo <= x <= hi], dtype=np.float64)
    transform = ax.get_xaxis_transform()  # x in data units, y in axes units
    artists = [ax.text(0.0, -0.16, "number at risk", transform=ax.transAxes, ha="right",
                       va="top", fontsize="small")]
    for k, (label, color, times) in enumerate(rows):
        t = np.sort(np.asarray(times, dtype=np.float64).ravel())
        y = -0.16 - 0.07 * (k + 1)
        artists.append(ax.text(0.0, y, "%s " % (label if label is not None else "at risk"),
                               transform=ax.transAxes, ha="right", va="top", color=color,
                               fontsize="small"))
        for x in points:
            count = t.size - int(np.searchsorted(t, x, side="left"))
            artists.append(ax.text(x, y, str(count), transform=transform, ha="center", va="top",
                                   color=color, fontsize="small"))
    ax._statlibs_at_risk_artists = artists
    ax.figure.subplots_adjust(left=max(ax.figure.subplotpars.left, 0.2),
                              bottom=min(0.5, 0.2 + 0.07 * (len(rows) + 1)))
    return artists
