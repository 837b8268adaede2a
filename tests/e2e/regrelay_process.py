"""Starts `regrelay --headless` on a dispatcher project of its own, with the real emulators it starts."""
import os
import signal

from logged_process import LoggedProcess, free_range, wait_for_port
from regsim_process import BIN_DIR, EXAMPLES, copy_project

RELAY_EXAMPLE = os.path.join(EXAMPLES, "relay")
# Register 0 of each example emulator names it: boiler 1, pump 2, tank 3.
IDENTITY = {"boiler": 1, "pump": 2, "tank": 3}


def children_of(pid):
    """Process ids whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
            found.append(int(entry))
    return found


def running(pid):
    """True while any thread of pid has not ended: a zombie leader may still wait for its
    other threads, and only the last one to end closes the process's sockets."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return False
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X"):
                    return True
        except OSError:
            pass
    return False


class Regrelay(LoggedProcess):
    """A dispatcher project in a folder of its own, run by `regrelay --headless` there.

    The emulator projects are copied beside the project and named by relative paths, which
    the dispatcher and its emulators resolve against that folder."""

    def __init__(self, folder, rows, view_request=True, front=None, base=None, options=(), dispatch=None):
        self.folder = folder
        self.base = base if base is not None else free_range(len(rows) + 1)
        self.front = front if front is not None else self.base + len(rows)
        self.ports = [self.base + i for i in range(len(rows))]
        for _, name in rows:
            copy_project(os.path.join(RELAY_EXAMPLE, name), folder)
        (folder / "relay.RRLY").write_bytes(
            (f"[Dispatch]\r\nTcpIpPort={self.front}\r\nRedirectIPPort={self.base}\r\nGatewayEnabled=FALSE\r\n"
             + "".join(f"{key}={value}\r\n" for key, value in (dispatch or {}).items())).encode())
        (folder / "relay.RRLY-D").write_bytes(
            "".join(f"{unit},{name}.RSIM\r\n" for unit, name in rows).encode())
        self.state = folder / "state"
        env = dict(os.environ, XDG_STATE_HOME=str(self.state), XDG_CONFIG_HOME=str(folder / "config"))
        cmd = [os.path.join(BIN_DIR, "regrelay"), "--headless", *(["--view-request"] if view_request else []),
               *options, "relay.RRLY"]
        super().__init__(cmd, cwd=folder, env=env)

    def wait_serving(self, deadline=30.0):
        """Waits until the front port and every emulator port answer."""
        for port in [*self.ports, self.front]:
            wait_for_port(port, deadline)
        return self

    def emulators(self):
        return children_of(self.proc.pid)

    def output_of(self, port):
        return (self.state / "regrelay" / f"emulator-{port}.log").read_text()

    def kill_stragglers(self):
        for pid in self.emulators():
            os.kill(pid, signal.SIGKILL)

    def stop(self, deadline=30.0):
        return super().stop(deadline)
