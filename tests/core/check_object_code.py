"""Checks the machine code of the library's objects for what would break its
bit-for-bit contracts or its portability:

  - no fused multiply-add instruction anywhere (FMA3 or FMA4, scalar or
    vector): each product must be rounded on its own;
  - the vector-kernel objects compiled for a wider instruction set (named
    with --level-members, members of the archive given with --archive)
    define no weak or unique symbols: the linker may keep any one copy of
    such a symbol, and a copy compiled for AVX-512 must never serve baseline
    code;
  - no straightforward reference (a function named *_reference) in the
    shared objects: references are test code, compiled into the tests only.

Usage: check_object_code.py FILE... [--archive LIB.a --level-members NAME...]
"""
import argparse
import re
import subprocess
import sys

FMA = re.compile(r"\bvfn?m(add|sub)\w*")


def fma_lines(path):
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", path], check=True,
                         capture_output=True, text=True).stdout
    return [line.strip() for line in out.splitlines() if FMA.search(line)]


def weak_symbols(archive, members):
    out = subprocess.run(["nm", "-A", "--defined-only", archive], check=True,
                         capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        # "lib.a:member.o:0000000000000000 W symbol"
        where, _, rest = line.rpartition(":")
        member = where.rsplit(":", 1)[-1]
        fields = rest.split()
        if member in members and len(fields) >= 3 and fields[1] in "WVu":
            found.append(f"{member}: {fields[2]}")
    return found


def reference_symbols(path):
    out = subprocess.run(["nm", "-C", "--defined-only", path], check=True,
                         capture_output=True, text=True).stdout
    # Unoptimised builds keep std::move instantiations, whose names hold
    # std::remove_reference: the standard library's traits are no references.
    return sorted({m.group(0) for m in re.finditer(r"(?<!std::)\b\w+_reference\b", out)})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("files", nargs="+")
    parser.add_argument("--archive")
    parser.add_argument("--level-members", nargs="*", default=[])
    args = parser.parse_args()
    failures = []
    for path in args.files:
        failures += [f"{path}: fused multiply-add: {line}" for line in fma_lines(path)]
        if ".so" in path:
            failures += [f"{path}: reference in the shipped library: {name}" for name in reference_symbols(path)]
    if args.archive:
        failures += [f"{args.archive}: weak symbol in {s}" for s in weak_symbols(args.archive, args.level_members)]
    for failure in failures[:40]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
