#!/usr/bin/python3
"""Draws splash.png, the splash screen of the application: the product name over a night-blue
sky, a soil profile of three layers below it, and two densities of a predicted property
rising out of the ground: the broad one before the site's known properties are given, the
narrow one after (what a distribution prediction does).

The densities are standard normal densities, drawn with standard deviations 1 and 0.45.
The picture is 1600 x 600 pixels; the application scales it to four thirds of the main
window's width (1333 pixels for a window 1000 pixels wide).

Run with Debian's interpreter from this directory:  /usr/bin/python3 make_splash_image.py
The output does not depend on the time or the matplotlib version (no metadata).
"""

import pathlib

import matplotlib

matplotlib.use("Agg")
import numpy as np  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402
from matplotlib.patches import Rectangle  # noqa: E402

WIDTH, HEIGHT, DPI = 1600, 600, 100
SKY_TOP = np.array([0.07, 0.16, 0.30])
SKY_BOTTOM = np.array([0.12, 0.31, 0.47])
LAYERS = [  # (top, bottom, colour) in axes units, from the ground surface down
    (0.30, 0.21, "#8c6d46"),
    (0.21, 0.11, "#a8865a"),
    (0.11, 0.00, "#6f5a44"),
]
BROAD = "#7fc8d9"
NARROW = "#ffd166"
TEXT = "#ffffff"


def density(x, sigma):
    return np.exp(-0.5 * (x / sigma) ** 2) / sigma


def draw_sky(ax):
    rows = np.linspace(0.0, 1.0, 256)[:, None, None]
    gradient = SKY_BOTTOM + (SKY_TOP - SKY_BOTTOM) * rows
    ax.imshow(np.repeat(gradient, 2, axis=1), extent=(0, 1, 0.30, 1), origin="lower", aspect="auto",
              interpolation="bilinear", zorder=0)


def draw_ground(ax):
    for top, bottom, colour in LAYERS:
        ax.add_patch(Rectangle((0, bottom), 1, top - bottom, facecolor=colour, edgecolor="none", zorder=1))
    ax.plot([0, 1], [0.30, 0.30], color="#3e2f20", linewidth=2.5, zorder=2)
    # Gravel dots in the lowest layer, placed by a fixed seed so the picture is reproducible.
    rng = np.random.default_rng(7)
    ax.scatter(rng.uniform(0, 1, 260), rng.uniform(0.01, 0.10, 260), s=rng.uniform(2, 14, 260),
               color="#4f3f30", alpha=0.55, linewidths=0, zorder=2)


def draw_densities(ax):
    x = np.linspace(-3.5, 3.5, 600)
    left, width, base, height = 0.52, 0.40, 0.30, 0.50
    px = left + width * (x - x[0]) / (x[-1] - x[0])
    for sigma, colour, alpha in ((1.0, BROAD, 0.35), (0.45, NARROW, 0.45)):
        py = base + height * density(x, sigma) / density(0.0, 0.45)
        ax.fill_between(px, base, py, color=colour, alpha=alpha, linewidth=0, zorder=3)
        ax.plot(px, py, color=colour, linewidth=3.5, zorder=4, solid_capstyle="round")


def draw_text(ax):
    ax.text(0.06, 0.66, "Vorla", color=TEXT, fontsize=96, fontweight="bold", family="DejaVu Sans",
            va="center", zorder=5)
    ax.text(0.065, 0.46, "Soil properties from soil tests", color=TEXT, fontsize=26, family="DejaVu Sans",
            va="center", alpha=0.9, zorder=5)


def main():
    fig = Figure(figsize=(WIDTH / DPI, HEIGHT / DPI), dpi=DPI)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_xlim(0, 1)
    ax.set_ylim(0, 1)
    ax.axis("off")
    draw_sky(ax)
    draw_ground(ax)
    draw_densities(ax)
    draw_text(ax)
    target = pathlib.Path(__file__).with_name("splash.png")
    fig.savefig(target, dpi=DPI, metadata={"Software": None})
    print(f"wrote {target}")


if __name__ == "__main__":
    main()
