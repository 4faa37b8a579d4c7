#!/usr/bin/env python3
"""bench/latency's figures for one run: from the delaying proxy's log and the
room's replay, how many of the players' keys went into the room's game at the
game time their own screen showed, and how far behind real time the others
heard each key.

    latency_figures.py PROXY_LOG ROOM_REPLAY DELAY_MS
"""
import json
import sys


def quantile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))] if values else float("nan")


def main():
    log_path, replay_path, delay = sys.argv[1], sys.argv[2], sys.argv[3]
    events = [line.split() for line in open(replay_path).read().splitlines()[2:]]
    keys, heard = [], {}
    for line in open(log_path):
        number, direction, seconds, text = line.split(" ", 3)
        message = json.loads(text)
        if direction == "c2s" and "keys" in message:
            keys.append((number, float(seconds), message))
        if direction == "s2c" and "events" in message:
            for i in range(len(message["events"])):
                heard.setdefault((number, message["from"] + i), float(seconds))
    connections = {number for number, _ in heard}
    at_own_time, behind, round_trip, used = 0, [], [], set()
    for number, sent, message in keys:
        kind = "await" if message["wait"] else "busy"
        found = None
        for i, event in enumerate(events):
            if i in used or event[0] != kind:
                continue
            time_of_key = event[2] if kind == "await" else event[1]
            if int(time_of_key) == message["t"]:
                found = i
                break
        if found is None:
            continue
        used.add(found)
        at_own_time += 1
        for other in connections:
            if (other, found) not in heard:
                continue
            lag = (heard[(other, found)] - sent) * 1000
            (round_trip if other == number else behind).append(lag)
    print(f"| {delay} ms ± 20 | {len(keys)} | {at_own_time} ({100 * at_own_time / max(1, len(keys)):.0f} %) | "
          f"{quantile(round_trip, 0.5):.0f} | {quantile(behind, 0.5):.0f} | {quantile(behind, 0.95):.0f} | "
          f"{max(behind) if behind else float('nan'):.0f} |")


if __name__ == "__main__":
    main()
