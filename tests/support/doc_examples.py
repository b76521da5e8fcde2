#!/usr/bin/env python3
"""Turns the ```cpp blocks of a Markdown file into a GoogleTest source.

Each block becomes one test, except a block whose first line is
`// file scope`, which is copied before the tests (types, specialisations).
A statement whose trailing comment is a C++ string literal is checked: the
text of its value (or, for a declaration `T name = ...;`, of `name`) must
equal the literal. A `catch` in a block must be reached.

    doc_examples.py docs/embedding.md out.cpp
"""
import re
import sys

CHECK = re.compile(r'^(?P<code>.*;)\s*//\s*(?P<lit>"(?:[^"\\]|\\.)*")\s*$')
DECLARATION = re.compile(r'^\s*(?:const\s+)?[A-Za-z_][\w:]*(?:<[^=]*>)?[\s*&]+(?P<name>[A-Za-z_]\w*)\s*=[^=]')


def code_part(line):
    """The line without a trailing // comment (outside literals)."""
    out, quote, i = [], None, 0
    while i < len(line):
        c = line[i]
        if quote:
            out.append(c)
            if c == '\\' and i + 1 < len(line):
                out.append(line[i + 1])
                i += 1
            elif c == quote:
                quote = None
        elif c in '"\'':
            quote = c
            out.append(c)
        elif line.startswith('//', i):
            break
        else:
            out.append(c)
        i += 1
    return ''.join(out)


def depth_change(code):
    return code.count('(') - code.count(')')


def statements(lines):
    """Groups lines into statements: open parentheses continue a statement."""
    group, depth = [], 0
    for line in lines:
        group.append(line)
        code = code_part(line)
        depth += depth_change(code)
        if depth <= 0:
            yield group
            group, depth = [], 0
    if group:
        yield group


def transform(group, line_no):
    last = group[-1]
    m = CHECK.match(last)
    if not m:
        out = []
        for line in group:
            out.append(line)
            if re.match(r'^\s*\}?\s*catch\s*\(.*\)\s*\{\s*$', line):
                out.append('  doc_caught = true;')
        return out
    text = '\n'.join(group[:-1] + [m.group('code')]).strip()
    literal = m.group('lit')
    d = DECLARATION.match(text)
    if d:
        return [text, f'EXPECT_EQ(doc_text({d.group("name")}), {literal}) << "line {line_no}";']
    return [f'EXPECT_EQ(doc_text({text[:-1]}), {literal}) << "line {line_no}";']


def main():
    source, target = sys.argv[1], sys.argv[2]
    blocks, current, start = [], None, 0
    with open(source, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if current is None and line.strip() == '```cpp':
                current, start = [], n + 1
            elif current is not None and line.strip() == '```':
                blocks.append((start, current))
                current = None
            elif current is not None:
                current.append(line)
    file_scope, tests = [], []
    for start, lines in blocks:
        if lines and lines[0].strip() == '// file scope':
            file_scope.append(f'#line {start}')
            file_scope.extend(lines)
            continue
        body, n = [], start
        for group in statements(lines):
            body.extend(transform(group, n + len(group) - 1))
            n += len(group)
        catches = any('catch' in l for l in lines)
        test = [f'TEST(EmbeddingDoc, ExampleAtLine{start}) {{']
        if catches:
            test.append('  bool doc_caught = false;')
        test.append('  {')
        test.extend('    ' + l for l in body)
        test.append('  }')
        if catches:
            test.append(f'  EXPECT_TRUE(doc_caught) << "the catch at line {start} was not reached";')
        test.append('}')
        tests.append('\n'.join(test))
    prologue = '''// Generated from docs/embedding.md by tests/support/doc_examples.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tildefmt/tildefmt.hpp"

namespace {

std::string doc_text(const std::string& s) { return s; }
std::string doc_text(const char* s) { return s; }
std::string doc_text(const tildefmt::Value& v) { return tildefmt::display_string(v); }
template <typename N>
  requires std::is_arithmetic_v<N>
std::string doc_text(N n) { return std::to_string(n); }

}  // namespace
'''
    with open(target, 'w', encoding='utf-8') as f:
        f.write(prologue + '\n' + '\n'.join(file_scope) + '\n\n' + '\n\n'.join(tests) + '\n')


if __name__ == '__main__':
    main()
