"""A command run and timed, for the benchmarks that time commands side by side."""
import subprocess
import time


def timed(command):
    """The finished command (its output as text, stderr let go) and its wall time in ms."""
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          errors="replace")
    return done, (time.perf_counter() - start) * 1000
