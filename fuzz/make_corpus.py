#!/usr/bin/env python3
"""Builds the seed corpus of the fuzzing harnesses.

format/: the control strings and argument data of the test tables, one
input per case: the control string on the first line, then one datum per
line. read/ and round_trip/: the hand-written data below and the argument
data of the tests, one datum per file. call/: the calls below. Files are
named by the SHA-1 of their content; a run replaces those files and leaves
every other file, and regressions/, alone.

    python3 fuzz/make_corpus.py
"""

import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
MAX_FORMAT_INPUTS = 250
MAX_DATA = 150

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

# Calls of the module's procedures for fuzz_call: the name, then one datum
# or `@global` per line.
CALL_SEEDS = [
    'format:pad-str\n"abc"\n#t\n#f\n5\n0\n#\\*',
    'format:pad-str\n"abcdef"\n#t\n#t\n3\n2\n#\\-',
    'format:pad-str\n"abc"\n#f\n#f\n-1\n-2\n#\\x',
    'format:obj->str-padded\n#t\n(1 "a" #\\b)\n(slashify)\n(10 1 2 42)',
    'format:obj->str-padded\n#f\n#(1 2)\n()\n()',
    'format:num->str-padded\n#f\n-1234567\n(12 #f #f 95 3)\n10\n"#d"',
    'format:num->str-padded\ncolon-at\n255\n(-3)\n16\n"#x"',
    'format:num->str-padded\nat\n1/3\n()\n36\n"#r"',
    'obj->string\n(a "b" #\\c 1.5)\nslashify\nreadproof',
    'obj->string\n@format:pp',
    'obj->string\n@format:ascii-non-printable-charnames',
    'format:char->string\n#\\x7f',
    'format:char->string\n#\\space',
    'format:format-work\n"~a ~{~a~}"\n(1 (2 3))',
    'format:format-work\n"~^~a"\n()',
    'format:format-work\n"~a"\n(1 . 2)',
    'format:out-str\n"abc"',
    'format:out-char\n#\\a',
    'format:error\n"bad ~a"\n1',
    'format:abort',
    'format\n#f\n"~a~%"\n3',
    'format:format\n"x="\n"~s"\n"q"',
    'string-capitalize\n"hello WORLD-of 3x"',
    'string-upcase\n"stra\u00dfe"',
    'string-downcase\n"\u0130STANBUL"',
    'string-capitalize-first\n"  the END"',
    'apply\n@format\n(#f "~a" 1)',
    'apply\n@format:format-work\n("~{~a~}" ((1 2)))',
    'set-car!\n@format:parameter-characters\n#\\x',
    'set-cdr!\n@format:parameter-characters\n@format:parameter-characters',
    'vector-set!\n@format:ascii-non-printable-charnames\n0\n"zero"',
    'string-set!\n@format:version\n0\n#\\9',
    'make-string\n5\n#\\z',
    'format:pp\n(a (b c) #(d))',
    'format:force-output\n@format:destination',
    'pretty-print\n(define (f x) (let loop ((i 0)) (if (< i x) (loop (+ i 1)) i)))',
    'format\n!format:out-char @format\n#f\n"abc"',
    'format\n!format:out-str @string-upcase\n#f\n"abc~a"\n"x"',
    'format\n!format:error @format:format-work\n#f\n"~q"',
    'format\n!format:abort @newline\n#f\n"~{~a~}"\n5',
    'format\n!format:custom-types ((1 . 2))\n#f\n"~a"\n1',
    'format\n!format:custom-types ((#t . "x"))\n#f\n"~s ~:a"\n(1 2)\n3',
    'format\n!format:parameter-characters (#\\a #\\5)\n#f\n"~5,a~aa"\n1\n2',
    'format\n!format:pp @display\n#t\n"~y"\n(a b)',
    'format\n!format:force-output @write\n#t\n"abc~!"',
    'format\n!format:format-work @format:pad-str\n#f\n"~?"\n"~a"\n(1)',
    'format\n!format:obj->str-padded @list\n#f\n"~5a"\n1',
    'format\n!format:num->str-padded @obj->string\n#f\n"~8,'"'"'0d"\n42',
    'format\n!format:char->string @symbol->string\n#f\n"~@c"\n#\\a',
    'format\n!string-capitalize @string-upcase\n#f\n"~:(a b~)"',
    'format\n!format:form-feed 7\n!format:tab "tab"\n#f\n"~3|~2t"',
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


def spread(items, count):
    """At most `count` items, taken evenly over the whole list."""
    if len(items) <= count:
        return items
    return [items[i * len(items) // count] for i in range(count)]


def clear(directory):
    """Removes the seeds an earlier run wrote; files named otherwise stay."""
    directory.mkdir(parents=True, exist_ok=True)
    for old in directory.iterdir():
        if re.fullmatch(r"[0-9a-f]{40}", old.name):
            old.unlink()


def write(directory, content):
    data = content.encode("utf-8")
    (directory / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    seen, format_inputs, data = set(), [], list(HAND_WRITTEN_DATA)
    for control, args in test_cases():
        text = "\n".join([control] + args)
        data.extend(d for d in args if d not in data)
        if text not in seen:
            seen.add(text)
            format_inputs.append(text)
    hand = len(HAND_WRITTEN_DATA)
    data = data[:hand] + spread(data[hand:], MAX_DATA - hand)
    format_inputs = spread(format_inputs, MAX_FORMAT_INPUTS)
    for name in ("format", "read", "round_trip", "call"):
        clear(CORPUS / name)
    for text in format_inputs:
        write(CORPUS / "format", text)
    for seed in CALL_SEEDS:
        write(CORPUS / "call", seed)
    for datum in data:
        write(CORPUS / "read", datum)
        write(CORPUS / "round_trip", datum)
    print(f"{len(format_inputs)} format inputs, {len(data)} data")


if __name__ == "__main__":
    main()
