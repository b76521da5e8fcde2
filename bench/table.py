#!/usr/bin/env python3
"""Prints the benchmark table from Google Benchmark JSON and memory probe lines.

    table.py RESULTS.json [MEMORY.jsonl] [--note TEXT ...]

Times are medians over the repetitions of one run (a single repetition is
used as it is). Ratios are tildefmt time / peer time, so below 1.0 means
tildefmt is faster.
"""

import argparse
import json
import sys

TARGETS_SCALING = ["S3_joined_list", "S4_literal_text", "S5_object_printer", "S6_case_conversion",
                   "S7_big_integer"]


def load_runs(path):
    with open(path) as f:
        data = json.load(f)
    medians, singles, errors = {}, {}, {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        seconds = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = (seconds, b)
        else:
            singles.setdefault(name, (seconds, b))
    runs = dict(singles)
    runs.update(medians)
    context = dict(data.get("context", {}))
    context["medians"] = bool(medians)
    return context, runs, errors


def error_text(message):
    return "ERROR: " + (message if len(message) <= 40 else message[:37] + "...")


def split(name):
    parts = name.split("/")
    n = int(parts[2]) if len(parts) > 2 else None
    return parts[0], parts[1], n


def fmt_time(s):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if s >= scale:
            return f"{s / scale:.3g} {unit}"
    return f"{s / 1e-9:.3g} ns"


def fmt_n(n):
    if n is None:
        return ""
    for unit, scale in (("Mi", 1 << 20), ("Ki", 1 << 10)):
        if n >= scale and n % scale == 0:
            return f"{n // scale} {unit}"
    return f"{n:,}"


def print_table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(header))
    print(line(["-" * w for w in widths]))
    for r in rows:
        print(line(r))
    print()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("memory", nargs="?")
    ap.add_argument("--note", action="append", default=[])
    args = ap.parse_args()

    context, runs, errors = load_runs(args.results)
    names = sorted(set(runs) | set(errors), key=lambda k: (split(k)[0], split(k)[2] or 0, split(k)[1]))

    print("tildefmt benchmarks")
    print(f"  date {context.get('date', '?')}, host {context.get('host_name', '?')}, "
          f"{context.get('num_cpus', '?')} cpus at {context.get('mhz_per_cpu', '?')} MHz, "
          f"load average {' '.join(f'{x:.2f}' for x in context.get('load_avg', []))}")
    print(f"  benchmark library build: {context.get('library_build_type', '?')}; "
          f"times are {'medians of the repetitions' if context['medians'] else 'single runs'}, wall clock")
    for note in args.note:
        print(f"  {note}")
    print()

    def time_of(name):
        return runs[name][0] if name in runs else None

    rows = []
    for name in names:
        scenario, row, n = split(name)
        if row != "tildefmt":
            continue
        t = time_of(name)
        peers = [p for p in names if split(p)[0] == scenario and split(p)[2] == n and split(p)[1] != "tildefmt"]
        shown = fmt_time(t) if t is not None else error_text(errors.get(name, "?"))
        for i, p in enumerate(peers or [None]):
            pt = time_of(p) if p else None
            ratio = f"{t / pt:.2f}" if t is not None and pt else ""
            peer_time = fmt_time(pt) if pt is not None else (error_text(errors.get(p, "?")) if p else "")
            rows.append([scenario if i == 0 else "", fmt_n(n) if i == 0 else "", shown if i == 0 else "",
                         split(p)[1] if p else "", peer_time, ratio])
    print_table(["scenario", "n", "tildefmt", "peer", "peer time", "tildefmt/peer"], rows)

    # Scaling: time per element at the largest n against the smallest.
    scaling = {}
    limit_scaling = {}
    srows = []
    for scenario in TARGETS_SCALING:
        for row in sorted({split(k)[1] for k in runs if split(k)[0] == scenario}):
            sizes = sorted((split(k)[2], time_of(k)) for k in runs
                           if split(k)[0] == scenario and split(k)[1] == row and split(k)[2])
            if len(sizes) < 2:
                continue
            (n0, t0), (n1, t1) = sizes[0], sizes[-1]
            growth = (t1 / n1) / (t0 / n0)
            if row == "tildefmt":
                scaling[scenario] = growth
            elif row.startswith("limit_"):
                limit_scaling[scenario] = growth
            srows.append([scenario, row, fmt_n(n0), fmt_time(t0 / n0), fmt_n(n1), fmt_time(t1 / n1),
                          f"{growth:.2f}"])
    if srows:
        print("time per element (byte, character, digit), smallest n against largest n")
        print_table(["scenario", "row", "small n", "per element", "large n", "per element", "growth"], srows)

    memory = []
    if args.memory:
        with open(args.memory) as f:
            memory = [json.loads(line) for line in f if line.strip()]
        mrows = []
        for m in memory:
            if "error" in m:
                mrows.append([m["scenario"], m["row"], fmt_n(m["n"]), error_text(m["error"]), "", ""])
            else:
                mrows.append([m["scenario"], m["row"], fmt_n(m["n"]), f"{m['output_bytes']:,}",
                              f"{m['peak_bytes']:,}", f"{m['peak_bytes'] / m['output_bytes']:.2f}"])
        print("peak heap during one call (counted allocations, result included) against output size")
        print_table(["scenario", "row", "n", "output bytes", "peak heap bytes", "peak/output"], mrows)

    def ratio(scenario, peer, n=None):
        a, b = time_of(f"{scenario}/tildefmt" + (f"/{n}" if n else "")), time_of(
            f"{scenario}/{peer}" + (f"/{n}" if n else ""))
        return a / b if a is not None and b else None

    def worst_ratio(scenario, peer):
        ns = sorted({split(k)[2] for k in runs if split(k)[0] == scenario and split(k)[2]})
        rs = [r for r in (ratio(scenario, peer, n) for n in ns) if r is not None]
        return max(rs) if rs else None

    def verdict(value, ok, shown):
        if value is None:
            return ["not measured", ""]
        return ["met" if ok(value) else "NOT met", shown(value)]

    targets = [
        ["S1 <= 1.0 x fmt runtime", *verdict(ratio("S1_short_template", "fmt_runtime"), lambda r: r <= 1.0,
                                             lambda r: f"ratio {r:.2f}")],
        ["S2 <= 1.0 x fmt runtime", *verdict(ratio("S2_padded_row", "fmt_runtime"), lambda r: r <= 1.0,
                                             lambda r: f"ratio {r:.2f}")],
        ["S3 <= 1.0 x fmt::join (every n)", *verdict(worst_ratio("S3_joined_list", "fmt_join"),
                                                     lambda r: r <= 1.0, lambda r: f"worst ratio {r:.2f}")],
        ["S4 >= 0.5 x memcpy bandwidth at 1 MiB",
         *verdict(ratio("S4_literal_text", "limit_memcpy", 1 << 20), lambda r: 1 / r >= 0.5,
                  lambda r: f"{1 / r:.2f} of memcpy")],
        ["S1v variadic <= 1.0 x fmt runtime",
         *verdict(ratio("S1v_short_template_variadic", "fmt_runtime"), lambda r: r <= 1.0, lambda r: f"ratio {r:.2f}")],
        ["S2v variadic <= 1.0 x fmt runtime",
         *verdict(ratio("S2v_padded_row_variadic", "fmt_runtime"), lambda r: r <= 1.0, lambda r: f"ratio {r:.2f}")],
        ["S3v variadic <= 1.0 x fmt::join (every n)", *verdict(worst_ratio("S3v_joined_list_variadic", "fmt_join"),
                                                               lambda r: r <= 1.0, lambda r: f"worst ratio {r:.2f}")],
        ["S4v variadic >= 0.5 x memcpy bandwidth at 1 MiB",
         *verdict(ratio("S4v_literal_text_variadic", "limit_memcpy", 1 << 20), lambda r: 1 / r >= 0.5,
                  lambda r: f"{1 / r:.2f} of memcpy")],
        ["S9 format_to <= 1.0 x fmt::format_to", *verdict(ratio("S9_format_to_append", "fmt_format_to"),
                                                          lambda r: r <= 1.0, lambda r: f"ratio {r:.2f}")],
        ["S10 literal against FMT_COMPILE (reported)", *verdict(ratio("S10_compiled_literal", "fmt_compile"),
                                                                lambda r: True, lambda r: f"ratio {r:.2f}")],
        ["S7 <= 1.3 x mpz_get_str (every n)", *verdict(worst_ratio("S7_big_integer", "limit_mpz_get_str"),
                                                       lambda r: r <= 1.3, lambda r: f"worst ratio {r:.2f}")],
    ]
    for scenario in TARGETS_SCALING:
        # The limit's own growth shows how much of it the raw operation (and
        # the cache hierarchy) already accounts for.
        own = limit_scaling.get(scenario)
        note = f" (limit row: {own:.2f})" if own is not None else ""
        targets.append([f"{scenario.split('_')[0]} linear scaling (growth <= 1.5)",
                        *verdict(scaling.get(scenario), lambda g: g <= 1.5, lambda g: f"growth {g:.2f}{note}")])
    for m in memory:
        if m["row"].startswith("tildefmt"):
            value = m["peak_bytes"] / m["output_bytes"] if "peak_bytes" in m and m["output_bytes"] else None
            call = " (repeated call)" if m["row"] != "tildefmt" else ""
            targets.append([f"{m['scenario'].split('_')[0]} peak heap < 3 x output at n = {fmt_n(m['n'])}{call}",
                            *verdict(value, lambda r: r < 3.0, lambda r: f"{r:.2f} x output")])
    print("targets")
    print_table(["target", "verdict", "measured"], targets)
    return 0


if __name__ == "__main__":
    sys.exit(main())
