"""Discriminant analysis with one label per row and classifiers over many
observations: the labels against the rules computed independently with
numpy (Fisher's linear scores from the pooled covariance, the normal
log-densities of the quadratic rule, the nearest centroid), and the export
frame's results passing through unchanged."""
import math

import numpy as np
import pytest

from statlibs import fitmodels

# Three classes of five points in the plane, rows interleaved.
DATA = np.array([[1.0, 2.1], [6.2, 1.1], [3.1, 6.0], [1.8, 1.2], [5.1, 2.2], [3.9, 5.2],
                 [2.2, 2.6], [6.0, 0.4], [2.8, 6.9], [0.9, 1.5], [5.5, 1.9], [3.3, 5.4],
                 [1.6, 2.9], [6.8, 1.4], [4.1, 6.3]])
LABELS = ["low", "right", "top"] * 5
POINTS = np.array([[1.5, 2.0], [6.0, 1.0], [3.5, 6.0], [4.0, 3.5], [2.5, 4.0], [5.0, 4.5]])


def _groups(labels):
    classes = sorted(set(labels))
    return classes, [DATA[[i for i, c in enumerate(labels) if c == k]] for k in classes]


def fisher_labels(points, labels):
    classes, groups = _groups(labels)
    pooled = sum((len(g) - 1) * np.cov(g, rowvar=False) for g in groups) / (len(DATA) - len(groups))
    inv = np.linalg.inv(pooled)
    scores = [points @ inv @ g.mean(axis=0) - g.mean(axis=0) @ inv @ g.mean(axis=0) / 2 for g in groups]
    return [classes[k] for k in np.argmax(scores, axis=0)]


def quadratic_labels(points, labels):
    classes, groups = _groups(labels)
    dens = []
    for g in groups:
        m, c = g.mean(axis=0), np.cov(g, rowvar=False)
        d = points - m
        dens.append(-0.5 * np.einsum("ij,jk,ik->i", d, np.linalg.inv(c), d) - 0.5 * math.log(np.linalg.det(c)))
    return [classes[k] for k in np.argmax(dens, axis=0)]


def test_fits_take_labels_and_classifiers_many_observations():
    fda = fitmodels.fda(DATA, LABELS)
    lda = fitmodels.lda(DATA, LABELS)
    cda = fitmodels.cda(DATA, LABELS)
    assert fda.classes == lda.classes == cda.classes == ("low", "right", "top")
    assert fitmodels.fda_class(POINTS, fda).labels.tolist() == fisher_labels(POINTS, LABELS)
    got = fitmodels.lda_class(POINTS, lda)
    assert got.labels.tolist() == quadratic_labels(POINTS, LABELS)
    assert got.posteriors.shape == (6,) and np.all((got.posteriors > 0) & (got.posteriors <= 1))
    # The canonical space of two functions of two variables is an affine image
    # of the plane: the class centres themselves go to their own classes.
    centres = np.array([DATA[i::3].mean(axis=0) for i in range(3)])
    assert fitmodels.cda_class(centres, cda).tolist() == ["low", "right", "top"]
    # One observation gives one label, as the label itself.
    assert fitmodels.fda_class(POINTS[0], fda).labels == "low"


def test_the_export_frame_sees_the_groups_in_class_order():
    fda = fitmodels.fda(DATA, LABELS)
    sizes, indices = [5, 5, 5], [1, 4, 7, 10, 13, 2, 5, 8, 11, 14, 3, 6, 9, 12, 15]
    assert np.array_equal(fda.functions, fitmodels.EXPORT_FRAME["fda"](DATA, sizes, indices))
    lda = fitmodels.lda(DATA, LABELS)
    direct = fitmodels.EXPORT_FRAME["lda"](DATA, sizes, indices)
    assert np.array_equal(lda.covariances, direct.covariances) and np.array_equal(lda.means, direct.means)
    one = fitmodels.EXPORT_FRAME["lda_class"](POINTS[3], direct.covariances, direct.means,
                                              direct.root_determinants)
    r = fitmodels.lda_class(POINTS[3], lda)
    assert r.labels == lda.classes[one.group - 1] and r.posteriors == one.posterior


@pytest.mark.parametrize("labels,classes", [
    ([2, 0, 1] * 5, (0, 1, 2)),                                   # numbers, sorted
    ([("b", 1), ("a", 2), None] * 5, (("b", 1), ("a", 2), None)),  # not sortable: first appearance
])
def test_any_hashable_labels(labels, classes):
    model = fitmodels.fda(DATA, labels)
    assert model.classes == classes
    got = fitmodels.fda_class(POINTS[:3], model).labels
    assert list(got) == [labels[0], labels[1], labels[2]]


def test_label_errors_and_nan_policy():
    with pytest.raises(ValueError, match="14 labels for 15 rows"):
        fitmodels.fda(DATA, LABELS[:-1])
    with pytest.raises(ValueError, match="class 'b' has 1"):
        fitmodels.fda(DATA, ["a"] * 14 + ["b"])
    with pytest.raises(ValueError, match="more observations than variables"):
        fitmodels.lda(DATA, ["a"] * 13 + ["b"] * 2)
    dirty = DATA.copy()
    dirty[4, 1] = math.nan
    assert np.isnan(fitmodels.fda(dirty, LABELS).functions).all()
    with pytest.raises(ValueError, match="holds NaN"):
        fitmodels.lda(dirty, LABELS, nan_policy="raise")
    kept = [i for i in range(15) if i != 4]
    omitted = fitmodels.fda(dirty, LABELS, nan_policy="omit")
    assert np.array_equal(omitted.functions, fitmodels.fda(DATA[kept], [LABELS[i] for i in kept]).functions)
    model = fitmodels.fda(DATA, LABELS)
    points = POINTS.copy()
    points[1, 0] = math.nan
    r = fitmodels.fda_class(points, model)
    assert r.labels[1] is None and math.isnan(r.posteriors[1]) and r.labels[0] == "low"
    assert len(fitmodels.fda_class(points, model, nan_policy="omit").labels) == 5
    with pytest.raises(ValueError, match="3 variables where the model has 2"):
        fitmodels.fda_class([[1.0, 2.0, 3.0]], model)


@pytest.mark.parametrize("fn", [fitmodels.fda, fitmodels.lda, fitmodels.cda])
def test_first_docstring_line_names_the_model(fn):
    first = fn.__doc__.splitlines()[0]
    assert {"fda": "Fisher's linear discriminant rule", "lda": "own covariance matrix for each group",
            "cda": "Canonical discriminant functions"}[fn.__name__] in first
    if fn is fitmodels.lda:
        assert "quadratic" in first
