#!/usr/bin/env python3
"""An independent model of the song list's header sorts. Reads vxclient's output (standard
input) and the columns and clicks of its script (arguments: KINDS CLICK...), takes the rows of
the first list as the starting order, sorts a copy after each click as the comparators say
(stable, a click on the sorted column turns the direction) and checks every later list
against it. Prints "ok" or the first difference."""
import sys

STATUS_ORDER = {"Analyzed": 0, "Identified (to be verified)": 1, "To be analyzed": 2,
                "Unanalyzable (insufficient resources)": 3, "Unanalyzable": 4}


def number(text):
    return int(text) if text else 0


def key_for(kind):
    if kind in (4, 5, 18):
        return lambda cell: number(cell.replace("kbps", ""))
    if kind in (14, 15, 16, 17):
        return lambda cell: (0, cell.lower()) if cell else (1, "")
    if kind == 6:
        return lambda cell: STATUS_ORDER.get(cell, -1)
    return lambda cell: cell.lower()


def main():
    kinds = [int(k) for k in sys.argv[1].split(",")]
    clicks = [int(c) for c in sys.argv[2:]]
    lists, current = [], None
    for line in sys.stdin.read().splitlines():
        fields = line.split("\t")
        if fields[0] == "columns":
            current = []
            lists.append(current)
        elif fields[0] == "row" and current is not None:
            current.append(fields[2:])
    if len(lists) != len(clicks) + 1:
        print("expected %d lists, got %d" % (len(clicks) + 1, len(lists)))
        return
    rows = list(lists[0])
    sorted_column, ascending = -1, True
    for step, column in enumerate(clicks):
        if column == sorted_column:
            ascending = not ascending
        else:
            sorted_column, ascending = column, True
        key = key_for(kinds[column])
        rows = sorted(rows, key=lambda row: key(row[column]), reverse=not ascending)
        if rows != lists[step + 1]:
            print("after click %d on column %d: expected %s, got %s"
                  % (step + 1, column, rows, lists[step + 1]))
            return
    print("ok")


main()
