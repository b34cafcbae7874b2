# Entry points on a fresh machine; the scripts install what they need.
#   make test STAGES="release python_suites"   some stages, after what they need
#   make check                                 the quick loop: release and one Python
.PHONY: test check demo bench fuzz clean

STAGES ?=

test:
	@bash scripts/test.sh $(STAGES)

check:
	@PYTHON_SETUPS=one bash scripts/test.sh release python_suites

demo:
	@bash scripts/demo.sh

bench:
	@bash scripts/bench.sh

# A long fuzzing run (FUZZ_SECONDS, default 1800); make test fuzzes a minute.
fuzz:
	@bash scripts/reliability.sh

clean:
	rm -rf build .venv
