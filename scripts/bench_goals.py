#!/usr/bin/env python3
"""Reads the JSON results scripts/bench.sh wrote and prints one line per measure: its name, its
ratio to the baseline measured in the same run, and its goal; then "all goals met" or the misses.

A measure is either a counter a benchmark reports (its ratio already taken in the process) or the
quotient of two benchmarks' real times from the same program. Benchmarks that report the
counters `ratio` and `goal` themselves (at most `goal`) need no row here."""
import json
import math
import pathlib
import re
import sys

# (program, benchmark, source, op, goal): source is ("counter", name), ("time", baseline) for
# time / baseline's time, or ("speedup", other) for other's time / this time.
MEASURES = [
    ("audio_graph", "BM_AudioGraphPass", ("counter", "median_x_realtime"), ">=", 100),
    ("audio_graph", "BM_AudioGraphPassPaced", ("counter", "p99_x_realtime"), ">=", 20),
    ("audio_graph", "BM_AudioGraphPassPaced", ("counter", "cpu_p99_x_realtime"), None, None),
    ("audio_graph", "BM_AudioGraphPassPaced", ("counter", "missed_deadlines"), "<=", 0),
    ("audio_graph", "BM_AudioGraphPassPaced", ("counter", "switched_out"), None, None),
    ("audio_graph", "BM_AudioGraphPassPaced", ("counter", "late_receives"), None, None),
    ("audio_graph", "BM_SongLoadAndPlay", ("counter", "x_file_read"), None, None),
    ("audio_graph", "BM_SongRestart", ("counter", "x_file_read"), None, None),
    ("auxlib_containers", "BM_PointerHashSet", ("counter", "x_unordered_set"), "<=", 2),
    ("auxlib_containers", "BM_PointerArrayAppend", ("counter", "x_vector"), "<=", 1.5),
    ("gameplay_step", "BM_GameplayFrame", ("counter", "x_baseline"), "<=", 5),
    ("gameplay_step", "BM_LoadChart", ("counter", "x_baseline"), None, None),
    ("gpu_frontend", "BM_FrameOf2000Draws", ("time", "BM_FrameBaselineMemcpy"), "<=", 20),
    ("gpu_frontend", "BM_ParticleUpload", ("time", "BM_ParticleBaselineMemcpy"), None, None),
    ("online_stats", "BM_SongStatsRead", ("counter", "x_direct"), "<=", 2),
    ("online_stats", "BM_SessionWriteStats", ("counter", "x_bare_transaction"), "<=", 1.5),
    ("pair_sort", "BM_RadixSortPairs/1000", ("counter", "x_stable_sort"), "<=", 1.0),
    ("pair_sort", "BM_RadixSortPairs/10000", ("counter", "x_stable_sort"), "<=", 1.0),
    ("pair_sort", "BM_RadixSortPairs/100000", ("counter", "x_stable_sort"), "<=", 1.0),
    ("particles", "BM_WorkerStepThreads/4/real_time", ("time", "BM_OutputBaselineMemcpy"), "<=", 2),
    ("particles", "BM_WorkerStepThreads/1/real_time", ("time", "BM_OutputBaselineMemcpy"), "<=", 5),
    ("particles", "BM_WorkerStepThreads/4/real_time",
     ("speedup", "BM_WorkerStepThreads/1/real_time"), ">=", 3),
    ("particles", "BM_WorkerStepGameThreads/0/manual_time", ("time", "BM_OutputBaselineMemcpy"),
     None, None),
    ("particles", "BM_WorkerStepGameThreads/2000/manual_time",
     ("time", "BM_OutputBaselineMemcpy"), None, None),
    ("particles", "BM_Step", ("time", "BM_StepBaselineMemcpy"), "<=", 2),
    ("render_frame", "BM_RenderFrame", ("counter", "x_replay"), "<=", 1.5),
    ("script_load", "BM_LoadFromArchive", ("counter", "x_baseline"), "<=", 3),
    ("script_load", "BM_FrameOnTheMainMenu", ("counter", "x_baseline"), None, None),
    ("timed_system", "BM_LitSpriteFrame", ("counter", "x_memcpy"), "<=", 4),
    ("timed_system", "BM_AnalyseSixteenBlocks", ("counter", "x_realtime"), "<=", 0.01),
    ("timed_system", "BM_AnalyseSixteenBlocks", ("counter", "allocations_per_call"), "<=", 0),
    ("ui_text", "BM_ScreenOfLines", ("counter", "x_baseline"), "<=", 3),
    ("ui_text", "BM_ScreenOfParagraphs", ("counter", "x_baseline"), "<=", 6),
    ("ui_text", "BM_DrawPassOnly", ("time", "BM_DrawPassBaseline"), "<=", 1.3),
    ("ui_text", "BM_HudElementTypes", ("counter", "x_baseline"), "<=", 3),
    ("xex_normal", "BM_DecodeSyntheticModule", ("time", "BM_ImageBaselineMemcpy"), None, None),
    ("xex_normal", "BM_DecodeMixedModule", ("time", "BM_ImageBaselineMemcpy"), None, None),
]


def load(results_dir):
    programs = {}
    for path in sorted(pathlib.Path(results_dir).glob("bench_*.json")):
        try:
            data = json.loads(path.read_text())
        except (OSError, json.JSONDecodeError) as error:
            print(f"{path.name}: unreadable results ({error})")
            continue
        runs = {}
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate":
                continue
            # Fixed iteration counts are part of the name; the table leaves them out.
            runs[re.sub(r"/iterations:\d+", "", b["name"])] = b
        programs[path.stem[len("bench_"):]] = runs
    return programs


def value(runs, name, source):
    run = runs.get(name)
    if run is None:
        return None
    kind, other = source
    if kind == "counter":
        return run.get(other)
    base = runs.get(other)
    if base is None or not base.get("real_time") or not run.get("real_time"):
        return None
    if kind == "time":
        return run["real_time"] / base["real_time"]
    return base["real_time"] / run["real_time"]


def main():
    programs = load(sys.argv[1])
    rows = [(p, b, s, op, g) for p, b, s, op, g in MEASURES]
    listed = {(p, b) for p, b, _, _, _ in MEASURES}
    for program, runs in programs.items():
        for name, run in runs.items():
            if "ratio" in run and "goal" in run and (program, name) not in listed:
                rows.append((program, name, ("counter", "ratio"), "<=", run["goal"]))
    missed = []
    for program, name, source, op, goal in rows:
        kind, other = source
        if kind == "counter":
            label = f"{program}/{name} [{other}]"
        elif kind == "time":
            label = f"{program}/{name} / {other}"
        else:
            label = f"{program}/{other} / {name}"
        if program not in programs:
            print(f"{label:70} not run")
            if op:
                missed.append(label)
            continue
        v = value(programs[program], name, source)
        if v is None or (isinstance(v, float) and math.isnan(v)):
            print(f"{label:70} no result")
            if op:
                missed.append(label)
            continue
        if op is None:
            print(f"{label:70} {v:10.3f}   (reported, no goal)")
            continue
        met = v <= goal if op == "<=" else v >= goal
        print(f"{label:70} {v:10.3f}   goal {op} {goal:g}   {'met' if met else 'MISSED'}")
        if not met:
            missed.append(label)
    print("all goals met" if not missed else "goals missed: " + ", ".join(missed))
    return 0 if not missed else 1


if __name__ == "__main__":
    sys.exit(main())
