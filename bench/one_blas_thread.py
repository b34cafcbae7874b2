"""Imported before NumPy by every benchmark: BLAS reads its thread count when
it loads, and kestrava starts no threads, so the peers get one too."""

import os

for _var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS", "BLIS_NUM_THREADS"):
    os.environ[_var] = "1"
