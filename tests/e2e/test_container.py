"""The container image and a plant of its emulators under podman (as root): the image
built from our package, one emulator stopped by SIGTERM as process 1, and the manifests
of regplant and of deploy/kubernetes played with `podman kube play`, each emulator read
by a Modbus master at its pod's own address on port 502."""
import base64
import os
import shutil
import subprocess
import time

import pytest
import yaml
from pymodbus.client import ModbusTcpClient

import plant_manifests
from logged_process import wait_until
from regsim_process import BIN_DIR, EXAMPLES, PROJECT_FILES, SOURCE_DIR, copy_project

# Our machines' podman settings, without touching /etc/containers.
ENV = dict(os.environ, CONTAINERS_CONF=os.path.join(SOURCE_DIR, "deploy/container/containers.conf"))
NAME = f"regsim-test-{os.getpid()}"


def cgroups_mounted():
    with open("/proc/self/mounts") as f:
        return any(line.split()[2] in ("cgroup", "cgroup2") for line in f)


pytestmark = [
    pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("podman") or not shutil.which("mmdebstrap"),
                       reason="needs root, podman and mmdebstrap (scripts/install-deps.sh)"),
    # A chroot such as ../shared/tools/fresh-check has none, and no container runs without.
    pytest.mark.skipif(not cgroups_mounted(), reason="no cgroup file system mounted"),
]


def podman(*args, check=True, timeout=120):
    result = subprocess.run(["podman", *args], capture_output=True, text=True, timeout=timeout, env=ENV)
    assert not check or result.returncode == 0, f"podman {' '.join(args)}: {result.stderr}"
    return result


def inspect(container, template):
    return podman("inspect", container, "--format", template).stdout.strip()


def address(container):
    return inspect(container, "{{range .NetworkSettings.Networks}}{{.IPAddress}}{{end}}")


def read_registers(host, unit, first, count):
    client = ModbusTcpClient(host, port=502, timeout=3, retries=0)
    assert client.connect(), f"nothing serves {host}:502"
    try:
        return client.read_holding_registers(first, count, slave=unit).registers
    finally:
        client.close()


def wait_ready(container, command):
    wait_until(lambda: podman("exec", container, *command, check=False).returncode == 0, deadline=30,
               what=f"{container} to pass {command}")


@pytest.fixture(scope="module")
def image():
    # From the source tree: the Containerfile's build stage makes the package.
    built = subprocess.run([os.path.join(SOURCE_DIR, "deploy/container/build.sh")], capture_output=True, text=True,
                           timeout=1500, env=ENV)
    assert built.returncode == 0, built.stderr[-3000:]
    return built.stdout.strip().splitlines()[-1]


@pytest.fixture(scope="module")
def network():
    podman("network", "create", NAME)
    yield NAME
    podman("network", "rm", "--force", NAME, check=False)


def test_the_image_is_small_has_no_windows_nor_compilers_and_runs_as_a_user(image):
    assert int(inspect(image, "{{.Size}}")) < 100_000_000
    assert inspect(image, "{{.Config.User}}") == "10001:10001"
    listing = podman("run", "--rm", "--entrypoint", "sh", image, "-c",
                     "ls /usr/lib/x86_64-linux-gnu; command -v cc gcc c++ g++ clang; id -u").stdout.split()
    assert not [name for name in listing if name.startswith(("libQt", "libX11", "libxcb"))]
    assert listing[-1] == "10001" and not [name for name in listing if name.startswith("/")]


def test_one_emulator_serves_its_mounted_project_and_ends_with_sigterm_as_process_1(image, network, tmp_path):
    copy_project(os.path.join(EXAMPLES, "plant"), tmp_path)
    tmp_path.chmod(0o755)  # for the emulator's user
    name = f"{NAME}-one"
    podman("run", "--detach", "--name", name, "--network", network, "--health-interval", "disable",
           "--sysctl", "net.ipv4.ip_unprivileged_port_start=502", "--env", "REGSIM_UNIT=5",
           "--volume", f"{tmp_path}:/projects:ro", image)
    try:
        # The image's own health check: regprobe with the container's unit and port.
        wait_until(lambda: podman("healthcheck", "run", name, check=False).returncode == 0, deadline=30,
                   what="the health check to pass")
        assert read_registers(address(name), 5, 1, 3) == [1450, 1448, 2350]
        assert podman("top", name, "user", "pid", "args").stdout.split()[3:8] == [
            "regsim", "1", "regsim", "--headless", "/projects/plant.RSIM"]
        start = time.monotonic()
        podman("stop", "--time", "10", name)
        # A process 1 that ignored SIGTERM would hold out the 10 s and be killed (137).
        assert time.monotonic() - start < 8
        assert inspect(name, "{{.State.ExitCode}}") == "0"
        assert "Emulator stopped" in podman("logs", name).stdout
    finally:
        podman("rm", "--force", name, check=False)


def play(docs, network, tmp_path):
    """Plays the manifests; returns the containers, one per Deployment."""
    for doc in docs:
        if doc["kind"] == "Deployment":
            # podman 4.3 publishes every containerPort on the host's port of the same number,
            # where the pods' ports 502 would collide; Kubernetes publishes nothing.
            for container in doc["spec"]["template"]["spec"]["containers"]:
                container.pop("ports")
    path = tmp_path / "play.yaml"
    path.write_text(yaml.safe_dump_all(docs))
    podman("kube", "play", "--network", network, str(path), timeout=300)
    return {d["metadata"]["name"]: f"{d['metadata']['name']}-pod-0-regsim" for d in docs if d["kind"] == "Deployment"}


def stop(docs, containers, tmp_path):
    """Stops the pods within their grace, checks that every emulator ended cleanly, removes all."""
    try:
        for name in containers:
            podman("pod", "stop", "--time", "15", f"{name}-pod-0")
        assert {c: inspect(c, "{{.State.ExitCode}}") for c in containers.values()} == {
            c: "0" for c in containers.values()}
    finally:
        podman("kube", "down", str(tmp_path / "play.yaml"), check=False)
        # podman keeps the ConfigMaps and emptyDirs as volumes of those names.
        volumes = {v["configMap"]["name"] for d in docs if d["kind"] == "Deployment"
                   for v in d["spec"]["template"]["spec"]["volumes"] if "configMap" in v}
        podman("volume", "rm", "--force", *volumes, check=False)


def test_a_generated_plant_serves_each_unit_at_its_own_address(image, network, tmp_path):
    # The example relay under a name of this run's own, so that its objects meet no others.
    shutil.copytree(os.path.join(EXAMPLES, "relay"), tmp_path / "examples/relay")
    shutil.copy(tmp_path / "examples/relay/relay.RRLY-D", tmp_path / f"{NAME}.RRLY-D")
    made = subprocess.run([os.path.join(BIN_DIR, "regplant"), "--image", image, f"{NAME}.RRLY"], cwd=tmp_path,
                          capture_output=True, text=True, timeout=20)
    assert made.returncode == 0, made.stderr
    docs = plant_manifests.load(made.stdout)
    emulators = plant_manifests.check_objects(docs)
    containers = play(docs, network, tmp_path)
    try:
        probes = {d["metadata"]["name"]: d["spec"]["template"]["spec"]["containers"][0]["readinessProbe"]
                  for d in docs if d["kind"] == "Deployment"}
        addresses = set()
        for name, container in containers.items():
            wait_ready(container, probes[name]["exec"]["command"])
            unit = emulators[name][0]
            addresses.add(address(container))
            # Register 0 of each example project holds its unit.
            assert read_registers(address(container), unit, 0, 1) == [unit]
            # The root file system is read-only, and the headless emulator writes nothing to
            # its home: no recent-projects list.
            assert podman("exec", container, "touch", "/x", check=False).returncode != 0
            assert podman("exec", container, "test", "-e", "/home/regsim/.config/regsim",
                          check=False).returncode != 0
        assert len(addresses) == 3
    finally:
        stop(docs, containers, tmp_path)


def test_the_statefulset_template_serves_the_configmaps_one_project(image, network, tmp_path):
    with open(os.path.join(SOURCE_DIR, "deploy/kubernetes/emulators.yaml"), encoding="utf-8") as f:
        static = {doc["kind"]: doc for doc in plant_manifests.load(f.read())}
    # podman 4.3 plays no StatefulSet: its pod template goes into a Deployment, the ConfigMap
    # is the one `kubectl create configmap` makes of the example's files.
    files = {}
    for ext in PROJECT_FILES:
        with open(os.path.join(EXAMPLES, "plant" + ext), "rb") as f:
            files["plant" + ext] = base64.b64encode(f.read()).decode()
    template = static["StatefulSet"]["spec"]["template"]
    template["spec"]["volumes"][0]["configMap"]["name"] = f"{NAME}-project"
    template["spec"]["containers"][0]["image"] = image
    docs = [{"apiVersion": "v1", "kind": "ConfigMap", "metadata": {"name": f"{NAME}-project"}, "binaryData": files},
            {"apiVersion": "apps/v1", "kind": "Deployment", "metadata": {"name": f"{NAME}-static"},
             "spec": {"replicas": 1, "selector": static["StatefulSet"]["spec"]["selector"], "template": template}}]
    containers = play(docs, network, tmp_path)
    try:
        [container] = containers.values()
        wait_ready(container, template["spec"]["containers"][0]["readinessProbe"]["exec"]["command"])
        assert read_registers(address(container), 1, 1, 3) == [1450, 1448, 2350]
    finally:
        stop(docs, containers, tmp_path)
