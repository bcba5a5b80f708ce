"""Times programs from their start to their window ready for input, as a user waits for it: each run is
a new process, and ready is the moment it says so over NOTIFY_SOCKET (sd_notify's READY=1). The runs of
the two programs alternate, after a warm-up of each (the disk cache, not the process, is warmed).

Usage: coldstart.py ROUNDS PRODUCT_PROGRAM BARE_PROGRAM
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = int(sys.argv[1])
PRODUCT = sys.argv[2]
BARE = sys.argv[3]
DISMISS = os.path.join(os.path.dirname(PRODUCT), "login-dismiss")


def one_start(program):
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "notify")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    listener.bind(path)
    listener.settimeout(60)
    start = time.monotonic()
    process = subprocess.Popen([program], env=dict(os.environ, NOTIFY_SOCKET=path),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        listener.recv(64)
    except socket.timeout:
        process.kill()
        sys.exit("coldstart: %s never said it was ready" % program)
    elapsed = (time.monotonic() - start) * 1000
    # login-host ends as cancelled, cleanly; the bare program is simply ended.
    if program == PRODUCT:
        subprocess.run([DISMISS], check=True)
    else:
        process.terminate()
    process.wait(30)
    listener.close()
    shutil.rmtree(folder)
    return elapsed


for _ in range(2):
    one_start(PRODUCT)
    one_start(BARE)
product, bare = [], []
for _ in range(ROUNDS):
    product.append(one_start(PRODUCT))
    bare.append(one_start(BARE))
ratios = [p / b for p, b in zip(product, bare)]
print("rounds: %d" % ROUNDS)
print("login-host, start to ready for input: median %.1f ms (lowest %.1f, highest %.1f)"
      % (statistics.median(product), min(product), max(product)))
print("bare Qt program, the same controls:   median %.1f ms (lowest %.1f, highest %.1f)"
      % (statistics.median(bare), min(bare), max(bare)))
print("ratio of medians: %.3f (goal: at most 1.10); median of the rounds' ratios: %.3f"
      % (statistics.median(product) / statistics.median(bare), statistics.median(ratios)))
