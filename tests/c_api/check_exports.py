"""Checks that a shared object exports exactly the functions the public header
declares (plus any names given with --also), and nothing else of ours."""
import argparse
import re
import subprocess
import sys


def declared_functions(header):
    text = open(header, encoding="ascii").read()
    return set(re.findall(r"\b(kestrava_\w+)\s*\(", text))


def exported_symbols(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("library")
    parser.add_argument("header")
    parser.add_argument("--also", action="append", default=[])
    args = parser.parse_args()
    expected = declared_functions(args.header) | set(args.also)
    actual = exported_symbols(args.library)
    missing, extra = expected - actual, actual - expected
    for name in sorted(missing):
        print(f"missing export: {name}")
    for name in sorted(extra):
        print(f"unexpected export: {name}")
    return 1 if missing or extra else 0


if __name__ == "__main__":
    sys.exit(main())
