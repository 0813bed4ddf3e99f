#!/usr/bin/env python3
"""Writes the figure documents the combiner's tests and benchmark read. Deterministic; run from
this folder. The documents have the shapes our builders write (Kaplan-Meier steps with bands and
censor marks, ROC curves with a reference diagonal, a heatmap with its colour bar, a figure on two
pairs of axes), with made-up numbers."""
import json
import math
import random

rnd = random.Random(7)
COLOURS = ["rgb(31, 119, 180)", "rgb(255, 127, 14)", "rgb(44, 160, 44)"]


def axis(title):
    return {"title": {"text": title}, "showline": True, "linecolor": "black", "linewidth": 2, "color": "black"}


def layout(title, xt, yt, w=700, h=500, **extra):
    out = {"title": {"text": title}, "xaxis": axis(xt), "yaxis": axis(yt), "plot_bgcolor": "white",
           "width": w, "height": h}
    out.update(extra)
    return out


def km(name, groups, n, seed):
    r = random.Random(seed)
    data = []
    for g in range(groups):
        c = COLOURS[g]
        t, s, ts, ss, lo, hi = 0.0, 1.0, [0.0], [1.0], [1.0], [1.0]
        cens_x, cens_y = [], []
        at_risk = n
        for _ in range(n):
            t += r.expovariate(0.1 + 0.05 * g)
            if r.random() < 0.2:
                cens_x.append(round(t, 3)); cens_y.append(round(s, 5))
            else:
                s *= 1 - 1 / at_risk
            at_risk -= 1
            ts.append(round(t, 3)); ss.append(round(s, 5))
            lo.append(round(max(0, s - 0.1), 5)); hi.append(round(min(1, s + 0.1), 5))
        data.append({"type": "scatter", "x": ts + ts[::-1], "y": hi + lo[::-1], "fill": "toself",
                     "fillcolor": c.replace("rgb", "rgba").replace(")", ", 0.2)"), "line": {"width": 0, "color": "rgba(0, 0, 0, 0)"},
                     "showlegend": False, "hoverinfo": "skip", "name": f"group {g + 1} band"})
        data.append({"type": "scatter", "x": ts, "y": ss, "mode": "lines", "line": {"shape": "hv", "color": c, "width": 2},
                     "name": f"group {g + 1}"})
        data.append({"type": "scatter", "x": cens_x, "y": cens_y, "mode": "markers",
                     "marker": {"symbol": "line-ns-open", "color": c, "size": 8}, "showlegend": False,
                     "name": f"group {g + 1} censored"})
    return {"data": data, "layout": layout(name, "Time", "Survival probability", yaxis_range=None)}


def clean(doc):
    doc["layout"].pop("yaxis_range", None)
    return doc


def roc(name, seed):
    r = random.Random(seed)
    pts = sorted((r.random(), r.random()) for _ in range(80))
    xs = [0.0] + [round(min(a, b), 4) for a, b in pts] + [1.0]
    ys = [0.0] + [round(max(a, b), 4) for a, b in pts] + [1.0]
    return {"data": [
        {"type": "scatter", "x": xs, "y": ys, "mode": "lines", "name": "ROC", "line": {"color": COLOURS[0], "width": 2}},
        {"type": "scatter", "x": [0, 1], "y": [0, 1], "mode": "lines", "name": "Chance",
         "line": {"color": "gray", "dash": "dash"}}],
        "layout": layout(name, "False positive rate", "True positive rate", 600, 600)}


def scatter(name, seed, xt="Age", yt="Weight"):
    r = random.Random(seed)
    x = [round(r.uniform(20, 70), 2) for _ in range(300)]
    y = [round(50 + 0.4 * v + r.gauss(0, 6), 2) for v in x]
    return {"data": [{"type": "scatter", "x": x, "y": y, "mode": "markers", "name": yt,
                      "marker": {"color": COLOURS[0], "size": 6}}],
            "layout": layout(name, xt, yt, shapes=[{"type": "line", "xref": "paper", "yref": "y", "x0": 0, "x1": 1,
                                                    "y0": 70, "y1": 70, "line": {"color": "red", "dash": "dot"}}],
                             annotations=[{"text": "r = 0.71", "xref": "paper", "yref": "paper", "x": 0.02, "y": 0.98,
                                           "showarrow": False}])}


def box(name, seed):
    r = random.Random(seed)
    return {"data": [{"type": "box", "y": [round(r.gauss(10 + g, 2), 3) for _ in range(120)], "name": f"G{g}",
                      "marker": {"color": COLOURS[g]}} for g in range(3)],
            "layout": layout(name, "Group", "Score")}


def histogram(name, seed):
    r = random.Random(seed)
    return {"data": [{"type": "histogram", "x": [round(r.gauss(0, 1), 3) for _ in range(500)], "name": "Score",
                      "marker": {"color": COLOURS[0]}}],
            "layout": layout(name, "Score", "Count")}


def heatmap(name, seed):
    r = random.Random(seed)
    labels = ["a", "b", "c", "d", "e"]
    z = [[round(r.uniform(-1, 1), 3) for _ in labels] for _ in labels]
    return {"data": [{"type": "heatmap", "z": z, "x": labels, "y": labels, "colorscale": "RdBu", "zmin": -1, "zmax": 1}],
            "layout": layout(name, "", "", 600, 550)}


def pie(name):
    return {"data": [{"type": "pie", "labels": ["yes", "no", "maybe"], "values": [12, 30, 7], "domain": {"x": [0, 1], "y": [0, 1]}}],
            "layout": {"title": {"text": name}, "width": 500, "height": 500}}


def two_axes(name, seed):
    r = random.Random(seed)
    x = [round(r.uniform(0, 10), 2) for _ in range(150)]
    return {"data": [
        {"type": "scatter", "x": x, "y": [round(v * 2 + r.gauss(0, 1), 2) for v in x], "mode": "markers", "name": "fit",
         "xaxis": "x", "yaxis": "y"},
        {"type": "scatter", "x": x, "y": [round(r.gauss(0, 1), 2) for _ in x], "mode": "markers", "name": "residuals",
         "xaxis": "x2", "yaxis": "y2"}],
        "layout": {"title": {"text": name}, "width": 900, "height": 450,
                   "xaxis": {"domain": [0, 0.45], "anchor": "y", "title": {"text": "x"}},
                   "yaxis": {"domain": [0, 1], "anchor": "x", "title": {"text": "y"}},
                   "xaxis2": {"domain": [0.55, 1], "anchor": "y2", "title": {"text": "x"}},
                   "yaxis2": {"domain": [0, 1], "anchor": "x2", "title": {"text": "residual"}}}}


docs = {
    "km_a.json": clean(km("Survival by treatment", 2, 60, 1)),
    "km_b.json": clean(km("Survival by sex", 2, 60, 2)),
    "km_c.json": clean(km("Survival by stage", 3, 50, 3)),
    "km_d.json": clean(km("Survival by site", 2, 70, 4)),
    "roc_a.json": roc("ROC: marker A", 5),
    "roc_b.json": roc("ROC: marker B", 6),
    "scatter.json": scatter("Weight by age", 8),
    "box.json": box("Score by group", 9),
    "histogram.json": histogram("Score", 10),
    "heatmap.json": heatmap("Correlations", 11),
    "pie.json": pie("Answers"),
    "two_axes.json": two_axes("Regression diagnostics", 12),
}
for name, doc in docs.items():
    with open(name, "w") as f:
        json.dump(doc, f, separators=(",", ":"))
        f.write("\n")
