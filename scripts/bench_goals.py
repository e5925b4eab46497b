#!/usr/bin/env python3
"""Reads the JSON results scripts/bench.sh wrote and prints one line per measure: its name, its
ratio to the baseline measured in the same run, and its goal; then "all goals met" or the misses.

A measure is either a counter a benchmark reports (its ratio already taken in the process) or the
quotient of two benchmarks' real times from the same program. Benchmarks that report the
counters `ratio` and `goal` themselves (at most `goal`) need no row here.

A measure without a result counts as missed, goal or not: its program did not run or wrote no
readable results, its benchmark is not in them, or the benchmark stopped with an error or was
skipped. So does a benchmark program of bench/ that wrote no results, and a benchmark that
stopped with an error or was skipped though no row names it."""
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


def failure(run):
    """Why a run has no result (it stopped with an error or was skipped), or None."""
    if run.get("error_occurred"):
        return "error: " + (run.get("error_message") or "no message")
    skipped = run.get("skipped")
    if skipped:
        return "skipped: " + (run.get("skip_message") or run.get("error_message") or str(skipped))
    return None


def value(runs, name, source):
    """(value, None) or (None, why there is none)."""
    run = runs.get(name)
    if run is None:
        return None, f"{name} not in the results"
    if failure(run):
        return None, f"{name}: {failure(run)}"
    kind, other = source
    if kind == "counter":
        if other not in run:
            return None, f"{name} reported no {other}"
        return run[other], None
    base = runs.get(other)
    if base is None:
        return None, f"{other} not in the results"
    if failure(base):
        return None, f"{other}: {failure(base)}"
    if not base.get("real_time") or not run.get("real_time"):
        return None, "no time measured"
    if kind == "time":
        return run["real_time"] / base["real_time"], None
    return base["real_time"] / run["real_time"], None


def expected_programs():
    """The benchmark programs bench/ builds, by the name their results carry."""
    bench = pathlib.Path(__file__).resolve().parent.parent / "bench"
    return sorted(path.stem for path in bench.glob("*.cpp"))


def main():
    programs = load(sys.argv[1])
    rows = [(p, b, s, op, g) for p, b, s, op, g in MEASURES]
    listed = {(p, b) for p, b, _, _, _ in MEASURES}
    for p, _, source, _, _ in MEASURES:
        if source[0] != "counter":
            listed.add((p, source[1]))
    missed = []
    for program in expected_programs():
        if program not in programs and program not in {p for p, *_ in MEASURES}:
            print(f"{program:70} not run")
            missed.append(program)
    for program, runs in programs.items():
        for name, run in runs.items():
            if (program, name) in listed:
                continue
            if "ratio" in run and "goal" in run:
                rows.append((program, name, ("counter", "ratio"), "<=", run["goal"]))
            elif failure(run):
                rows.append((program, name, ("counter", None), None, None))
    for program, name, source, op, goal in rows:
        kind, other = source
        if kind == "counter" and other is None:
            label = f"{program}/{name}"
        elif kind == "counter":
            label = f"{program}/{name} [{other}]"
        elif kind == "time":
            label = f"{program}/{name} / {other}"
        else:
            label = f"{program}/{other} / {name}"
        if program not in programs:
            print(f"{label:70} not run")
            missed.append(label)
            continue
        v, why = value(programs[program], name, source)
        if why is None and isinstance(v, float) and math.isnan(v):
            why = "not a number"
        if why is not None:
            print(f"{label:70} no result ({why})")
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
