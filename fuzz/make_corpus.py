#!/usr/bin/env python3
"""Builds the seed corpus of the fuzzing harnesses.

format/: the control strings and argument data of the test tables, one
input per case: the control string on the first line, then one datum per
line. read/ and round_trip/: every argument datum of the tests plus the
hand-written data below, one datum per file. Files are named by the SHA-1
of their content, so re-running only adds what is new.

    python3 fuzz/make_corpus.py
"""

import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
MAX_FORMAT_INPUTS = 400

# Data in every syntax the reader knows, with the corners that tend to break
# a reader or a printer.
HAND_WRITTEN_DATA = [
    "0", "-0", "+17", "12345678901234567890123456789", "-9223372036854775808",
    "4611686018427387903", "4611686018427387904", "-4611686018427387905",
    "1/3", "-6/4", "0/5", "1.5", "-0.0", "1e300", "1e-320", "6.02e23", ".5", "5.",
    "+inf.0", "-inf.0", "+nan.0", "#x-ff", "#b1011", "#o777", "#d10", "#e1.25", "#i3/4",
    "#x#e1f", "1/0", "#xabcdefabcdefabcdefabcdef",
    '""', '"abc"', '"a\\"b\\\\c"', '"tab\\there\\nnewline"', '"\\x41;\\x3bb;"', '"line \\\n   folded"',
    '"é 日本 𝄞"', '"\\a\\b\\r"',
    "#\\a", "#\\space", "#\\newline", "#\\tab", "#\\nul", "#\\delete", "#\\altmode", "#\\x41",
    "#\\x10FFFF", "#\\x", "#\\(", "#\\é", "#\\λ", "#\\alarm", "#\\backspace", "#\\return", "#\\null",
    "abc", "ABC", "|hello world|", "|a\\|b|", "||", "+", "-", "...", "->x", "a.b", "|\\x41;|", "λ",
    "#t", "#f", "#true", "#false",
    "()", "(1 2 3)", "(1 . 2)", "(1 2 . 3)", "((a) (b c) . d)", "[1 2]", "(a [b] c)",
    "#()", "#(1 #(2) (3))", "#u8(1 2 255)", "'a", "`(a ,b ,@c)", "'()", "''x", "(quote x)",
    "#0=(a b . #0#)", "#1=(#1# . #1#)", "#0=#(1 #0#)", "(#0=(x) #0# #0#)", "#5=(1 #6=(2 #5#) #6#)",
    "; comment\n42", "#| block #| nested |# |# 7", "#;(ignored) 8", "(1 #;2 3)",
    "(" * 200 + ")" * 200, "#(" * 50 + ")" * 50, "(a (b (c (d (e (f))))))",
]

STRING_LITERAL = r'"(?:[^"\\\n]|\\.)*"'
# A table row whose first fields are string literals: {"control", "args", ...}
ROW = re.compile(r"\{\s*(" + STRING_LITERAL + r")\s*(?:,\s*(" + STRING_LITERAL + r"))?")
CALL = re.compile(r"run_format\(\s*\w+\s*,\s*(" + STRING_LITERAL + r")\s*(?:,\s*(" + STRING_LITERAL + r"))?")
SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v",
                  "0": "\0", "\\": "\\", '"': '"', "'": "'", "?": "?"}


def unquote(literal):
    """The text of a C++ string literal (UTF-8 source, common escapes)."""
    body, out, i = literal[1:-1], [], 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        elif e in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[e])
            i += 2
        else:
            out.append(e)
            i += 2
    return "".join(out)


def split_data(text):
    """Top-level data of a text of Scheme data, by bracket depth."""
    data, depth, start, i = [], 0, None, 0
    while i < len(text):
        c = text[i]
        if start is None and not c.isspace():
            start = i
        if c == '"' or c == "|":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j
        elif c == "#" and text[i + 1:i + 2] == "\\":
            i += 2
        elif c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        i += 1
        closed = c in ')]"|' and i < len(text) and text[i] in "()"
        if start is not None and depth <= 0 and (i >= len(text) or text[i].isspace() or closed):
            data.append(text[start:i])
            start = None
    if start is not None:
        data.append(text[start:])
    return [d.replace("\n", " ") for d in data if d.strip()]


def test_cases():
    for path in sorted((ROOT / "tests").rglob("*.cpp")):
        source = path.read_text(encoding="utf-8")
        for m in list(ROW.finditer(source)) + list(CALL.finditer(source)):
            control = unquote(m.group(1))
            args = unquote(m.group(2)) if m.group(2) else ""
            if "\n" in control or "~" not in control:
                continue
            yield control, split_data(args)


def write(directory, content):
    directory.mkdir(parents=True, exist_ok=True)
    data = content.encode("utf-8")
    (directory / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    seen, format_inputs, data = set(), [], set(HAND_WRITTEN_DATA)
    for control, args in test_cases():
        text = "\n".join([control] + args)
        data.update(args)
        if text not in seen:
            seen.add(text)
            format_inputs.append(text)
    for text in format_inputs[:MAX_FORMAT_INPUTS]:
        write(CORPUS / "format", text)
    for datum in sorted(data):
        write(CORPUS / "read", datum)
        write(CORPUS / "round_trip", datum)
    print(f"{min(len(format_inputs), MAX_FORMAT_INPUTS)} format inputs, {len(data)} data")


if __name__ == "__main__":
    main()
