#!/usr/bin/env python3
"""The bundled templates carry the picture viewer inline (a template is one
plain file a user can copy alone), so each holds its own copy of the viewer's
style rules and script. This check fails when the copies have drifted apart,
and when a copy holds text that the template engine would not leave alone.

Usage: viewer_copies_test.py TEMPLATES_FOLDER
"""
import pathlib
import re
import sys

CSS_START = "/* The picture viewer and the information panels. */"
JS_START = "<script>\n/* The album's picture viewer."


def block(text, start, end):
    at = text.find(start)
    if at < 0:
        return None
    return text[at:text.index(end, at) + len(end)]


def main():
    folder = pathlib.Path(sys.argv[1])
    failures = []
    copies = {"style rules": {}, "script": {}}
    for path in sorted(folder.glob("*.html")):
        text = path.read_text(encoding="latin-1")
        css = block(text, CSS_START, "</style>")
        js = block(text, JS_START, "</script>")
        if css is None or js is None:
            failures.append(f"{path.name}: no viewer")
            continue
        copies["style rules"][path.name] = css
        copies["script"][path.name] = js
        # What the engine would take for a field tag, a completion-wizard
        # marker or a link to rewrite.
        for what, pattern in (("a field tag", r"\{_?[A-Za-z]+[}:]"), ("a wizard marker", r"\^\?"),
                              ("an HTML tag", r"<(a|img|link|source|script|iframe)\s")):
            found = re.search(pattern, js + css)
            if found:
                failures.append(f"{path.name}: the viewer holds {what}: {found.group(0)!r}")
        if any(ord(c) > 127 for c in js + css):
            failures.append(f"{path.name}: the viewer holds characters outside ASCII")
    for kind, texts in copies.items():
        if len(set(texts.values())) > 1:
            reference = next(iter(texts))
            differ = [n for n, t in texts.items() if t != texts[reference]]
            failures.append(f"the viewer's {kind} differ from {reference} in: {', '.join(differ)}")
    if not copies["script"]:
        failures.append("no template holds the viewer")
    for f in failures:
        print("FAIL  " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
