#!/usr/bin/python3
"""How many headless emulators one machine holds: starts N of them, waits until each
answers regprobe, and measures each one's memory (RSS, and PSS, which shares the common
pages out among the processes), threads and descriptors, idle and while a master holds a
connection to each, plus what the machine's available memory lost per emulator.

  bench_plant_capacity.py processes [N] [--bin DIR]   N emulators on loopback ports
  bench_plant_capacity.py pods [N] [--image IMAGE]    N pods of a generated plant under
                                                      podman kube play (as root)

DIR holds regsim, regprobe and regplant (default build/container-deb/bin, the package
build without windows that deploy/container/build.sh makes); the pods run IMAGE (default
localhost/regsim:latest). Run it on a quiet machine: the memory figures are the machine's."""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
EXAMPLE = os.path.join(ROOT, "examples", "plant")
PODMAN_ENV = dict(os.environ, CONTAINERS_CONF=os.path.join(ROOT, "deploy/container/containers.conf"))


def meminfo():
    with open("/proc/meminfo") as f:
        return {line.split(":")[0]: int(line.split()[1]) for line in f}


def memory_cost(before, count, what):
    """What the machine lost per emulator, and where."""
    after = meminfo()
    per = lambda key, sign=1: sign * (after[key] - before[key]) / count / 1024
    print(f"machine's available memory: {per('MemAvailable', -1):.2f} MiB less per {what} (of it slab "
          f"{per('Slab'):.2f}, shared memory {per('Shmem'):.2f}, page tables {per('PageTables'):.2f}, "
          f"kernel stacks {per('KernelStack'):.2f} MiB)")


def process_figures(pid):
    with open(f"/proc/{pid}/status") as f:
        status = dict(line.split(":", 1) for line in f)
    with open(f"/proc/{pid}/smaps_rollup") as f:
        pss = next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    return {"rss": int(status["VmRSS"].split()[0]), "pss": pss, "threads": int(status["Threads"]),
            "fds": len(os.listdir(f"/proc/{pid}/fd"))}


def cgroup_memory_kib(pid):
    """The memory the process's cgroup is charged with, as a kubelet sees a container's."""
    with open(f"/proc/{pid}/cgroup") as f:
        lines = [line.strip().split(":", 2) for line in f]
    for _, controllers, path in lines:
        if "memory" in controllers.split(","):
            with open(f"/sys/fs/cgroup/memory{path}/memory.usage_in_bytes") as f:
                return int(f.read()) / 1024
    path = next(path for _, controllers, path in lines if controllers == "")
    with open(f"/sys/fs/cgroup{path}/memory.current") as f:
        return int(f.read()) / 1024


def summary(label, pids):
    figures = [process_figures(pid) for pid in pids]
    mean = {k: sum(f[k] for f in figures) / len(figures) for k in figures[0]}
    print(f"{label}: {len(pids)} processes; each RSS {mean['rss'] / 1024:.1f} MiB, PSS {mean['pss'] / 1024:.2f} MiB, "
          f"{mean['threads']:.1f} threads, {mean['fds']:.1f} descriptors")
    return mean


def wait_all(check, items, deadline, what):
    end = time.monotonic() + deadline
    pending = list(items)
    while pending:
        pending = [item for item in pending if not check(item)]
        if pending and time.monotonic() > end:
            sys.exit(f"{len(pending)} {what} not ready after {deadline} s")
        if pending:
            time.sleep(0.2)


def hold_connections(addresses):
    """One master connection to each emulator, with one read done on it."""
    request = bytes.fromhex("0001 0000 0006 01 03 0000 0001")
    held = []
    for host, port in addresses:
        s = socket.create_connection((host, port), timeout=5)
        s.sendall(request)
        s.recv(64)
        held.append(s)
    return held


def free_ports(count):
    """Count ports that nothing holds now, below the ephemeral range, where the masters'
    own ports would collide with them."""
    ports = []
    for port in range(10000, 32768):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        ports.append(port)
        if len(ports) == count:
            return ports
    sys.exit(f"only {len(ports)} free ports")


def processes(args):
    bin_dir = args.bin
    work = tempfile.mkdtemp(prefix="capacity-")
    ports = free_ports(args.count)
    before = meminfo()
    start = time.monotonic()
    emulators = []
    for port in ports:
        # Each log is the emulator's alone once started: the bench keeps no descriptor of
        # thousands open. A configuration folder each, as each pod has its home: thousands
        # of emulators starting at once would otherwise queue for the lock of one
        # recent-projects list, and those that wait too long end.
        with open(os.path.join(work, f"{port}.log"), "w") as log:
            emulators.append(subprocess.Popen(
                [os.path.join(bin_dir, "regsim"), "--headless", "--port", str(port), EXAMPLE + ".RSIM"],
                stdout=log, stderr=subprocess.STDOUT,
                env=dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, str(port)))))
    try:
        probe = os.path.join(bin_dir, "regprobe")
        try:
            wait_all(lambda port: subprocess.run([probe, "--quiet", "127.0.0.1", str(port)],
                                                 capture_output=True).returncode == 0,
                     ports, 120, "emulators")
        except SystemExit:
            for e, port in zip(emulators, ports):
                if e.poll() is not None:
                    with open(os.path.join(work, f"{port}.log")) as f:
                        print(f"emulator on port {port} ended with {e.returncode}: {f.read().strip()}")
            raise
        print(f"{args.count} emulators serving after {time.monotonic() - start:.1f} s")
        time.sleep(2)
        idle = summary("idle", [e.pid for e in emulators])
        memory_cost(before, args.count, "emulator")
        held = hold_connections([("127.0.0.1", port) for port in ports])
        summary("one master connection each", [e.pid for e in emulators])
        for s in held:
            s.close()
        return idle
    finally:
        stop = time.monotonic()
        for e in emulators:
            e.terminate()
        codes = [e.wait(timeout=60) for e in emulators]
        print(f"stopped in {time.monotonic() - stop:.1f} s, exit codes {sorted(set(codes))}")
        shutil.rmtree(work, ignore_errors=True)


def podman(*args, timeout=600):
    return subprocess.run(["podman", *args], capture_output=True, text=True, timeout=timeout, env=PODMAN_ENV,
                          check=True).stdout


def pods(args):
    import yaml

    work = tempfile.mkdtemp(prefix="capacity-pods-")
    name = f"capacity{os.getpid()}"
    for ext in (".RSIM", ".RSIM-R", ".RSIM-B", ".RSIM-S"):
        shutil.copy(EXAMPLE + ext, work)
    with open(os.path.join(work, f"{name}.RRLY-D"), "w") as f:
        f.writelines(f"{1 + i % 247},plant.RSIM\r\n" for i in range(args.count))
    manifests = subprocess.run([os.path.join(args.bin, "regplant"), "--image", args.image, f"{name}.RRLY"],
                               cwd=work, capture_output=True, text=True, check=True).stdout
    docs = [d for d in yaml.safe_load_all(manifests) if d]
    for d in docs:
        if d["kind"] == "Deployment":
            d["spec"]["template"]["spec"]["containers"][0].pop("ports")  # see tests/e2e/test_container.py
    path = os.path.join(work, "plant.yaml")
    with open(path, "w") as f:
        yaml.safe_dump_all(docs, f)
    # A /16, since a network's default /24 holds 253 pods.
    podman("network", "create", "--subnet", "10.213.0.0/16", name)
    before = meminfo()
    start = time.monotonic()
    try:
        podman("kube", "play", "--network", name, path, timeout=3600)
        containers = [f"{d['metadata']['name']}-pod-0-regsim" for d in docs if d["kind"] == "Deployment"]
        wait_all(lambda c: subprocess.run(["podman", "exec", c, "regprobe", "--quiet"], env=PODMAN_ENV,
                                          capture_output=True).returncode == 0, containers, 300, "pods")
        print(f"{len(containers)} pods serving after {time.monotonic() - start:.1f} s")
        time.sleep(2)
        pids = {c: int(podman("inspect", c, "--format", "{{.State.Pid}}")) for c in containers}
        summary("emulators in pods, idle", pids.values())
        charged = [cgroup_memory_kib(pid) for pid in pids.values()]
        print(f"their containers' cgroups: {sum(charged) / len(charged) / 1024:.2f} MiB each on average, "
              f"{max(charged) / 1024:.2f} MiB at most")
        infra_ids = [podman("pod", "inspect", c[: -len("-regsim")], "--format", "{{.InfraContainerID}}").strip()
                     for c in containers]
        conmons = [int(podman("inspect", c, "--format", "{{.State.ConmonPid}}")) for c in containers + infra_ids]
        summary("their conmon, two per pod (emulator and infra)", conmons)
        infra = [int(podman("inspect", i, "--format", "{{.State.Pid}}")) for i in infra_ids]
        summary("the pods' infra process", infra)
        memory_cost(before, len(containers), "pod")
        addresses = [(podman("inspect", c, "--format", "{{range .NetworkSettings.Networks}}{{.IPAddress}}{{end}}")
                      .strip(), 502) for c in containers]
        held = hold_connections(addresses)
        summary("emulators in pods, one master connection each", pids.values())
        for s in held:
            s.close()
    finally:
        stop = time.monotonic()
        subprocess.run(["podman", "kube", "down", path], env=PODMAN_ENV, capture_output=True, timeout=3600)
        print(f"removed in {time.monotonic() - stop:.1f} s")
        volumes = [d["metadata"]["name"] for d in docs if d["kind"] == "ConfigMap"]
        subprocess.run(["podman", "volume", "rm", "--force", *volumes], env=PODMAN_ENV, capture_output=True)
        subprocess.run(["podman", "network", "rm", "--force", name], env=PODMAN_ENV, capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["processes", "pods"])
    parser.add_argument("count", type=int, nargs="?", default=None)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build/container-deb/bin"))
    parser.add_argument("--image", default="localhost/regsim:latest")
    args = parser.parse_args()
    for line in ["kernel.pid_max", "kernel.threads-max", "fs.file-max"]:
        with open("/proc/sys/" + line.replace(".", "/")) as f:
            print(f"{line} = {f.read().strip()}")
    print(f"MemTotal {os.sysconf('SC_PHYS_PAGES') * os.sysconf('SC_PAGE_SIZE') / 2**30:.1f} GiB, "
          f"{os.cpu_count()} cores")
    if args.mode == "processes":
        args.count = args.count or 500
        processes(args)
    else:
        args.count = args.count or 100
        pods(args)


if __name__ == "__main__":
    main()
