# Entry points on a fresh machine; the scripts install what they need.
.PHONY: test demo bench fuzz clean

test:
	@bash scripts/test.sh

demo:
	@bash scripts/demo.sh

bench:
	@bash scripts/bench.sh

# A long fuzzing run (FUZZ_SECONDS, default 1800); make test fuzzes a minute.
fuzz:
	@bash scripts/reliability.sh

clean:
	rm -rf build .venv
