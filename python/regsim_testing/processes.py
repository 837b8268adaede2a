"""The emulator and the dispatcher as processes of the test: started on free ports, known
to serve once their ready file is there, stopped with SIGTERM."""
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from regsim_testing.control import ControlClient, Table


def find_program(name, binary=None):
    """binary, else $REGSIM_BIN_DIR/name, else name on PATH."""
    if binary:
        return binary
    folder = os.environ.get("REGSIM_BIN_DIR")
    if folder:
        return os.path.join(folder, name)
    found = shutil.which(name)
    if not found:
        raise FileNotFoundError(f"{name} is neither on PATH nor in $REGSIM_BIN_DIR")
    return found


def free_port_range(count):
    """The first of count consecutive TCP ports free right now, below the ephemeral range."""
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        low = int(f.read().split()[0])
    first, last = (10000, low - count) if low - count > 10000 else (low, 65536 - count)
    for _ in range(200):
        base = random.randint(first, last)
        sockets = []
        try:
            for port in range(base, base + count):
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                sockets.append(s)
                s.bind(("0.0.0.0", port))
            return base
        except OSError:
            continue
        finally:
            for s in sockets:
                s.close()
    raise RuntimeError("no free range of ports")


# The files of a new project: 1000 registers and 1000 bits, all 0, no script.
NEW_PROJECT = {
    ".RSIM": "[Project]\r\nTcpIpPort=502\r\nModbusSlave=1\r\nNumRegisters=1000\r\nNumBits=1000\r\n",
    ".RSIM-R": "No;Value;Word;DWord;Float;Hex;Binary;Info\r\n",
    ".RSIM-B": "No;Binary;Info\r\n",
    ".RSIM-S": "",
}


def new_project(path):
    """Writes a new project's files at path (without extension); returns the .RSIM's path."""
    for ext, text in NEW_PROJECT.items():
        with open(path + ext, "w", newline="") as f:
            f.write(text)
    return path + ".RSIM"


class _Process:
    """A program started with --ready-file in a folder of its own."""

    def __init__(self, cmd, folder, env, timeout):
        self.folder = folder
        self.ready_file = os.path.join(folder, "ready.json")
        self._stdout = open(os.path.join(folder, "stdout.log"), "w+")
        self._stderr = open(os.path.join(folder, "stderr.log"), "w+")
        self.proc = subprocess.Popen([*cmd[:1], "--ready-file", self.ready_file, *cmd[1:]], cwd=folder,
                                     env=env, stdin=subprocess.DEVNULL, stdout=self._stdout, stderr=self._stderr)
        self.ready = self._wait_ready(timeout)
        self.pid = self.ready["pid"]
        self.port = self.ready["port"]
        self.address = self.ready["address"]
        # A listener on every address is reached on loopback.
        self.host = "127.0.0.1" if self.address in ("0.0.0.0", "::") else self.address
        self.control_url = self.ready.get("control")
        self.control = ControlClient(self.control_url) if self.control_url else None

    def _wait_ready(self, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if os.path.exists(self.ready_file):
                with open(self.ready_file) as f:
                    return json.load(f)
            if self.proc.poll() is not None:
                raise RuntimeError(f"{self.proc.args[0]} ended with status {self.proc.returncode} before it "
                                   f"served:\n{self.stderr()}")
            time.sleep(0.02)
        self.close()
        raise TimeoutError(f"{self.proc.args[0]} did not serve within {timeout} s:\n{self.stderr()}")

    def stdout(self):
        """What the program printed on standard output so far (its log lines)."""
        self._stdout.flush()
        with open(self._stdout.name) as f:
            return f.read()

    def stderr(self):
        self._stderr.flush()
        with open(self._stderr.name) as f:
            return f.read()

    def _api(self):
        if self.control is None:
            raise RuntimeError("started without a control API (control=False)")
        return self.control

    def close(self, timeout=15.0):
        """SIGTERM, then SIGKILL after timeout; returns the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._stdout.close()
        self._stderr.close()
        return self.proc.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class _Controlled:
    """The control API of one emulator, reached directly or through a dispatcher."""

    def _bind_tables(self, client):
        self._client = client
        self.holding = Table(client, "holding")
        self.input = Table(client, "input")
        self.coils = Table(client, "coils")
        self.discrete = Table(client, "discrete")

    def status(self):
        return self._client.get("/status")

    def counters(self):
        return self._client.get("/counters")

    def simulation(self, **settings):
        """Changes the given test settings (delay_ms=200, ...) while running; returns them all."""
        if settings:
            self._client.put("/simulation", settings)
        return self._client.get("/simulation")

    def writes(self, after=0, wait_ms=0):
        """The masters' writes after sequence number `after`, waiting up to wait_ms for one."""
        return self._client.request("GET", "/writes", after=after, wait=wait_ms,
                                    timeout=self._client.timeout + wait_ms / 1000)

    def wait_for_write(self, table=None, address=None, timeout=5.0, after=0):
        """The first write by a master after `after` to `table` that covers `address`;
        raises TimeoutError when none comes within timeout seconds."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no master wrote {table or 'any table'} {'' if address is None else address}")
            answer = self.writes(after=after, wait_ms=int(min(left, 5.0) * 1000))
            for write in answer["writes"]:
                after = max(after, write["seq"])
                if table is not None and write["table"] != table:
                    continue
                if address is not None and not write["address"] <= address < write["address"] + len(write["values"]):
                    continue
                return write

    def run(self):
        self._client.post("/run")

    def stop(self):
        self._client.post("/stop")


class Emulator(_Process, _Controlled):
    """`regsim --headless` serving a project (a new one unless given) on a free port."""

    def __init__(self, project=None, options=(), binary=None, control=True, env=None, timeout=10.0):
        folder = tempfile.mkdtemp(prefix="regsim-")
        cmd = [find_program("regsim", binary), "--headless", "--port", "0", *(["--control", "0"] if control else []),
               *options, *([os.path.abspath(project)] if project else [])]
        full_env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"), **(env or {}))
        super().__init__(cmd, folder, full_env, timeout)
        self.unit = self.ready.get("unit")
        if self.control:
            self._bind_tables(self.control)


class _Unit(_Controlled):
    """One unit's emulator as its dispatcher's control API forwards to it."""

    def __init__(self, client, unit, port):
        self.unit = unit
        self.port = port
        self._bind_tables(ControlClient(f"{client.base_url}/units/{unit}", client.token, client.timeout))


class Dispatcher(_Process):
    """`regrelay --headless` routing units to emulators of their own. units maps each unit
    to its emulator's project, or to None for a new one of 1000 registers and bits."""

    def __init__(self, units, options=(), binary=None, control=True, env=None, timeout=30.0):
        folder = tempfile.mkdtemp(prefix="regrelay-")
        rows = []
        for unit, project in units.items():
            if project is None:
                project = new_project(os.path.join(folder, f"unit{unit}"))
            rows.append(f"{unit},{os.path.abspath(project)}\r\n")
        base = free_port_range(len(rows))
        with open(os.path.join(folder, "relay.RRLY"), "w", newline="") as f:
            f.write(f"[Dispatch]\r\nTcpIpPort=0\r\nRedirectIPPort={base}\r\nGatewayEnabled=FALSE\r\n")
        with open(os.path.join(folder, "relay.RRLY-D"), "w", newline="") as f:
            f.write("".join(rows))
        cmd = [find_program("regrelay", binary), "--headless", *(["--control", "0"] if control else []), *options,
               "relay.RRLY"]
        full_env = dict(os.environ, XDG_STATE_HOME=os.path.join(folder, "state"),
                        XDG_CONFIG_HOME=os.path.join(folder, "config"), **(env or {}))
        if binary is None and "REGSIM_BIN_DIR" not in os.environ:
            full_env["PATH"] = os.path.dirname(find_program("regrelay")) + os.pathsep + full_env.get("PATH", "")
        super().__init__(cmd, folder, full_env, timeout)
        self.units = {route["unit"]: route["port"] for route in self.ready.get("units", [])}

    def unit(self, unit):
        """The control API of unit's emulator, through this dispatcher's."""
        return _Unit(self._api(), unit, self.units[unit])


def start_emulator(project=None, *options, **kwargs):
    """An Emulator serving project with the further command-line options."""
    return Emulator(project, options, **kwargs)


def start_dispatcher(units, *options, **kwargs):
    """A Dispatcher for units ({unit: project or None}) with the further options."""
    return Dispatcher(units, options, **kwargs)
