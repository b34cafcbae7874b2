# Entry points on a fresh machine; the scripts install what they need.
.PHONY: test demo bench clean

test:
	@bash scripts/test.sh

demo:
	@bash scripts/demo.sh

bench:
	@bash scripts/bench.sh

clean:
	rm -rf build .venv
