"""What the end-to-end drivers share to fail a case: the failure, a check that carries the end of the
program's log, and a BMP read that fails the case instead of the driver."""
import bmp


class Failure(Exception):
    pass


def check(condition, what, log="", tail=30):
    """Fails the case with `what`, followed by the last `tail` lines of `log` when there is one."""
    if not condition:
        last = "\n".join(log.splitlines()[-tail:])
        raise Failure(what + ("\n--- last lines of the log ---\n" + last if log else ""))


def read_bmp24(path):
    try:
        return bmp.read(path)
    except bmp.BmpError as e:
        raise Failure(str(e))
