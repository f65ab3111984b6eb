#!/usr/bin/python3
"""Writes logo.ico, the icon of the main window: the same picture as the figure window's
icon, drawn by ../widgets/icons/make_logo.py, so that the application shows one logo.

Run with Debian's interpreter (matplotlib and Pillow): /usr/bin/python3 make_logo.py
"""

import importlib.util
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
WIDGET_SCRIPT = HERE.parent / "widgets" / "icons" / "make_logo.py"


def load_widget_logo():
    spec = importlib.util.spec_from_file_location("widget_make_logo", WIDGET_SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    logo = load_widget_logo()
    target = HERE / "logo.ico"
    logo.draw().save(target, format="ICO", sizes=logo.SIZES)
    print(f"wrote {target}")


if __name__ == "__main__":
    main()
